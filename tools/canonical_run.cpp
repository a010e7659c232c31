// Canonical runs; contract in canonical_run.hpp.
#include "canonical_run.hpp"

#include "input.hpp"

namespace {

// Where the bytes of the verbatim string at digit, p end, when the window
// up to `end` holds it whole and `buffer` (emptied, as reading the string
// would empty it) can grow to hold it; else null.
inline const uint8_t *verbatim_end(uint8_t digit, const uint8_t *p, const uint8_t *end, orvik_buffer *buffer) {
  uint32_t length;
  const uint8_t *body = sexp_scan_verbatim(digit, p, end, &length);
  if (!body) return nullptr;
  orvik_buffer_reset(buffer);
  if (buffer->alloc < length && !orvik_buffer_grow(buffer, length)) return nullptr;
  return body + length;
}

inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void sexp_copy_canonical_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                             uint64_t *depth) {
  sexp_input *input = parser->input;
  // A region is open only as the transport region the parser knows of.
  if (input->ctype != SEXP_NORMAL_CHAR || (input->coding && !parser->transport)) return;
  const stdio_read_window w = sexp_input_window(input);
  uint64_t d = *depth;
  uint32_t level = parser->level;
  // The element begins with c; the rest of it, and everything after it,
  // is in the window from p on.
  uint8_t c = input->c;
  const uint8_t *p = w.begin;
  const uint8_t *taken = nullptr;  // the byte after the last element taken
  for (;;) {
    const uint8_t *next;  // the byte after this element
    uint64_t d_after = d;
    uint32_t level_after = level;
    if (c == '(') {
      if (level == UINT32_MAX) break;  // the parser reports the nesting
      next = p;
      d_after++;
      level_after++;
    } else if (c == ')') {
      // Inside the item the level is above 1, so the list end is matched;
      // the one that completes a transport region's expression is left to
      // the parser, which then requires the region's end.
      if (level - 1 == parser->transport) break;
      next = p;
      d_after--;
      level_after--;
    } else if (is_digit(c)) {
      next = verbatim_end(c, p, w.end, &token->string);
    } else if (c == '[') {
      const uint8_t *hint_end = p < w.end && is_digit(*p) ? verbatim_end(*p, p + 1, w.end, &token->display) : nullptr;
      next = hint_end && w.end - hint_end >= 2 && hint_end[0] == ']' && is_digit(hint_end[1])
                 ? verbatim_end(hint_end[1], hint_end + 2, w.end, &token->string)
                 : nullptr;
    } else {
      break;
    }
    // The byte after the element becomes current, so it must be there.
    if (!next || next == w.end) break;
    taken = next;
    d = d_after;
    level = level_after;
    if (d == 0) break;
    c = *next;
    p = next + 1;
  }
  if (!taken) return;
  sexp_put_char(output, input->c);
  sexp_put_data(output, static_cast<uint32_t>(taken - w.begin), w.begin);
  input->c = *taken;
  sexp_input_take(input, taken + 1 - w.begin);
  parser->level = level;
  *depth = d;
}
