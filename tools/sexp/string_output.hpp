// SPDX-License-Identifier: MIT
// The string writer: one S-expression string, an atom or a display hint,
// in the canonical form or in the advanced syntax's forms, written through
// the writer (output.hpp).
#ifndef TOOLS_STRING_OUTPUT_HPP
#define TOOLS_STRING_OUTPUT_HPP

#include <cstddef>
#include <cstdint>

#include "orvik/buffer.hpp"
#include "sexp/byte_class.hpp"
#include "sexp/enums.hpp"
#include "sexp/output.hpp"

// The forms of a string in the advanced syntax, and the rule that chooses
// among them from its class bits (sexp_string_class): a token when it is
// one (not empty, only token characters, no leading digit), else quoted
// when every byte can be (printable, or with an escape letter), else
// encoded: in base16 when hex is preferred, else in base64.
enum sexp_advanced_form { SEXP_FORM_TOKEN, SEXP_FORM_QUOTED, SEXP_FORM_HEX, SEXP_FORM_BASE64 };

inline sexp_advanced_form sexp_choose_advanced_form(uint8_t bits, int prefer_hex) {
  if (!(bits & BYTE_NOT_TOKEN)) return SEXP_FORM_TOKEN;
  if (!(bits & BYTE_NOT_QUOTABLE)) return SEXP_FORM_QUOTED;
  return prefer_hex ? SEXP_FORM_HEX : SEXP_FORM_BASE64;
}

// The encoded advanced form (SEXP_FORM_HEX or SEXP_FORM_BASE64) of a
// string of at most sexp_encoded_max bytes, formatted at `to`, which has
// room for sexp_encoded_room(size), as sexp_put_string writes it
// from column `column` with a width of `width` and no soft line break
// pending: the delimiters and the encoded text between them, with the
// line breaks and indentation that the width puts in. Returns its size
// and, where it holds a line feed, the offset of the byte after the last
// one (else 0); a size of 0 where a break would indent deeper than one
// copy of sexp_newline_spaces holds (which only the writer writes).
struct sexp_encoded_text {
  size_t size;
  size_t line;
};
inline constexpr uint32_t sexp_encoded_max = 512;
// Base16's characters, more than base64's with its final group; each line
// after a break holds ten of them or more. Copies of whole vectors and of
// the whole table of spaces may store past the text.
constexpr size_t sexp_encoded_room(size_t size) {
  const size_t chars = 2 * size + 4;
  return 2 + chars + (chars / 10 + 1) * sexp_newline_spaces.size() + 16;
}
sexp_encoded_text sexp_format_encoded(sexp_advanced_form form, const uint8_t *s, uint32_t size, uint32_t column,
                                      uint32_t width, uint8_t *to);

// Writes one string in the canonical form, or in the advanced syntax as a
// bare token, a quoted string, or a base16 or base64 string.
void sexp_put_string(sexp_output *output, sexp_mode mode, const orvik_buffer *string);
// sexp_put_string in the advanced syntax for the size bytes at s, of
// which `readable` may be read (at least size; sexp_string_class), in the
// form that sexp_choose_advanced_form chose from the string's class bits,
// `bits`.
void sexp_put_chosen_form(sexp_output *output, sexp_advanced_form form, uint8_t bits, const uint8_t *s,
                          uint32_t size, size_t readable);

#endif
