// SPDX-License-Identifier: MIT
// The elements of the canonical syntax, taken by the run cursor
// (run_cursor.hpp) one after another in a loop of their own, each handed
// straight to a writer that lays them out (advanced_run.hpp): where the
// input is canonical text, every element is one of them, and a loop that
// tests for them first tests nothing else.
#ifndef TOOLS_RUN_CANONICAL_PLAIN_HPP
#define TOOLS_RUN_CANONICAL_PLAIN_HPP

#include <cstddef>
#include <cstdint>

#include "sexp/byte_class.hpp"
#include "sexp/parse.hpp"
#include "sexp/run_cursor.hpp"
#include "sexp/run_string.hpp"
#include "sexp/token_reader.hpp"

// Takes one after another, where the advanced syntax is read, the elements
// at the cursor that are written in the canonical syntax: a list's start
// or end, "n:" and its bytes, and "[n:hint]n:string", handed to the writer
// as run_take_plain (run_plain.hpp) hands them, w.list_start(depth),
// w.list_end(), w.verbatim(text, bytes, size, depth) and w.display(hint,
// string, depth), between w.start() and w.finish(), with the same limits:
// it takes only elements that begin 64 bytes or more before the window's
// end, and stops there, at the first element of any other kind (white
// space among them) or with a check to make, and at once at the current
// character, before the window. False where run_take would have stopped
// the run.
template <class Writer>
[[gnu::always_inline]] inline bool run_take_canonical_plain(run_cursor *cur, Writer &w, bool next_items) {
  const uint8_t *const end = cur->window.end;
  if (!cur->advanced || cur->p == cur->window.begin || end - cur->p < 64) return true;
  const uint8_t *const limit = end - 64;
  orvik_buffer *const string = &cur->token->string;
  const uint8_t *s = cur->p - 1;  // the element's first byte
  const uint8_t *taken = cur->taken;
  uint64_t depth = cur->depth;
  // The level's two limits as the depths they are reached at, as in
  // run_take_plain.
  const uint64_t deepest = sexp_parse_deepest_depth(cur->level, depth);
  const uint64_t last_depth = sexp_parse_checked_depth(cur->level, cur->last_level, depth);
  bool more = true;
  w.start();
  while (s < limit) {
    const uint8_t c = *s;
    if (sexp_is_digit(c)) {
      // A length of one or two digits, the commonest, is read here.
      uint32_t size;
      const uint8_t *body;
      if (s[1] == ':') {
        size = c - '0';
        body = s + 2;
      } else if (sexp_is_digit(s[1]) && s[2] == ':' && c != '0') {
        size = (c - '0') * 10 + (s[1] - '0');
        body = s + 3;
      } else {
        body = sexp_scan_verbatim(c, s + 1, end, &size);
        if (!body) break;
      }
      if (static_cast<size_t>(end - body) <= size || !sexp_string_room(string, size)) break;
      w.verbatim(s, body, size, depth);
      taken = s = body + size;
    } else if (c == '(') {
      if (depth == deepest) break;
      w.list_start(depth++);
      taken = ++s;
    } else if (c == ')') {
      if (depth == last_depth) break;
      w.list_end();
      taken = ++s;
      if (--depth == 0 && !next_items) {
        more = false;
        break;
      }
    } else if (c == '[' && sexp_is_digit(s[1])) {
      // A hint and its string with nothing between them, the byte after
      // them in the window, as run_next finds them.
      const uint8_t *const window = cur->window.begin;
      run_string hint, text;
      const uint8_t *const hint_end = run_string_at(s[1], s + 2, window, end, true, &cur->token->display, &hint);
      if (!hint_end || end - hint_end < 2 || hint_end[0] != ']' || !sexp_is_digit(hint_end[1])) break;
      const uint8_t *const next = run_string_at(hint_end[1], hint_end + 2, window, end, true, string, &text);
      if (!next || next == end) break;
      w.display(hint, text, depth);
      taken = s = next;
    } else {
      break;
    }
  }
  w.finish();
  cur->c = *s;
  cur->p = s + 1;
  cur->taken = taken;
  cur->level = static_cast<uint32_t>(cur->level + (depth - cur->depth));
  cur->depth = depth;
  return more;
}

#endif
