// SPDX-License-Identifier: MIT
// keyvex's steps that its main, the tests and the fuzz targets call: the
// PEM reader, the key converters, the conversion of one input, and the
// whole run.
//
// Every operation answers with an int: 1 for success, 0 for failure (after
// any message, through werror), and -1 for the third outcome that each one
// names. Nothing here exits the process except the run's handling of a file
// that cannot be opened, so a test or fuzz driver can call every step on
// bytes of its own.
#ifndef TOOLS_KEYVEX_HPP
#define TOOLS_KEYVEX_HPP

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

// The kinds of object converted; object_type{} (0) is no type: PEM mode, or
// an unsupported marker. The values double as the option codes that select
// them.
enum object_type {
  RSA_PRIVATE_KEY = 512,
  RSA_PUBLIC_KEY = 513,
  DSA_PRIVATE_KEY = 514,
  GENERAL_PUBLIC_KEY = 515,
  GENERAL_PRIVATE_KEY = 516,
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

// Decodes the *length base64 characters at offset start in place; *length
// becomes the number of bytes. 0 after "Invalid base64 date."
int decode_base64(orvik_buffer *buffer, uint32_t start, uint32_t *length);

// Convert the DER key in the `length` bytes at data, which may lie inside
// the buffer, and leave its S-expression alone in the buffer. Positive on
// success; 0 after the type's message. convert_public_key and
// convert_private_key give -1 after the message for an algorithm other
// than RSA and DSA.
int convert_rsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_rsa_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_dsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);

// Converts one input: every PEM block of a supported type when type is 0,
// else the whole input as one object of that type (its base64 text when
// base64 is set), each key written to standard output. 1 when the whole
// input was converted; 0 at the first failure.
int convert_file(orvik_buffer *buffer, FILE *f, object_type type, int base64);

// The size of the stream buffer through which convert_named_file reads.
inline constexpr size_t NAMED_INPUT_BUFFER_SIZE = 8192;

// Opens the named file and converts it with convert_file, then closes it;
// convert_file's result. The stream reads through a buffer of keyvex's own,
// taken from the buffer's reallocation function and zeroed once fclose has
// returned: the C library frees its own stream buffer without zeroing it,
// and that buffer held the key's text. A file that cannot be opened ends
// the run through die, after the buffer is cleared.
int convert_named_file(orvik_buffer *buffer, const char *name, object_type type, int base64);

// The whole run, from the command line to the exit status.
int keyvex_main(int argc, char **argv);

#endif
