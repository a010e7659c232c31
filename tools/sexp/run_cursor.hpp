// SPDX-License-Identifier: MIT
// The element scanner that every run of elements (canonical_run.hpp,
// advanced_run.hpp) reads with: a cursor over the input's window that
// finds one element at a time whole there with one scan, follows the
// lists it opens and closes, and at the end of the run hands the input and
// the parser the one call each that moves them past what the run took.
// A writer asks for the next element (run_next), writes it or stops before
// it, and takes it (run_take); run_commit ends the run. The strings it
// finds are those of run_string.hpp; the elements most text is made of are
// also taken in a loop of their own (run_plain.hpp).
#ifndef TOOLS_RUN_CURSOR_HPP
#define TOOLS_RUN_CURSOR_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sexp/byte_class.hpp"
#include "sexp/input.hpp"
#include "sexp/parse.hpp"
#include "sexp/run_string.hpp"
#include "sexp/token_reader.hpp"

// What a run takes: a list's start or end, a string, a display hint with
// its string, or a comment.
enum run_kind : uint8_t { RUN_LIST_START, RUN_LIST_END, RUN_STRING, RUN_DISPLAY, RUN_COMMENT };

struct run_element {
  run_kind kind;
  uint8_t first;        // its first byte
  const uint8_t *next;  // the byte after it, in the window
  run_string hint;       // RUN_DISPLAY
  run_string string;     // RUN_STRING and RUN_DISPLAY; RUN_COMMENT: its text
};

struct run_cursor {
  sexp_parser *parser;
  sexp_compound_token *token;
  stdio_read_window window;
  bool advanced;          // the advanced syntax is read: white space, tokens, quoted and coded strings too
  uint64_t depth;         // open lists of the item, after the elements taken
  uint32_t level;         // the parser's level after them
  uint32_t last_level;    // a list end at this level is the parser's to check (sexp_parse_checked_close)
  uint8_t c;              // the first byte of the element at the cursor
  const uint8_t *p;       // the rest of it, and everything after it
  const uint8_t *taken;   // the byte after the last element taken, or null
};

// Begins a run at the current character inside an item with `depth` lists
// open (0 between two items). False where none can begin: the current
// character is not a normal one, a region other than the parser's
// transport region is open, or the window is empty. Inside the transport
// region the window is that of its decoded bytes, read in the canonical
// syntax.
[[gnu::always_inline]] inline bool run_cursor_start(run_cursor *cur, sexp_parser *parser,
                                                    sexp_compound_token *token, uint64_t depth) {
  const sexp_input *input = parser->input;
  if (input->ctype != SEXP_NORMAL_CHAR || (input->coding && !sexp_parse_in_region(parser))) return false;
  cur->parser = parser;
  cur->token = token;
  cur->window = sexp_input_window(input);
  cur->advanced = !sexp_parse_in_region(parser) && parser->mode == SEXP_ADVANCED;
  cur->depth = depth;
  cur->level = sexp_parse_level(parser);
  cur->last_level = sexp_parse_checked_close(parser);
  cur->c = input->c;
  cur->p = cur->window.begin;
  cur->taken = nullptr;
  return cur->window.begin < cur->window.end;
}

// Finds the element at the cursor, whole in the window with the byte after
// it, into *e: "(", ")", "n:" and its bytes, "[n:hint]n:string", and where
// the advanced syntax is read bare tokens and quoted strings without
// escapes and "#...#" and "|...|" strings (run_coded_at), each also as a
// hint and its string, and comments (from the ";" up to the line feed
// after it, which stays current), with the white space before the element
// passed over (the writers write their own separators). Grows the token's
// buffer for each string and comment as reading it would. False for every
// other element (an escaped quoted string, a string with a length
// before its quoted or coded text, a region's start, a hint with anything
// between its parts), one not whole in the window, a buffer that cannot
// grow, and where the parser has a check to make (e's kind and next are
// then left as they were): the deepest nesting, or
// the list end that completes a transport region's expression (inside an
// item the level is above 1, so any other list end is matched). Moves
// nothing: the writer takes the element with run_take.
// `advanced` is cur->advanced, passed apart so that a writer may make it a
// constant and have a loop of its own for each syntax.
[[gnu::always_inline]] inline bool run_next(run_cursor *cur, run_element *e, bool advanced) {
  uint8_t c = cur->c;
  const uint8_t *p = cur->p;
  const uint8_t *const begin = cur->window.begin, *const end = cur->window.end;
  const uint8_t *next;
  run_kind kind;
  // White space before the element is passed over with it.
  if (advanced && (sexp_byte_class[c] & BYTE_WHITE)) {
    p = sexp_scan_white(p, end);
    if (p == end) return false;
    c = *p++;
  }
  e->first = c;
  if (c == '(' || c == ')') {
    if (cur->level == sexp_parse_list_limit(c == '(', cur->last_level)) return false;
    kind = c == '(' ? RUN_LIST_START : RUN_LIST_END;
    next = p;
  } else if (c == '[') {
    // A hint and its string with nothing between them.
    const uint8_t *hint_end =
        p < end ? run_any_string_at(*p, p + 1, begin, end, advanced, &cur->token->display, &e->hint) : nullptr;
    if (!hint_end || end - hint_end < 2 || hint_end[0] != ']') return false;
    next = run_any_string_at(hint_end[1], hint_end + 2, begin, end, advanced, &cur->token->string, &e->string);
    kind = RUN_DISPLAY;
  } else if (advanced && c == ';') {
    // Read raw up to the line feed.
    next = static_cast<const uint8_t *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!next || !sexp_string_room(&cur->token->string, static_cast<size_t>(next - p) + 1)) return false;
    e->string = p > begin ? run_string{-1, p - 1, static_cast<size_t>(next - p) + 1, RUN_VERBATIM}
                          : run_string{';', p, static_cast<size_t>(next - p), RUN_VERBATIM};
    kind = RUN_COMMENT;
  } else {
    next = run_any_string_at(c, p, begin, end, advanced, &cur->token->string, &e->string);
    kind = RUN_STRING;
  }
  if (!next || next == end) return false;
  e->kind = kind;
  e->next = next;
  return true;
}

// Whether the first byte after the element e that run_next found, past
// white space, is a list's end in the window.
[[gnu::always_inline]] inline bool run_ends_list_next(const run_cursor &cur, const run_element &e) {
  const uint8_t *const p = sexp_scan_white(e.next, cur.window.end);
  return p < cur.window.end && *p == ')';
}

// Takes the element run_next found last: the lists follow it, and the byte
// after it is at the cursor. False where the run stops after it, at the
// list end that closes the item, unless next_items lets it go on with the
// items after it.
[[gnu::always_inline]] inline bool run_take(run_cursor *cur, const run_element &e, bool next_items) {
  cur->taken = e.next;
  cur->c = *e.next;
  cur->p = e.next + 1;
  if (e.kind == RUN_LIST_START) {
    cur->depth++;
    cur->level++;
  } else if (e.kind == RUN_LIST_END) {
    cur->level--;
    if (--cur->depth == 0 && !next_items) return false;
  }
  return true;
}

// Takes one after another the elements at the cursor that are in the
// canonical syntax, as run_next (for the canonical syntax) and run_take
// would, up to the first that is not, or not whole in the window, for
// which run_next is then asked. False where run_take stops the run. Such
// an element is found the same way whichever syntax is read; a writer
// that copies them through (canonical_run.hpp) takes them here, in a loop
// of its own with the cursor in registers.
[[gnu::noinline]] inline bool run_take_canonical_from(run_cursor *cur, bool next_items) {
  run_cursor c = *cur;
  // The first element, when it begins with the current character, before
  // the window, is run_next's; the others are found in the window itself,
  // each with the byte after it there, by the same tests.
  if (c.p == c.window.begin) {
    run_element e;
    if (!run_next(&c, &e, false)) return true;
    const bool more = run_take(&c, e, next_items);
    *cur = c;
    if (!more) return false;
  }
  const uint8_t *const end = c.window.end;
  const uint8_t *s = c.p - 1;  // the element's first byte
  uint64_t depth = c.depth;
  uint32_t level = c.level;
  bool more = true;
  // "n:" and its bytes at t, with room for them in buffer, as run_next
  // finds them: the byte after them, which the window must hold, or null.
  const auto verbatim_end = [&c, end](const uint8_t *t, orvik_buffer *buffer) -> const uint8_t * {
    run_string string;
    const uint8_t *const next = run_string_at(*t, t + 1, c.window.begin, end, false, buffer, &string);
    return next == end ? nullptr : next;
  };
  for (;;) {
    const uint8_t ch = *s;
    const uint8_t *next = s + 1;
    if (ch == '(') {
      if (!sexp_parse_may_open(level) || next == end) break;
      level++;
      depth++;
    } else if (ch == ')') {
      if (!sexp_parse_may_close(level, c.last_level) || next == end) break;
      level--;
      if (--depth == 0 && !next_items) {
        c.taken = s = next;
        more = false;
        break;
      }
    } else if (ch == '[') {
      // A hint and its string with nothing between them.
      const uint8_t *const hint_end = verbatim_end(next, &c.token->display);
      if (!hint_end || end - hint_end < 2 || *hint_end != ']') break;
      next = verbatim_end(hint_end + 1, &c.token->string);
      if (!next) break;
    } else {
      next = verbatim_end(s, &c.token->string);
      if (!next) break;
    }
    c.taken = s = next;
  }
  c.c = *s;
  c.p = s + 1;
  c.depth = depth;
  c.level = level;
  *cur = c;
  return more;
}
// The writer's cursor is handed over as a copy, whose address is taken
// instead of its own, so that its own stays in registers too; and only
// where canonical text looks likely to follow: at a digit, or a list's
// start or end before a digit, a display hint or another.
[[gnu::always_inline]] inline bool run_take_canonical(run_cursor *cur, bool next_items) {
  const auto list = [](uint8_t c) { return c == '(' || c == ')'; };
  if (!sexp_is_digit(cur->c) &&
      !(list(cur->c) && cur->p < cur->window.end && (sexp_is_digit(*cur->p) || list(*cur->p) || *cur->p == '[')))
    return true;
  run_cursor handed = *cur;
  const bool more = run_take_canonical_from(&handed, next_items);
  *cur = handed;
  return more;
}

// Between two items, after the list end that closed the one before,
// takes the start of the next where it begins with a list that run_next
// finds (after white space only): the run may then go on into it, with
// the lists followed as run_take follows them. False, with nothing taken,
// where the next item begins any other way or not whole in the window.
[[gnu::always_inline]] inline bool run_take_item_start(run_cursor *cur) {
  if (cur->depth != 0 || !cur->taken || !cur->advanced) return false;
  // A cheap look first: most items are lists, and run_next grows buffers
  // for the strings it finds. Once an element is taken, the cursor's
  // current character is in the window.
  const uint8_t *const first = sexp_scan_white(cur->p - 1, cur->window.end);
  run_element e;
  if (first == cur->window.end || *first != '(' || !run_next(cur, &e, true)) return false;
  return run_take(cur, e, false);
}

// Ends the run once its text is written: the input takes every element
// taken, leaving the byte after them current, and the parser's level and
// *depth follow the lists they opened and closed. Nothing when nothing was
// taken.
[[gnu::always_inline]] inline void run_commit(run_cursor *cur, uint64_t *depth) {
  if (!cur->taken) return;
  sexp_input_take_through(cur->parser->input, cur->taken);
  sexp_parse_set_level(cur->parser, cur->level);
  *depth = cur->depth;
}

#endif
