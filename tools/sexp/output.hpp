// SPDX-License-Identifier: MIT
// Writing S-expressions: the character writer with line breaks, soft line
// breaks, encoded regions wrapped at a width and optional hashing, and the
// string writer built on it.
#ifndef TOOLS_OUTPUT_HPP
#define TOOLS_OUTPUT_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sexp/byte_class.hpp"
#include "common/misc.hpp"
#include "orvik/armor.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "orvik/hash.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/stdio_window.hpp"

struct sexp_output {
  FILE *f;
  uint32_t line_width;  // 0: no limit
  const orvik_armor *coding;  // codec of the open region, or null
  uint32_t coding_indent;     // column at which the open region began
  int prefer_hex;
  const orvik_hash *hash;  // set when the output is hashed instead of written
  void *ctx;
  base64_encode_ctx base64;  // state of the open region's codec
  uint32_t pos;              // current column
  int soft_newline;
  // Bytes hashed but not yet given to the hash, which takes them a block
  // at a time.
  uint32_t hash_staged;
  uint8_t hash_stage[4096];
};

// Sets the stream (borrowed: never flushed or closed here), the width for
// encoded text (0: no limit) and prefer_hex; no region, no hash, column 0.
void sexp_output_init(sexp_output *output, FILE *f, uint32_t width, int prefer_hex);
// From now on characters outside an encoded region go into the hash instead
// of the stream. Calls hash->init on ctx, which holds context_size bytes and
// stays the caller's.
void sexp_output_hash_init(sexp_output *output, const orvik_hash *hash, void *ctx);
// Routes one byte: into the open region's codec (the encoded text goes to
// the stream, wrapped at the width), else into the hash, else to the stream.
// A failed write ends the run with "Write failed: ...".
void sexp_put_char(sexp_output *output, uint8_t c);
// sexp_put_char where the byte goes to the stream and its buffer has room,
// stored there in line; else the routed call.
inline void sexp_put_plain_char(sexp_output *output, uint8_t c) {
  uint8_t *p;
  if (output->coding || output->hash || !stdio_write_reserve(output->f, 1, &p)) {
    sexp_put_char(output, c);
    return;
  }
  *p = c;
  stdio_write_commit(output->f, 1);
  output->pos++;
  output->soft_newline = 0;
}
// sexp_put_char on each byte in order.
void sexp_put_data(sexp_output *output, uint32_t length, const uint8_t *data);
// Text laid out in lines by the caller, with no region open and no hash
// set: the bytes as sexp_put_data writes them, after which the column is
// that of the last line, which begins at data[line_start] (after its line
// feed), as if each line feed and its indentation had been a
// sexp_put_newline.
void sexp_put_lines(sexp_output *output, uint32_t length, const uint8_t *data, uint32_t line_start);
// A line break and the indentation of most lines, for one copy; the
// spaces alone serve deeper indentation a run at a time.
inline constexpr std::array<uint8_t, 80> sexp_newline_spaces = [] {
  std::array<uint8_t, 80> t{};
  t.fill(' ');
  t[0] = '\n';
  return t;
}();
// A line feed and indent spaces, straight to the stream; when a soft break
// is pending it absorbs this request instead and nothing is written.
void sexp_put_newline(sexp_output *output, uint32_t indent);
// sexp_put_newline, then the break is left pending so that the next line
// break request is absorbed unless a character reaches the stream first.
void sexp_put_soft_newline(sexp_output *output, uint32_t indent);
// Opens an encoded region at the current column, which its continuation
// lines are indented to. No region may be open.
void sexp_put_code_start(sexp_output *output, const orvik_armor *coding);
// Closes the open region; its final characters are written unwrapped.
void sexp_put_code_end(sexp_output *output);
// Writes in base16, wrapped like a region, the digest of what was hashed
// since the start or the previous digest. A hash must be set.
void sexp_put_digest(sexp_output *output);

// The number of decimal digits of length, 1 to 10.
inline size_t sexp_length_digits(uint32_t length) {
  size_t n = 1;
  while (length >= 10) {
    length /= 10;
    n++;
  }
  return n;
}

// Writes the decimal digits of a string's length at `at`, most significant
// first, without leading zeros ("0" for zero); returns the byte after them.
// There must be room for 10. The lengths of short strings take a branch.
inline uint8_t *sexp_format_length(uint32_t length, uint8_t *at) {
  if (length < 10) {
    at[0] = static_cast<uint8_t>('0' + length);
    return at + 1;
  }
  uint8_t *const end = at + (length < 100 ? 2 : sexp_length_digits(length));
  uint8_t *p = end;
  do {
    *--p = static_cast<uint8_t>('0' + length % 10);
    length /= 10;
  } while (length);
  return end;
}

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
// string of at most sexp_short_encoded_max bytes, formatted at `to`, which
// has room for sexp_short_encoded_room, as sexp_put_advanced_form writes
// it from column `column` with a width of `width`: the delimiters and the
// encoded text between them. Returns its size, or 0 where the width could
// break the text (which only the writer does).
inline constexpr uint32_t sexp_short_encoded_max = 48;
inline constexpr size_t sexp_short_encoded_room = 2 + 2 * sexp_short_encoded_max;
size_t sexp_format_short_encoded(sexp_advanced_form form, const uint8_t *s, uint32_t size, uint32_t column,
                                 uint32_t width, uint8_t *to);

// Writes one string in the canonical form, or in the advanced syntax as a
// bare token, a quoted string, or a base16 or base64 string.
void sexp_put_string(sexp_output *output, sexp_mode mode, const orvik_buffer *string);
// sexp_put_string in the advanced syntax for the size bytes at s, of
// which `readable` may be read (at least size; sexp_string_class).
void sexp_put_advanced_form(sexp_output *output, const uint8_t *s, uint32_t size, size_t readable);

#endif
