// SPDX-License-Identifier: MIT
// The string writer; contracts in string_output.hpp.
#include "sexp/string_output.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "sexp/byte_class.hpp"
#include "sexp/output_internal.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/stdio_window.hpp"

// Strings. The canonical syntax has one form, the verbatim one: the length
// in decimal, a colon and the bytes. The advanced syntax chooses among
// four in sexp_choose_advanced_form. Each syntax has a dispatcher that first
// tries its fast path, which formats a short string straight into the
// stream's buffer (stdio_window.hpp) when nothing is encoded or hashed and
// the room is there; every other case writes through sexp_put_char and
// sexp_put_data, which route the bytes to a region, a hash or the stream.

// The canonical fast path for a string of 1 to 16 bytes whose buffer holds
// at least 16: the length, the colon and 16 bytes copied at once into the
// stream's buffer; the bytes past the string land beyond the write
// position, where the next write covers them, so only the string's own
// bytes are ever written out. False, having written nothing, when the room
// is not there or something is encoded or hashed.
static inline bool put_canonical_short(sexp_output *output, const orvik_buffer *string) {
  const uint32_t size = static_cast<uint32_t>(string->size);
  if (output->coding || output->hash || size - 1 >= 16 || string->alloc < 16) return false;
  uint8_t *p;
  if (!stdio_write_reserve(output->f, 3 + 16, &p)) return false;
  uint8_t *colon = sexp_format_length(size, p);
  *colon = ':';
  sexp_copy_short(colon + 1, p + 3 + 16 - (colon + 1), string->contents, string->alloc, size);
  sexp_stream_commit(output, colon + 1 + size - p);
  return true;
}

// The verbatim form through sexp_put_data, which routes it to a region, a
// hash or the stream: the length prefix and the bytes, a short string with
// its prefix in one run.
[[gnu::noinline]] static void put_verbatim_routed(sexp_output *output, const uint8_t *s, uint32_t size) {
  uint8_t text[11 + 16];
  uint8_t *colon = sexp_format_length(size, text);
  *colon = ':';
  const size_t prefix = colon + 1 - text;
  if (size <= 16) {
    sexp_copy_short(colon + 1, text + sizeof text - (colon + 1), s, size, size);
    sexp_put_bytes(output, text, prefix + size, sizeof text);
    return;
  }
  sexp_put_data(output, static_cast<uint32_t>(prefix), text);
  sexp_put_data(output, size, s);
}

// The verbatim form of any string: formatted straight into the stream's
// buffer or the hash's stage when no region is open and there is room for
// the whole of it (at most 10 digits and the colon before the bytes).
[[gnu::noinline]] static void put_verbatim(sexp_output *output, const orvik_buffer *string) {
  const uint8_t *s = string->contents;
  const uint32_t size = static_cast<uint32_t>(string->size);
  // A short string is copied as 16 bytes at once, as in the fast path.
  const bool short16 = size <= 16 && string->alloc >= 16;
  const size_t reserved = short16 ? 3 + 16 : size_t{size} + 11;
  uint8_t *p;
  if (output->coding || !sexp_plain_reserve(output, reserved, &p)) {
    put_verbatim_routed(output, s, size);
    return;
  }
  uint8_t *colon = sexp_format_length(size, p);
  *colon = ':';
  sexp_copy_short(colon + 1, p + reserved - (colon + 1), s, string->alloc, size);
  sexp_plain_commit(output, colon + 1 + size - p);
}

[[gnu::noinline]] static void put_canonical_string(sexp_output *output, const orvik_buffer *string) {
  if (!put_canonical_short(output, string)) put_verbatim(output, string);
}

// The quoted form: runs of bytes written as they are between the escaped
// ones; a short string without escapes, with its quotes, in one run.
static void put_quoted(sexp_output *output, const uint8_t *s, uint32_t size, uint8_t bits) {
  if (!(bits & BYTE_ESCAPED) && size <= 62) {
    uint8_t text[64];
    text[0] = '"';
    if (size) std::memcpy(text + 1, s, size);
    text[size + 1] = '"';
    sexp_put_bytes(output, text, size + 2, sizeof text);
    return;
  }
  sexp_put_char(output, '"');
  uint32_t run = 0;
  for (uint32_t i = 0; i < size; i++) {
    const uint8_t c = s[i];
    if (sexp_byte_class[c] & BYTE_ESCAPED) {
      sexp_put_data(output, i - run, s + run);
      run = i + 1;
      sexp_put_char(output, '\\');
      assert(c >= 0x20 || sexp_escape_names[c]);
      sexp_put_char(output, c < 0x20 ? sexp_escape_names[c] : c);
    }
  }
  sexp_put_data(output, size - run, s + run);
  sexp_put_char(output, '"');
}

// An encoded form between its delimiters. In line, as one step with the
// dispatch below.
[[gnu::always_inline]] static inline void put_encoded(sexp_output *output, uint8_t delimiter,
                                                     const orvik_armor *coding, const uint8_t *s, uint32_t size) {
  sexp_put_char(output, delimiter);
  sexp_put_code_start(output, coding);
  sexp_put_coded_data(output, size, s);
  sexp_put_code_end(output);
  sexp_put_char(output, delimiter);
}

// put_encoded's text: the region's wrap rule puts a break before an
// encoded character (never before the final ones, which leave the region
// first) wherever the column has reached the larger of the width and the
// region's indentation plus ten; the region begins after the opening
// delimiter.
sexp_encoded_text sexp_format_encoded(sexp_advanced_form form, const uint8_t *s, uint32_t size, uint32_t column,
                                      uint32_t width, uint8_t *to) {
  assert(form == SEXP_FORM_HEX || form == SEXP_FORM_BASE64);
  assert(size <= sexp_encoded_max);
  const bool hex = form == SEXP_FORM_HEX;
  const orvik_armor *coding = hex ? &orvik_base16 : &orvik_base64;
  const uint8_t delimiter = hex ? '#' : '|';
  base64_encode_ctx ctx;
  coding->encode_init(&ctx);
  uint8_t *p = to;
  *p++ = delimiter;
  const uint32_t indent = column + 1;
  const uint64_t limit = std::max(uint64_t{width}, uint64_t{indent} + 10);
  // Text that ends before the limit meets no break: encoded in place.
  if (!width || limit - indent >= coding->encode_length(size)) {
    p += coding->encode_update(&ctx, p, size, s);
    p += coding->encode_final(&ctx, p);
    *p++ = delimiter;
    return {static_cast<size_t>(p - to), 0};
  }
  // A break deeper than one copy of the spaces holds is the writer's.
  if (indent >= sexp_newline_spaces.size()) return {0, 0};
  // Else encoded apart, and copied a line at a time, 16 bytes at once:
  // the bytes past a line land where the next piece goes.
  uint8_t chars[2 * sexp_encoded_max + 4 + 16];
  const size_t wrapped = coding->encode_update(&ctx, chars, size, s);
  const size_t total = wrapped + coding->encode_final(&ctx, chars + wrapped);
  const auto copy = [](uint8_t *to, const uint8_t *from, size_t n) {
    for (size_t k = 0; k < n; k += 16) std::memcpy(to + k, from + k, 16);
  };
  uint8_t *line = nullptr;
  size_t i = 0;
  // The line from pos on holds limit - pos characters; the rest of the
  // wrapped ones, when more, go on after a break.
  for (uint64_t pos = indent; limit - pos < wrapped - i; pos = indent) {
    const size_t take = static_cast<size_t>(limit - pos);
    copy(p, chars + i, take);
    p += take;
    i += take;
    std::memcpy(p, sexp_newline_spaces.data(), sexp_newline_spaces.size());
    line = p + 1;
    p = line + indent;
  }
  copy(p, chars + i, total - i);
  p += total - i;
  *p++ = delimiter;
  assert(static_cast<size_t>(p - to) + 16 <= sexp_encoded_room(size));
  return {static_cast<size_t>(p - to), line ? static_cast<size_t>(line - to) : 0};
}

// The advanced fast path: a token of 1 to 16 bytes whose buffer holds at
// least 16 is found with one mask of all 16 bytes (the bytes past the
// string do not count), without a branch per byte, and stored straight
// into the stream's buffer.
static inline bool put_short_token(sexp_output *output, const orvik_buffer *string) {
  const uint32_t size = static_cast<uint32_t>(string->size);
  const uint8_t *s = string->contents;
  if (size - 1 >= 16 || string->alloc < 16) return false;
  const unsigned bytes = (1u << size) - 1;
  return (sexp_token_char_mask16(s) & bytes) == bytes && !(s[0] >= '0' && s[0] <= '9') &&
         sexp_put_plain(output, s, size, string->alloc);
}

void sexp_put_chosen_form(sexp_output *output, sexp_advanced_form form, uint8_t bits, const uint8_t *s,
                          uint32_t size, size_t readable) {
  switch (form) {
    case SEXP_FORM_TOKEN:
      sexp_put_bytes(output, s, size, readable);
      break;
    case SEXP_FORM_QUOTED:
      put_quoted(output, s, size, bits);
      break;
    case SEXP_FORM_HEX:
      put_encoded(output, '#', &orvik_base16, s, size);
      break;
    case SEXP_FORM_BASE64:
      put_encoded(output, '|', &orvik_base64, s, size);
      break;
  }
}

// A string in the form sexp_choose_advanced_form gives its class, which
// is told only as far as the form needs.
[[gnu::noinline]] static void put_advanced_string(sexp_output *output, const orvik_buffer *string) {
  if (put_short_token(output, string)) return;
  const uint32_t size = static_cast<uint32_t>(string->size);
  const uint8_t bits = sexp_string_class<true>(string->contents, size, string->alloc);
  sexp_put_chosen_form(output, sexp_choose_advanced_form(bits, output->prefer_hex), bits, string->contents, size,
                       string->alloc);
}

void sexp_put_string(sexp_output *output, sexp_mode mode, const orvik_buffer *string) {
  if (mode == SEXP_ADVANCED)
    put_advanced_string(output, string);
  else
    put_canonical_string(output, string);
}
