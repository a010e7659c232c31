// SPDX-License-Identifier: MIT
// The writer of S-expressions: the character writer with line breaks, soft
// line breaks, encoded regions wrapped at a width and optional hashing. The
// string writer (string_output.hpp) is built on it.
#ifndef TOOLS_OUTPUT_HPP
#define TOOLS_OUTPUT_HPP

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "orvik/armor.hpp"
#include "orvik/base64.hpp"
#include "orvik/hash.hpp"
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

// What the writer's other users (the converter, and the runs of
// canonical_run.hpp and advanced_run.hpp, which collect text and hand it
// over with sexp_put_data and sexp_put_lines) may read of it: these
// accessors, and no field. The record is written by this module alone.
// The current column: characters written to the stream since the last line
// break, indentation included.
[[gnu::always_inline]] inline uint32_t sexp_output_column(const sexp_output *output) { return output->pos; }
// The width that encoded text is wrapped at; 0: no limit.
[[gnu::always_inline]] inline uint32_t sexp_output_line_width(const sexp_output *output) {
  return output->line_width;
}
// Whether strings that need an encoded form take base16 rather than base64.
[[gnu::always_inline]] inline int sexp_output_prefer_hex(const sexp_output *output) { return output->prefer_hex; }
// Whether a region is open, whether the output is hashed, and whether a
// soft line break is pending: text handed over then does not go straight
// to the stream as it stands, or its first line break is absorbed.
[[gnu::always_inline]] inline bool sexp_output_coding(const sexp_output *output) { return output->coding; }
[[gnu::always_inline]] inline bool sexp_output_hashed(const sexp_output *output) { return output->hash; }
[[gnu::always_inline]] inline bool sexp_output_soft_pending(const sexp_output *output) {
  return output->soft_newline;
}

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
// lines are indented to. No region may be open. Inline, for the string
// writer's encoded forms.
inline void sexp_put_code_start(sexp_output *output, const orvik_armor *coding) {
  assert(!output->coding);
  output->coding_indent = output->pos;
  output->coding = coding;
  coding->encode_init(&output->base64);
}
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

#endif
