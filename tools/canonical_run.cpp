// Canonical runs; contract in canonical_run.hpp.
#include "canonical_run.hpp"

#include <cstring>

#include "byte_class.hpp"
#include "input.hpp"
#include "run_scan.hpp"
#include "run_text.hpp"

namespace {

// The verbatim form of a string: its length, a colon and its bytes. A
// string of up to 16 bytes in one span is formatted straight into the
// stage, its bytes copied as 16 at once, where the window and the stage
// have them.
[[gnu::always_inline]] inline void put_verbatim(run_text *text, const run_string &s) {
  size_t n = s.size();
  if (s.first < 0 && n <= 16 && text->readable - s.span >= 16 && sizeof text->bytes - text->size >= 3 + 16) {
    uint8_t *p = text->bytes + text->size;
    if (n < 10) {
      *p++ = static_cast<uint8_t>('0' + n);
    } else {
      *p++ = '1';
      *p++ = static_cast<uint8_t>('0' + n - 10);
    }
    *p++ = ':';
    std::memcpy(p, s.span, 16);
    text->size = p + n - text->bytes;
    return;
  }
  if (n < 10 && sizeof text->bytes - text->size >= 2) {
    text->bytes[text->size] = static_cast<uint8_t>('0' + n);
    text->bytes[text->size + 1] = ':';
    text->size += 2;
  } else {
    uint8_t digits[11];
    digits[10] = ':';
    for (uint8_t *p = sexp_format_length(static_cast<uint32_t>(n), digits + 10); p < digits + sizeof digits; p++) text->put(*p);
  }
  if (s.first >= 0) text->put(static_cast<uint8_t>(s.first));
  text->put(s.span, s.span_size);
}
}  // namespace

void sexp_copy_canonical_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                             uint64_t *depth, bool next_items) {
  sexp_input *input = parser->input;
  // A region is open only as the transport region the parser knows of,
  // and inside it the input is in the canonical syntax.
  if (input->ctype != SEXP_NORMAL_CHAR || (input->coding && !parser->transport)) return;
  const bool advanced = !parser->transport && parser->mode == SEXP_ADVANCED;
  const stdio_read_window w = sexp_input_window(input);
  uint64_t d = *depth;
  uint32_t level = parser->level;
  run_text text(output, w.end);
  // The element begins with c; the rest of it, and everything after it,
  // is in the window from p on.
  uint8_t c = input->c;
  const uint8_t *p = w.begin;
  const uint8_t *taken = nullptr;  // the byte after the last element taken
  // Elements in the canonical syntax are their own canonical text: they
  // are copied from the window as one span, which begins at `copied` (or
  // with the current character, before the window, while copied is null)
  // and is written out only where an element must be converted.
  const uint8_t *copied = nullptr;
  auto write_copied = [&](const uint8_t *upto) {
    if (!copied) {
      text.put(input->c);
      copied = w.begin;
    }
    text.put(copied, upto - copied);
  };
  // Ends the span copied so far before an element that must be converted
  // (none before the first). The span is often empty, between two
  // converted elements: writing it anyway costs less than the branch,
  // which the kinds of the elements decide.
  auto end_copied = [&](const uint8_t *element) {
    if (element) write_copied(element);
  };
  for (;;) {
    const uint8_t *next;  // the byte after this element
    // Where it begins, or null for the first, which begins with the current
    // character.
    const uint8_t *element = p == w.begin ? nullptr : p - 1;
    if (c == '(' || c == ')') {
      if (c == '(' ? level == UINT32_MAX : level - 1 == parser->transport) break;
      // The parser reports the deepest nesting; inside the item the level
      // is above 1, so a list end is matched, but the one that completes a
      // transport region's expression is left to the parser, which then
      // requires the region's end.
      next = p;
      if (next == w.end) break;
      if (c == '(') {
        d++;
        level++;
      } else {
        d--;
        level--;
      }
    } else if (c == '[') {
      // A hint and its string with nothing between them.
      run_string hint, s;
      const uint8_t *hint_end =
          p < w.end ? run_string_at(*p, p + 1, w.begin, w.end, advanced, &token->display, &hint) : nullptr;
      next = hint_end && w.end - hint_end >= 2 && hint_end[0] == ']'
                 ? run_string_at(hint_end[1], hint_end + 2, w.begin, w.end, advanced, &token->string, &s)
                 : nullptr;
      if (!next || next == w.end) break;
      if (!(sexp_is_digit(*p) && sexp_is_digit(hint_end[1]))) {
        end_copied(element);
        text.put('[');
        put_verbatim(&text, hint);
        text.put(']');
        put_verbatim(&text, s);
        copied = next;
      }
    } else if (advanced && sexp_is_white(c)) {
      next = p;
      while (next < w.end && sexp_is_white(*next)) next++;
      if (next == w.end) break;
      end_copied(element);
      copied = next;
    } else {
      run_string s;
      next = run_string_at(c, p, w.begin, w.end, advanced, &token->string, &s);
      if (!next || next == w.end) break;
      if (!sexp_is_digit(c)) {
        end_copied(element);
        put_verbatim(&text, s);
        copied = next;
      }
    }
    // The byte after the element, now current, is in the window.
    taken = next;
    if (d == 0 && !next_items) break;
    c = *next;
    p = next + 1;
  }
  if (!taken) return;
  if (!copied || taken > copied) write_copied(taken);
  text.flush();
  input->c = *taken;
  sexp_input_take(input, taken + 1 - w.begin);
  parser->level = level;
  *depth = d;
}
