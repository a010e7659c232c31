// SPDX-License-Identifier: MIT
// Canonical runs; contract in canonical_run.hpp.
#include "sexp/canonical_run.hpp"

#include <cstring>

#include "sexp/byte_class.hpp"
#include "sexp/input.hpp"
#include "sexp/run_cursor.hpp"
#include "sexp/run_text.hpp"

namespace {

// The verbatim form of a string: its length, a colon and its bytes, with
// a string of up to 32 bytes formatted straight into the stage.
[[gnu::always_inline]] inline void put_verbatim(run_text *text, const run_string &s, const uint8_t *end) {
  const size_t readable = s.readable(end);
  uint8_t *p = text->room(11 + 1 + 32);
  p = sexp_format_length(static_cast<uint32_t>(s.size()), p);
  *p++ = ':';
  if (s.first >= 0) *p++ = static_cast<uint8_t>(s.first);
  if (s.span_size <= 32) {
    sexp_copy_short(p, text->room_after(p), s.span, readable, s.span_size);
    text->commit(p + s.span_size);
    return;
  }
  text->commit(p);
  text->put(s.span, s.span_size, readable);
}

}  // namespace

namespace {

// The run in one syntax read, a constant here, so that each syntax gets a
// loop of its own; `more` is false where the run has already ended in the
// elements that run_take_canonical took.
template <bool advanced>
[[gnu::always_inline]] inline void copy_run(run_cursor &cur, sexp_output *output, uint64_t *depth, bool next_items,
                                            bool more) {
  const stdio_read_window w = cur.window;
  run_text text(output);
  // Elements in the canonical syntax are their own canonical text: they
  // are copied from the window as one span, which begins at `copied` (or
  // with the current character, before the window, while copied is null)
  // and is written out only where an element must be converted.
  const uint8_t *copied = nullptr;
  auto write_copied = [&](const uint8_t *upto) __attribute__((always_inline)) {
    if (!copied) {
      text.put(cur.parser->input->c);
      copied = w.begin;
    }
    text.put(copied, upto - copied, w.end - copied);
  };
  // Ends the span copied so far before an element that must be converted
  // (none before the first, which begins with the current character). The
  // span is often empty, between two converted elements: writing it anyway
  // costs less than the branch, which the kinds of the elements decide.
  auto convert = [&](const run_element &e) __attribute__((always_inline)) {
    if (e.begin) write_copied(e.begin);
    copied = e.next;
  };
  while (more) {
    run_element e;
    if (!run_next(&cur, &e, advanced)) break;
    switch (e.kind) {
      case RUN_WHITE:
        convert(e);
        break;
      case RUN_STRING:
        if (e.string.syntax != RUN_VERBATIM) {
          convert(e);
          put_verbatim(&text, e.string, w.end);
        }
        break;
      case RUN_DISPLAY:
        if (e.hint.syntax != RUN_VERBATIM || e.string.syntax != RUN_VERBATIM) {
          convert(e);
          text.put('[');
          put_verbatim(&text, e.hint, w.end);
          text.put(']');
          put_verbatim(&text, e.string, w.end);
        }
        break;
      case RUN_LIST_START:
      case RUN_LIST_END:
        break;
    }
    if (!run_take(&cur, e, next_items)) break;
  }
  if (!cur.taken) return;
  if (!copied || cur.taken > copied) write_copied(cur.taken);
  text.flush();
  run_commit(&cur, depth);
}

}  // namespace

void sexp_copy_canonical_run(sexp_parser *parser, sexp_compound_token *token, sexp_output *output,
                             uint64_t *depth, bool next_items) {
  run_cursor cur;
  if (!run_cursor_start(&cur, parser, token, *depth)) return;
  // Where the advanced syntax is read, the elements in the canonical
  // syntax at the start, which in canonical input go on to the run's end,
  // are taken by the cursor in a loop of its own.
  if (cur.advanced)
    copy_run<true>(cur, output, depth, next_items, run_take_canonical(&cur, next_items));
  else
    copy_run<false>(cur, output, depth, next_items, true);
}
