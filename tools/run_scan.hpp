// The strings of a run of elements (canonical_run.hpp, advanced_run.hpp),
// found whole in the input's window with one scan each.
#ifndef TOOLS_RUN_SCAN_HPP
#define TOOLS_RUN_SCAN_HPP

#include <cstddef>
#include <cstdint>

#include "byte_class.hpp"
#include "input.hpp"
#include "orvik/buffer.hpp"

// A string's bytes as the window shows them: an optional first byte, held
// apart because the current character is not in the window, then a span.
struct run_string {
  int first;  // the first byte, or -1
  const uint8_t *span;
  size_t span_size;
  size_t size() const { return (first >= 0) + span_size; }
};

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
    *s = {-1, body, length};
    next = body + length;
  } else if (!advanced) {
    return nullptr;
  } else if (sexp_byte_class[first] & BYTE_NOT_TOKEN) {
    if (first != '"') return nullptr;
    // Up to the closing quote, when no backslash comes first; 16 bytes
    // are searched at once while the window has them.
    const uint8_t *q = p;
    for (; end - q >= 16; q += 16)
      if (const unsigned special = sexp_quote_special_mask16(q)) {
        q += __builtin_ctz(special);
        break;
      }
    if (end - q < 16)
      while (q < end && !(sexp_byte_class[*q] & BYTE_QUOTE_SPECIAL)) q++;
    if (q == end || *q != '"') return nullptr;
    *s = {-1, p, static_cast<size_t>(q - p)};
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
      *s = {-1, p - 1, static_cast<size_t>(q - p) + 1};
    else
      *s = {first, p, static_cast<size_t>(q - p)};
    next = q;
  }
  return sexp_string_room(buffer, s->size()) ? next : nullptr;
}

#endif
