// SPDX-License-Identifier: MIT
// Advanced runs; contract in advanced_run.hpp.
#include "sexp/advanced_run.hpp"

#include <cstring>

#include "sexp/byte_class.hpp"
#include "sexp/output.hpp"
#include "sexp/run_cursor.hpp"
#include "sexp/run_plain.hpp"
#include "sexp/run_text.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/string_output.hpp"

namespace {

// How a run writes a string: as it stands (a bare token), between quotes
// without escapes, both straight into the stage, or through the writer's
// own string output (an encoded form, or quoted with escapes).
enum plain_form : uint8_t { PLAIN_TOKEN, PLAIN_QUOTED, PLAIN_WRITER };

// The form of a string, whose bytes may be read up to `readable` (at least
// 32 where `wide`); a bare token stays one, the bytes of any other string
// are classified.
template <bool wide>
[[gnu::always_inline]] inline plain_form form_of(const run_string &s, size_t readable) {
  if (s.syntax == RUN_TOKEN) return PLAIN_TOKEN;
  switch (wide ? sexp_string_plain_kind_wide(s.span, s.span_size, readable)
               : sexp_string_plain_kind(s.span, s.span_size, readable)) {
    case SEXP_PLAIN_TOKEN:
      return PLAIN_TOKEN;
    case SEXP_PLAIN_QUOTED:
      return PLAIN_QUOTED;
    default:
      return PLAIN_WRITER;
  }
}

// The string at s in its encoded form, formatted at `to` (with room for
// sexp_short_encoded_room) from `column` on, as the writer would write it;
// 0 where its form is not encoded, or the width could break it. Out of
// line, as such strings are few, and with the text's state passed by
// value, so that the run keeps it in registers.
[[gnu::noinline]] size_t format_short_encoded(const sexp_output *output, const uint8_t *s, size_t size,
                                              size_t readable, uint32_t column, uint8_t *to) {
  const sexp_advanced_form form =
      sexp_choose_advanced_form(sexp_string_class(s, size, readable), sexp_output_prefer_hex(output));
  if (form == SEXP_FORM_TOKEN || form == SEXP_FORM_QUOTED) return 0;
  return sexp_format_short_encoded(form, s, static_cast<uint32_t>(size), column, sexp_output_line_width(output), to);
}

// Writes the string in its form. One of up to 32 bytes in one span goes
// as it stands or quoted straight into the stage without a branch on the
// form: the quote stored after a token lands beyond its end, where the
// next piece goes. The other forms go to the writer after the stage.
// `wide` where at least 32 bytes may be read at the string's span.
template <bool wide = false>
[[gnu::always_inline]] inline void put_string(run_staged_text *text, const run_string &s, const uint8_t *end) {
  const size_t readable = s.readable(end);
  const plain_form form = form_of<wide>(s, readable);
  if (form == PLAIN_WRITER) {
    sexp_output *const output = text->output;
    // A short string written encoded on the line it begins on is
    // formatted into the stage; the writer writes the rest.
    if (s.span_size <= sexp_short_encoded_max) {
      uint8_t *p = text->room(sexp_short_encoded_room);
      const size_t n = format_short_encoded(output, s.span, s.span_size, readable, text->column(), p);
      if (n) {
        text->commit(p + n);
        return;
      }
    }
    text->flush();
    sexp_put_advanced_form(output, s.span, static_cast<uint32_t>(s.span_size), readable);
    return;
  }
  const bool quoted = form == PLAIN_QUOTED;
  if (s.first < 0 && s.span_size <= 32) {
    constexpr size_t room = 2 + 32;
    uint8_t *p = text->room(room);
    p[0] = '"';
    sexp_copy_short(p + quoted, room - 1, s.span, readable, s.span_size);
    p[quoted + s.span_size] = '"';
    text->commit(p + 2 * quoted + s.span_size);
    return;
  }
  if (quoted) text->put('"');
  if (s.first >= 0) text->put(static_cast<uint8_t>(s.first));
  text->put(s.span, s.span_size, readable);
  if (quoted) text->put('"');
}

// The layout's separators (layout.hpp), written into the stage.
struct text_layout {
  run_staged_text *text;
  [[gnu::always_inline]] uint32_t column() const { return text->column(); }
  [[gnu::always_inline]] void space() { text->put(' '); }
  [[gnu::always_inline]] void newline(uint32_t indent) { text->put_newline(indent); }
};

// Writes what the layout puts before an element: at depth 0 the line
// break that ends the item before, else the separator of its list.
// Returns the indentation the element's own lists begin at.
[[gnu::always_inline]] inline uint32_t place(run_staged_text *text, sexp_layout_held *stack, uint64_t depth) {
  if (depth == 0) {
    text->put_newline(0);
    return 0;
  }
  text_layout writer{text};
  return sexp_layout_held_place(stack, writer, false);
}

// The plain elements (run_take_plain), each laid out as in the loop below.
struct plain_layout {
  run_staged_text *text;
  sexp_layout_held *frames;
  uint32_t *ind;
  const uint8_t *end;  // the window's
  // The layout's work per token hides the masks' latency.
  static constexpr bool masked_tokens = true;

  void start() {}
  void finish() {}
  [[gnu::always_inline]] void list_start(uint64_t depth) {
    *ind = place(text, frames, depth);
    text->put('(');
    sexp_layout_held_push(frames, *ind);
  }
  [[gnu::always_inline]] void list_end() {
    text->put(')');
    sexp_layout_held_pop(frames);
  }
  // A plain element's string has 48 bytes or more readable at its span.
  [[gnu::always_inline]] void string(const run_string &s, uint64_t depth) {
    *ind = place(text, frames, depth);
    put_string<true>(text, s, end);
  }
  [[gnu::always_inline]] void token(const uint8_t *bytes, size_t size, uint64_t depth) {
    string({-1, bytes, size, RUN_TOKEN}, depth);
  }
  [[gnu::always_inline]] void verbatim(const uint8_t *, const uint8_t *bytes, size_t size, uint64_t depth) {
    string({-1, bytes, size, RUN_VERBATIM}, depth);
  }
  [[gnu::always_inline]] void quoted(const uint8_t *bytes, size_t size, uint64_t depth) {
    string({-1, bytes, size, RUN_QUOTED}, depth);
  }
  [[gnu::always_inline]] void display(const run_string &hint, const run_string &s, uint64_t depth) {
    *ind = place(text, frames, depth);
    text->put('[');
    put_string<true>(text, hint, end);
    text->put(']');
    put_string(text, s, end);
  }
};

}  // namespace

void sexp_copy_advanced_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                            sexp_layout_stack *stack, uint64_t *depth, uint32_t *indent, bool next_items) {
  // Each test on its own: so written, the compiler lays the run's frame
  // and registers out as it does for the plain field tests (joined with
  // ||, the same tests cost the run some 2 % by the clock).
  if (sexp_output_coding(output)) return;
  if (sexp_output_hashed(output)) return;
  if (sexp_output_soft_pending(output)) return;
  if (stack->size == 0) return;
  run_cursor cur;
  if (!run_cursor_start(&cur, parser, token, *depth)) return;
  // One loop for both syntaxes: the advanced layout's work outweighs the
  // tests of the syntax read.
  const bool advanced = cur.advanced;
  const uint8_t *const end = cur.window.end;
  // The text, the layout's innermost frame and the indentation are the
  // run's locals until it ends.
  run_stage stage;
  run_staged_text text(output, &stage);
  sexp_layout_held frames = sexp_layout_hold(stack);
  uint32_t ind = *indent;
  run_element e{};
  plain_layout plain{&text, &frames, &ind, end};
  while (run_take_plain(&cur, plain, next_items) && run_next(&cur, &e, advanced)) {
    if (e.kind == RUN_LIST_END) {
      text.put(')');
      sexp_layout_held_pop(&frames);
    } else if (e.kind == RUN_COMMENT) [[unlikely]] {
      // Inside a list: placed as a comment and written as it stands. Its
      // soft line break, to the column it was placed at, would take the
      // layout's next one, to the same column, before any element after
      // it; so that one alone is written, and before a list end, which
      // has none, the comment's. Where the run ends after the comment, it
      // is the writer's soft line break.
      if (cur.depth == 0) break;
      text_layout writer{&text};
      ind = sexp_layout_held_place(&frames, writer, true);
      if (e.string.first >= 0) text.put(';');
      text.put(e.string.span, e.string.span_size, e.string.readable(end));
      if (run_ends_list_next(cur, e)) text.put_newline(ind);
    } else {
      ind = place(&text, &frames, cur.depth);
      if (e.kind == RUN_LIST_START) {
        text.put('(');
        sexp_layout_held_push(&frames, ind);
      } else if (e.kind == RUN_DISPLAY) {
        text.put('[');
        put_string(&text, e.hint, end);
        text.put(']');
        put_string(&text, e.string, end);
      } else {
        put_string(&text, e.string, end);
      }
    }
    if (!run_take(&cur, e, next_items)) break;
  }
  sexp_layout_release(frames);
  if (!cur.taken) return;
  text.flush();
  // The last element found, a comment, was the last taken: its soft line
  // break is still to come, unless a list's end followed it.
  if (e.kind == RUN_COMMENT && cur.taken == e.next && !run_ends_list_next(cur, e))
    sexp_put_soft_newline(output, ind);
  run_commit(&cur, depth);
  *indent = ind;
}
