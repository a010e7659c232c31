// SPDX-License-Identifier: MIT
// The strings a run of elements finds whole in the input's window
// (run_cursor.hpp): where each ends, and its bytes, without moving the
// input.
#ifndef TOOLS_RUN_STRING_HPP
#define TOOLS_RUN_STRING_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "sexp/byte_class.hpp"
#include "sexp/input.hpp"
#include "sexp/token_reader.hpp"

// How a string was written where a run reads it: verbatim, quoted, as a
// bare token, or in base16 or base64 between its delimiters.
enum run_syntax : uint8_t { RUN_VERBATIM, RUN_QUOTED, RUN_TOKEN, RUN_CODED };

// A string's bytes: an optional first byte, held apart because the current
// character is not in the window, then a span, which lies in the window
// or, for a coded string, in the token's buffer that it was decoded into.
struct run_string {
  int first;  // the first byte, or -1
  const uint8_t *span;
  size_t span_size;
  run_syntax syntax;
  size_t size() const { return (first >= 0) + span_size; }
  // The bytes that may be read at span (sexp_copy_short), when the window
  // ends at end: a decoded string's own.
  size_t readable(const uint8_t *end) const {
    return syntax == RUN_CODED ? span_size : static_cast<size_t>(end - span);
  }
};

// The string "#...#" or "|...|" whose opening delimiter is `delimiter` and
// whose text goes on at p, when [p, end) holds it whole: decoded into
// buffer, returns the byte after the closing delimiter, with their number
// in *size. Null when the text does not end there, is invalid (which the
// token reader reports), or could decode to more than the buffer holds:
// the token reader then reads it, growing the buffer as it goes.
[[gnu::noinline]] inline const uint8_t *run_coded_at(uint8_t delimiter, const uint8_t *p, const uint8_t *end,
                                                     orvik_buffer *buffer, size_t *size) {
  const uint8_t *q = static_cast<const uint8_t *>(std::memchr(p, delimiter, static_cast<size_t>(end - p)));
  if (!q) return nullptr;
  const orvik_armor *coding = delimiter == '#' ? &orvik_base16 : &orvik_base64;
  const uint32_t chars = static_cast<uint32_t>(q - p);
  if (coding->decode_length(chars) > buffer->alloc) return nullptr;
  sexp_decode_state state;
  coding->decode_init(&state);
  uint32_t done = static_cast<uint32_t>(buffer->alloc);
  if (!coding->decode_update(&state, &done, buffer->contents, chars, p) || !coding->decode_final(&state))
    return nullptr;
  if (!sexp_string_room(buffer, done)) return nullptr;
  *size = done;
  return q + 1;
}

// The closing quote of a quoted string whose text begins at p, when no
// backslash comes before it in [p, end), or end: 16 bytes are searched at
// once while the window has them.
[[gnu::always_inline]] inline const uint8_t *run_quote_end(const uint8_t *p, const uint8_t *end) {
  for (; end - p >= 16; p += 16)
    if (const unsigned special = sexp_quote_special_mask16(p)) return p + __builtin_ctz(special);
  while (p < end && !(sexp_byte_class[*p] & BYTE_QUOTE_SPECIAL)) p++;
  return p;
}

// The byte after a bare token of up to 32 bytes that begins at t, where 33
// bytes after it may be read, or null; with `masked`, the first 32 are
// tested 16 at once, else one at a time. The masks take fewer branches,
// the byte loop has the shorter chain from one token to the next: which
// is faster depends on how much else the writer does per token.
template <bool masked>
[[gnu::always_inline]] inline const uint8_t *run_short_token_end(const uint8_t *t) {
  if ((sexp_byte_class[*t] & BYTE_NOT_TOKEN) || sexp_is_digit(*t)) return nullptr;
  if constexpr (!masked) {
    const uint8_t *q = t + 1;
    const uint8_t *const most = t + 33;
    while (q < most && !(sexp_byte_class[*q] & BYTE_NOT_TOKEN)) q++;
    return q == most ? nullptr : q;
  }
#ifdef __SSE2__
  {
    // Most tokens end at white space or a list's start or end: the first
    // byte below '*' (or above 0x7f) is where the token's end is taken to
    // be, found with one compare, while the full mask, off that chain,
    // only confirms it.
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
    const unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(c, _mm_set1_epi8('*'))));
    const unsigned guess = __builtin_ctz(low | 0x10000);
    const unsigned stop = (~sexp_token_char_mask16(t) & 0xffff) | 0x10000;
    if (__builtin_expect((stop & ((2u << guess) - 1)) == 1u << guess, 1)) {
      if (guess < 16) return t + guess;
    } else {
      return t + __builtin_ctz(stop);
    }
  }
#else
  if (const uint32_t stop = ~sexp_token_char_mask16(t) & 0xffff) return t + __builtin_ctz(stop);
#endif
  if (const uint32_t stop = ~sexp_token_char_mask16(t + 16) & 0xffff) return t + 16 + __builtin_ctz(stop);
  return (sexp_byte_class[t[32]] & BYTE_NOT_TOKEN) ? t + 32 : nullptr;
}

// A string element that begins with the byte `first` and goes on at p, up
// to the end of the window, which begins at `window`: a verbatim string, or
// where the advanced syntax is read a bare token or a quoted string without
// escapes. Returns the byte after it, with its bytes in *s, or null when it
// is none of these, is not whole in the window, or its bytes do not fit in
// buffer. A token's first byte is held apart only where it is the current
// character, before the window.
[[gnu::always_inline]] inline const uint8_t *run_string_at(uint8_t first, const uint8_t *p,
                                                           const uint8_t *window, const uint8_t *end,
                                                           bool advanced, orvik_buffer *buffer, run_string *s) {
  const uint8_t *next;
  if (sexp_is_digit(first)) {
    uint32_t length;
    const uint8_t *body = sexp_scan_verbatim(first, p, end, &length);
    if (!body) return nullptr;
    *s = {-1, body, length, RUN_VERBATIM};
    next = body + length;
  } else if (!advanced) {
    return nullptr;
  } else if (sexp_byte_class[first] & BYTE_NOT_TOKEN) {
    if (first != '"') return nullptr;
    const uint8_t *q = run_quote_end(p, end);
    if (q == end || *q != '"') return nullptr;
    *s = {-1, p, static_cast<size_t>(q - p), RUN_QUOTED};
    next = q + 1;
  } else {
    // A token ends at the first byte that is not a token character, which
    // the window must show; 16 bytes are tested at once while the window
    // has them.
    const uint8_t *q = p;
    for (;;) {
      if (end - q < 16) {
        while (q < end && !(sexp_byte_class[*q] & BYTE_NOT_TOKEN)) q++;
        break;
      }
      const unsigned stop = ~sexp_token_char_mask16(q) & 0xffff;
      if (stop) {
        q += __builtin_ctz(stop);
        break;
      }
      q += 16;
    }
    if (q == end) return nullptr;
    if (p > window)
      *s = {-1, p - 1, static_cast<size_t>(q - p) + 1, RUN_TOKEN};
    else
      *s = {first, p, static_cast<size_t>(q - p), RUN_TOKEN};
    next = q;
  }
  return sexp_string_room(buffer, s->size()) ? next : nullptr;
}

// run_string_at, and where the advanced syntax is read also a coded string
// (run_coded_at), decoded into buffer.
[[gnu::always_inline]] inline const uint8_t *run_any_string_at(uint8_t first, const uint8_t *p,
                                                               const uint8_t *window, const uint8_t *end,
                                                               bool advanced, orvik_buffer *buffer, run_string *s) {
  const uint8_t *next = run_string_at(first, p, window, end, advanced, buffer, s);
  if (!next && advanced && (first == '#' || first == '|')) {
    size_t size = 0;
    next = run_coded_at(first, p, end, buffer, &size);
    *s = {-1, buffer->contents, size, RUN_CODED};
  }
  return next;
}

#endif
