// SPDX-License-Identifier: MIT
// Advanced runs; contract in advanced_run.hpp.
#include "sexp/advanced_run.hpp"

#include <cstring>

#include "sexp/byte_class.hpp"
#include "sexp/output.hpp"
#include "sexp/run_canonical_plain.hpp"
#include "sexp/run_cursor.hpp"
#include "sexp/run_plain.hpp"
#include "sexp/run_text.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/string_output.hpp"

namespace {

// The room that a string of up to 32 bytes in one span takes as it stands
// or quoted (copied as 32 bytes, between quotes), and the layout's line
// break before an element (the whole table of sexp_newline_spaces).
constexpr size_t plain_room = 2 + 32;
constexpr size_t break_room = sexp_newline_spaces.size();

// sexp_short_string_class out of line, for the strings that are not the
// commonest: so the run's loops hold only the test of the short ones. A
// longer string is classified only as far as its form needs.
[[gnu::noinline]] uint8_t string_class(const uint8_t *s, size_t size, size_t readable) {
  if (size > 32) return sexp_string_class<true>(s, size, readable);
  return sexp_short_string_class(s, size, readable);
}

// The same of a string decoded from "#...#" or "|...|", which holds binary
// bytes more often than not: classified at once as far as its form needs.
[[gnu::noinline]] uint8_t decoded_class(const uint8_t *s, size_t size, size_t readable) {
  return sexp_string_class<true>(s, size, readable);
}

// The class bits of a string (sexp_string_class), whose bytes may be read
// up to `readable` (at least 16 where `wide`): a bare token's are known.
template <bool wide>
[[gnu::always_inline]] inline uint8_t string_bits(const run_string &s, size_t readable) {
  if (s.syntax == RUN_TOKEN) return 0;
  if (s.syntax == RUN_CODED) return decoded_class(s.span, s.span_size, readable);
#ifdef __SSE2__
  if (wide && s.span_size - 1 < 16) return sexp_masked_string_class16(s.span, s.span_size, readable);
#endif
  return string_class(s.span, s.span_size, readable);
}

// A string in a form that the writer's string output gives it: an encoded
// one of up to sexp_encoded_max bytes formatted into the stage, as the
// writer would write it from the text's column; any other, or one whose
// line breaks the stage cannot hold, written by the writer after the text
// before it. Out of line, as such strings are few, with the text passed
// by value and its end returned, so that the run keeps it in registers.
[[gnu::noinline]] run_text_end put_formed(run_staged_text text, sexp_advanced_form form, uint8_t bits,
                                          const uint8_t *s, size_t size, size_t readable) {
  sexp_output *const output = text.output;
  if (form != SEXP_FORM_QUOTED && size <= sexp_encoded_max) {
    text.reserve(sexp_encoded_room(size));
    const sexp_encoded_text t = sexp_format_encoded(form, s, static_cast<uint32_t>(size), text.column(),
                                                    sexp_output_line_width(output), text.at);
    if (t.size) {
      text.stored(t.size, t.line);
      return text.end();
    }
  }
  text.flush();
  sexp_put_chosen_form(output, form, bits, s, static_cast<uint32_t>(size), readable);
  return text.end();
}

// Writes the string in the form that the writer's one rule
// (sexp_choose_advanced_form) chooses from its class, in room that
// reserve gave for plain_room. One of up to 32 bytes in one span that
// goes as it stands or quoted without escapes is stored without a branch
// on the form: the quote stored after a token lands beyond its end, where
// the next piece goes. `wide` where at least 32 bytes may be read at the
// string's span.
template <bool wide = false>
[[gnu::always_inline]] inline void put_string(run_staged_text *text, const run_string &s, const uint8_t *end,
                                              int prefer_hex) {
  const size_t readable = s.readable(end);
  const uint8_t bits = string_bits<wide>(s, readable);
  const sexp_advanced_form form = sexp_choose_advanced_form(bits, prefer_hex);
  if (!(form == SEXP_FORM_TOKEN || (form == SEXP_FORM_QUOTED && !(bits & BYTE_ESCAPED)))) {
    text->set_end(put_formed(*text, form, bits, s.span, s.span_size, readable));
    return;
  }
  const bool quoted = form == SEXP_FORM_QUOTED;
  if (s.first < 0 && s.span_size <= 32) {
    uint8_t *p = text->at;
    p[0] = '"';
    sexp_copy_short(p + quoted, plain_room - 1, s.span, readable, s.span_size);
    p[quoted + s.span_size] = '"';
    text->commit(p + 2 * quoted + s.span_size);
    return;
  }
  if (quoted) text->put('"');
  if (s.first >= 0) text->put(static_cast<uint8_t>(s.first));
  text->put(s.span, s.span_size, readable);
  if (quoted) text->put('"');
}

// The layout's separators (layout.hpp), written into the stage, in room
// that reserve gave for break_room.
struct text_layout {
  run_staged_text *text;
  [[gnu::always_inline]] uint32_t column() const { return text->column(); }
  [[gnu::always_inline]] void space() { text->store(' '); }
  [[gnu::always_inline]] void newline(uint32_t indent) {
    if (indent < sexp_newline_spaces.size())
      text->store_newline(indent);
    else
      text->put_newline(indent);
  }
};

// Writes what the layout puts before an element, in room that reserve
// gave for break_room: at depth 0 the line break that ends the item
// before, else the separator of its list. Returns the indentation the
// element's own lists begin at.
[[gnu::always_inline]] inline uint32_t place(run_staged_text *text, sexp_layout_held *stack, uint64_t depth) {
  if (depth == 0) {
    text->store_newline(0);
    return 0;
  }
  text_layout writer{text};
  return sexp_layout_held_place(stack, writer, false);
}

// The plain elements (run_take_plain), each laid out as in the loop below,
// with one reservation for an element and what the layout puts before it.
struct plain_layout {
  run_staged_text *text;
  sexp_layout_held *frames;
  uint32_t *ind;
  const uint8_t *end;  // the window's
  int prefer_hex;
  // The layout's work per token hides the masks' latency.
  static constexpr bool masked_tokens = true;

  void start() {}
  void finish() {}
  [[gnu::always_inline]] void list_start(uint64_t depth) {
    text->reserve(break_room + 1);
    *ind = place(text, frames, depth);
    text->store('(');
    sexp_layout_held_push(frames, *ind);
  }
  [[gnu::always_inline]] void list_end() {
    text->put(')');
    sexp_layout_held_pop(frames);
  }
  // A plain element's string has 48 bytes or more readable at its span.
  [[gnu::always_inline]] void string(const run_string &s, uint64_t depth) {
    text->reserve(break_room + plain_room);
    *ind = place(text, frames, depth);
    put_string<true>(text, s, end, prefer_hex);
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
  // Decoded, its own bytes alone readable.
  [[gnu::always_inline]] void coded(const uint8_t *bytes, size_t size, uint64_t depth) {
    text->reserve(break_room + plain_room);
    *ind = place(text, frames, depth);
    put_string(text, {-1, bytes, size, RUN_CODED}, end, prefer_hex);
  }
  [[gnu::always_inline]] void display(const run_string &hint, const run_string &s, uint64_t depth) {
    text->reserve(break_room + 1 + plain_room);
    *ind = place(text, frames, depth);
    text->store('[');
    put_string<true>(text, hint, end, prefer_hex);
    text->put(']');
    text->reserve(plain_room);
    put_string(text, s, end, prefer_hex);
  }
};

// What a run keeps while it writes: its text, the layout's frames with the
// innermost held apart, the indentation, and the writer's choice of hex.
struct run_state {
  run_staged_text text;
  sexp_layout_held frames;
  uint32_t ind;
  int prefer_hex;
};

// The plain elements of one syntax or the other, in the canonical syntax
// (run_take_canonical_plain) or in any (run_take_plain), each loop a
// function of its own, which works on copies of the cursor and the state,
// handed back at its end: so each keeps them in registers, laid out for
// its own loop whatever the other's.
template <bool canonical>
[[gnu::noinline]] bool take_plain(run_cursor *cur, run_state *state, bool next_items) {
  run_cursor c = *cur;
  run_state st = *state;
  plain_layout plain{&st.text, &st.frames, &st.ind, c.window.end, st.prefer_hex};
  const bool more =
      canonical ? run_take_canonical_plain(&c, plain, next_items) : run_take_plain(&c, plain, next_items);
  *cur = c;
  *state = st;
  return more;
}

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
  const int prefer_hex = sexp_output_prefer_hex(output);
  run_state st{run_staged_text(output, &stage), sexp_layout_hold(stack), *indent, prefer_hex};
  run_staged_text &text = st.text;
  sexp_layout_held &frames = st.frames;
  uint32_t &ind = st.ind;
  run_element e{};
  while (take_plain<true>(&cur, &st, next_items) && take_plain<false>(&cur, &st, next_items) &&
         run_next(&cur, &e, advanced)) {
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
      text.reserve(break_room);
      text_layout writer{&text};
      ind = sexp_layout_held_place(&frames, writer, true);
      if (e.string.first >= 0) text.put(';');
      text.put(e.string.span, e.string.span_size, e.string.readable(end));
      if (run_ends_list_next(cur, e)) text.put_newline(ind);
    } else {
      text.reserve(break_room + plain_room);
      ind = place(&text, &frames, cur.depth);
      if (e.kind == RUN_LIST_START) {
        text.store('(');
        sexp_layout_held_push(&frames, ind);
      } else if (e.kind == RUN_DISPLAY) {
        text.store('[');
        text.reserve(plain_room);
        put_string(&text, e.hint, end, prefer_hex);
        text.put(']');
        text.reserve(plain_room);
        put_string(&text, e.string, end, prefer_hex);
      } else {
        put_string(&text, e.string, end, prefer_hex);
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
