// SPDX-License-Identifier: MIT
// keyvex's input side: lines, whole inputs, PEM blocks (RFC 7468) found
// line by line among other text, and their bodies decoded from base64 in
// place.
//
// Every operation answers with an int: 1 for success, 0 for failure (after
// any message, through werror), and -1 for the third outcome that each one
// names.
#ifndef TOOLS_KEYVEX_PEM_READER_HPP
#define TOOLS_KEYVEX_PEM_READER_HPP

#include <cstdint>
#include <cstdio>

#include "orvik/buffer.hpp"

// Where one PEM block lies in the buffer, as offsets from contents.
struct pem_info {
  uint32_t marker_start;   // always 11: the BEGIN line starts the buffer
  uint32_t marker_length;  // at least 1
  uint32_t data_start;     // the first byte after the BEGIN line
  // The body's bytes up to the END line, line breaks included; after
  // decode_base64 the number of decoded bytes.
  uint32_t data_length;
};

// Appends the next line, its line feed included. -1 at the end of input
// before a line feed (the bytes read stay appended); 0 after "Read failed"
// or when the buffer cannot grow.
int read_line(orvik_buffer *buffer, FILE *f);
// Appends everything up to the end of input; 0 as for read_line.
int read_file(orvik_buffer *buffer, FILE *f);

// 1 when the `length` bytes of line, trailing white space aside, are a
// BEGIN line; the marker's offset and length are then stored. 0 otherwise,
// the outputs untouched.
int match_pem_start(uint32_t length, const uint8_t *line, uint32_t *marker_start,
                    uint32_t *marker_length);
// 1 for the END line of the given marker; -1 for an END line of another
// marker; 0 for a line that is no END line.
int match_pem_end(uint32_t length, const uint8_t *line, uint32_t marker_length,
                  const uint8_t *marker);

// Empties the buffer and reads lines until a whole block is in it, the
// marker zero-terminated in place; the END line may be the input's last
// line without its line feed. -1 when the input ends before a BEGIN line
// (one without its line feed included); 0 after "PEM block without END
// line." when it ends inside a block otherwise, after "PEM END line doesn't
// match BEGIN." for an END line of another marker, or on a read error.
int read_pem(orvik_buffer *buffer, FILE *f, pem_info *info);

// 1 when the `length` bytes of a block's body begin with the line
// "Proc-Type: 4,ENCRYPTED" (RFC 1421), trailing white space aside: a key
// encrypted in the legacy way, its body no longer base64 alone. 0
// otherwise.
int match_pem_encrypted(uint32_t length, const uint8_t *body);

// The length of the `length` bytes at line without the white space at
// their end (tab, line feed, vertical tab, form feed, carriage return and
// space), as BEGIN and END lines are compared.
uint32_t trim_trailing_ws(uint32_t length, const uint8_t *line);

// Decodes the *length base64 characters at offset start in place; *length
// becomes the number of bytes. 0 after "Invalid base64 date."
int decode_base64(orvik_buffer *buffer, uint32_t start, uint32_t *length);

#endif
