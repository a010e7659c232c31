// Advanced runs; contract in advanced_run.hpp.
#include "advanced_run.hpp"

#include <cstring>

#include "byte_class.hpp"
#include "run_scan.hpp"
#include "run_text.hpp"

namespace {

// A string that the advanced syntax writes as it stands, or between quotes.
struct plain_string {
  run_string bytes;
  bool quoted;
};

// The string element that begins with the byte `first` and goes on at p
// (run_string_at), when the advanced syntax writes it as a token or quoted
// without escapes: returns the byte after it, with the string in *s; null
// when it is not such a string, is not whole in the window, or does not
// fit in buffer. A bare token is written as it stands; the bytes of a
// verbatim or quoted string are classified.
[[gnu::always_inline]] inline const uint8_t *string_at(uint8_t first, const uint8_t *p, const stdio_read_window &w,
                                                       bool advanced, const sexp_output *output,
                                                       orvik_buffer *buffer, plain_string *s) {
  const uint8_t *next = run_string_at(first, p, w.begin, w.end, advanced, buffer, &s->bytes);
  if (!next) return nullptr;
  s->quoted = false;
  if (!sexp_is_digit(first) && first != '"') return next;
  const run_string &b = s->bytes;
  const uint8_t bits = sexp_string_class(b.span, b.span_size, w.end - b.span);
  const sexp_advanced_form form = sexp_choose_advanced_form(bits, output->prefer_hex);
  if (form != SEXP_FORM_TOKEN && (form != SEXP_FORM_QUOTED || (bits & BYTE_ESCAPED))) return nullptr;
  s->quoted = form == SEXP_FORM_QUOTED;
  return next;
}

// Writes the string in its form; returns the columns it takes. A string
// of up to 32 bytes in one span goes into the stage with one copy of 32
// where the window and the stage have them; the quote stored after a token
// lands beyond the stage's end, where the next piece goes.
[[gnu::always_inline]] inline uint32_t put_plain(run_text *text, const plain_string &s) {
  const run_string &b = s.bytes;
  const uint32_t columns = static_cast<uint32_t>(b.size()) + (s.quoted ? 2 : 0);
  if (b.first < 0 && b.span_size <= 32 && text->readable - b.span >= 32 &&
      sizeof text->bytes - text->size >= 34) {
    uint8_t *p = text->bytes + text->size;
    p[0] = '"';
    std::memcpy(p + s.quoted, b.span, 32);
    p[s.quoted + b.span_size] = '"';
    text->size += columns;
    return columns;
  }
  if (s.quoted) text->put('"');
  if (b.first >= 0) text->put(static_cast<uint8_t>(b.first));
  text->put(b.span, b.span_size);
  if (s.quoted) text->put('"');
  return columns;
}

}  // namespace

void sexp_copy_advanced_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                            conv_stack *stack, uint64_t *depth, uint32_t *indent, bool next_items) {
  sexp_input *input = parser->input;
  // A region is open only as the transport region the parser knows of.
  if (input->ctype != SEXP_NORMAL_CHAR || (input->coding && !parser->transport) || output->coding ||
      output->hash || output->soft_newline || stack->size == 0)
    return;
  // Inside a region the input is in the canonical syntax.
  const bool advanced = !parser->transport && parser->mode == SEXP_ADVANCED;
  const stdio_read_window w = sexp_input_window(input);
  uint64_t d = *depth;
  uint32_t level = parser->level;
  uint32_t ind = *indent;
  uint32_t pos = output->pos;  // the column, counted modulo 2^32 as the writer does
  size_t frames = stack->size;
  run_text text(output, w.end);
  // The element begins with c; the rest of it, and everything after it,
  // is in the window from p on.
  uint8_t c = input->c;
  const uint8_t *p = w.begin;
  const uint8_t *taken = nullptr;  // the byte after the last element taken
  for (;;) {
    const uint8_t *next;  // the byte after this element
    if (advanced && sexp_is_white(c)) {
      // White space only separates elements: the layout writes its own.
      next = p;
      while (next < w.end && sexp_is_white(*next)) next++;
      if (next == w.end) break;
    } else if (c == ')') {
      // Inside the item the level is above 1, so a list end is matched,
      // but the one that completes a transport region's expression is
      // left to the parser, which then requires the region's end.
      if (level - 1 == parser->transport) break;
      next = p;
      if (next == w.end) break;
      text.put(')');
      pos++;
      d--;
      level--;
      frames--;
    } else {
      // The element is read whole before anything of it is written.
      plain_string hint{}, s{};
      if (c == '(') {
        if (level == UINT32_MAX || frames == stack->alloc) break;
        next = p;
      } else if (c == '[') {
        // A hint and its string with nothing between them.
        const uint8_t *hint_end =
            p < w.end ? string_at(*p, p + 1, w, advanced, output, &token->display, &hint) : nullptr;
        next = hint_end && w.end - hint_end >= 2 && hint_end[0] == ']'
                   ? string_at(hint_end[1], hint_end + 2, w, advanced, output, &token->string, &s)
                   : nullptr;
      } else {
        next = string_at(c, p, w, advanced, output, &token->string, &s);
      }
      if (!next || next == w.end) break;
      if (d == 0) {
        // A new item, after the line break that ends the one before.
        text.put('\n');
        pos = 0;
        ind = 0;
      } else {
        conv_frame &list = stack->frames[frames - 1];
        switch (conv_frame_place(&list)) {
          case SEPARATOR_NONE:
            break;
          case SEPARATOR_SPACE:
            text.put(' ');
            list.indent = ++pos;
            break;
          case SEPARATOR_NEWLINE:
            text.put_newline(list.indent);
            pos = list.indent;
            break;
        }
        ind = list.indent;
      }
      if (c == '(') {
        text.put('(');
        pos++;
        d++;
        level++;
        stack->frames[frames++] = {ind, 0};
      } else if (c == '[') {
        text.put('[');
        pos += 2 + put_plain(&text, hint);
        text.put(']');
        pos += put_plain(&text, s);
      } else {
        pos += put_plain(&text, s);
      }
    }
    // The byte after the element, now current, is in the window.
    taken = next;
    if (d == 0 && !next_items) break;
    c = *next;
    p = next + 1;
  }
  if (!taken) return;
  text.flush();
  stack->size = frames;
  output->pos = pos;
  input->c = *taken;
  sexp_input_take(input, taken + 1 - w.begin);
  parser->level = level;
  *depth = d;
  *indent = ind;
}
