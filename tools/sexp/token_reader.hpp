// SPDX-License-Identifier: MIT
// The token reader of the S-expression reader: one token at a time from the
// character layer (input.hpp), in the canonical or the advanced syntax,
// with the transport regions and the coded strings that the character
// layer decodes.
#ifndef TOOLS_TOKEN_READER_HPP
#define TOOLS_TOKEN_READER_HPP

#include <cstddef>
#include <cstdint>

#include "orvik/buffer.hpp"
#include "sexp/byte_class.hpp"
#include "sexp/enums.hpp"
#include "sexp/input.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/stdio_window.hpp"

// Makes room in `string` for a string of `size` bytes as the token reader
// does before it reads one: emptied, and grown by doubling when it is too
// small. False when it cannot grow (the token reader then reports it).
inline bool sexp_string_room(orvik_buffer *string, size_t size) {
  orvik_buffer_reset(string);
  return string->alloc >= size || orvik_buffer_grow(string, size);
}

// The verbatim string of the canonical syntax whose first length digit is
// `digit` and whose further digits start at p, when [p, end) holds the rest
// of its digits, its colon and its bytes: sets *length and returns where
// its bytes begin. Null when it is not such a string, is not whole there,
// or has a length of ten digits or a leading zero before more digits
// (which the token reader's checked path reports).
inline const uint8_t *sexp_scan_verbatim(uint8_t digit, const uint8_t *p, const uint8_t *end,
                                         uint32_t *length) {
  uint32_t n = digit - '0';
  // After "0" the colon must follow; nine digits cannot overflow.
  if (n != 0)
    for (const uint8_t *last = p + 8; p < end && sexp_is_digit(*p); p++) {
      if (p == last) return nullptr;
      n = n * 10 + (*p - '0');
    }
  if (p == end || *p != ':' || static_cast<size_t>(end - p - 1) < n) return nullptr;
  *length = n;
  return p + 1;
}

// sexp_get_token for the commonest string of the canonical syntax, "n:"
// and its bytes, when the current character is its first digit and the
// window holds the rest of the digits, the colon, the bytes and the byte
// after them: all are taken as the one-byte path would take them, into
// `string` (emptied first, and grown as reading it byte by byte would grow
// it), and the byte after becomes current. False, having taken nothing,
// in every other case (a string sexp_scan_verbatim does not find whole, a
// buffer that must grow and cannot).
inline bool sexp_get_verbatim_buffered(sexp_input *input, orvik_buffer *string) {
  const stdio_read_window w = sexp_input_window(input);
  uint32_t length;
  const uint8_t *p = sexp_scan_verbatim(input->c, w.begin, w.end, &length);
  // The byte after the string must be there too.
  if (!p || static_cast<size_t>(w.end - p) == length || !sexp_string_room(string, length)) return false;
  sexp_copy_short(string->contents, string->alloc, p, static_cast<size_t>(w.end - p), length);
  string->size = length;
  input->token = SEXP_STRING;
  sexp_input_take_through(input, p + length);
  return true;
}

// Reads one token at the current character into input->token; a string's or
// comment's bytes go to `string`, which is emptied first. Leaves the current
// character on the first byte after the token.
void sexp_get_token(sexp_input *input, sexp_mode mode, orvik_buffer *string);

#endif
