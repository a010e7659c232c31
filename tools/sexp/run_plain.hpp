// SPDX-License-Identifier: MIT
// The elements most text is made of, taken by the run cursor
// (run_cursor.hpp) one after another in a loop of their own, each handed
// straight to the writer.
#ifndef TOOLS_RUN_PLAIN_HPP
#define TOOLS_RUN_PLAIN_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sexp/byte_class.hpp"
#include "sexp/input.hpp"
#include "sexp/parse.hpp"
#include "sexp/run_cursor.hpp"
#include "sexp/run_string.hpp"
#include "sexp/token_reader.hpp"

// Takes one after another, where the advanced syntax is read, the plain
// elements at the cursor, the ones most text is made of: a list's start or
// end and a bare token, and for a writer that takes them also a verbatim
// string, a quoted string without escapes, a display hint and a comment,
// with the white space before each passed over. Each is handed to the
// writer as it is taken, with the results of run_next and run_take on it,
// and the number of lists open before it: w.list_start(depth), w.list_end(),
// w.token(bytes, size, depth) (of up to 32 bytes, with 16 more readable
// after them), and where the writer has them w.verbatim(text, bytes, size,
// depth) ("n:" and its bytes from text, the bytes at bytes),
// w.quoted(bytes, size, depth) (the text between the quotes),
// w.display(hint, string, depth) (a display hint and its string, each
// verbatim, quoted or a bare token, as run_next finds them) and
// w.comment(text, size) (a comment as run_next finds it) and w.coded(bytes,
// size, depth) (a "#...#" or "|...|" string decoded into the token's
// buffer, also as a display hint's string); w.start() comes
// before them and w.finish() after. A
// writer with Writer::masked_tokens true has its tokens found with masks
// (run_short_token_end). It is one loop of its own, which holds the cursor
// in registers and tests the window's end only inside the strings that
// may be long: it takes only elements that begin 64 bytes or more before
// that end (so that 48 bytes or more may be read at the bytes of a string,
// or of a hint), and stops there, at the first element of any other kind
// or with a check to make, which is then run_next's, and at once at the
// current character, before the window. False where run_take would have
// stopped the run.
// The string after a display hint in run_take_plain: with `coded`, also a
// "#...#" or "|...|" string (run_any_string_at).
template <bool coded>
[[gnu::always_inline]] inline const uint8_t *run_display_string_at(uint8_t first, const uint8_t *p,
                                                                   const uint8_t *window, const uint8_t *end,
                                                                   orvik_buffer *buffer, run_string *s) {
  if constexpr (coded)
    return run_any_string_at(first, p, window, end, true, buffer, s);
  else
    return run_string_at(first, p, window, end, true, buffer, s);
}

template <class Writer>
[[gnu::always_inline]] inline bool run_take_plain(run_cursor *cur, Writer &w, bool next_items) {
  constexpr bool coded = requires(Writer &x, const uint8_t *b) { x.coded(b, size_t{0}, uint64_t{0}); };
  const uint8_t *const end = cur->window.end;
  if (!cur->advanced || cur->p == cur->window.begin || end - cur->p < 64) return true;
  const uint8_t *const limit = end - 64;
  orvik_buffer *const string = &cur->token->string;
  const uint8_t *s = cur->p - 1;  // the element's first byte
  const uint8_t *taken = cur->taken;
  uint64_t depth = cur->depth;
  // The parser's level moves with the depth, so only the depth is kept:
  // the level's two limits are the depths they are reached at (an
  // unreachable one where the level can't fall that far).
  const uint64_t deepest = sexp_parse_deepest_depth(cur->level, depth);
  const uint64_t last_depth = sexp_parse_checked_depth(cur->level, cur->last_level, depth);
  bool more = true;
  w.start();
  while (s < limit) {
    const uint8_t c = *s;
    const uint8_t bits = sexp_byte_class[c];
    if (bits & BYTE_WHITE) {
      s++;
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
    } else if (const uint8_t *const q = run_short_token_end<requires { requires Writer::masked_tokens; }>(s)) {
      const size_t size = static_cast<size_t>(q - s);
      if (!sexp_string_room(string, size)) break;
      w.token(s, size, depth);
      taken = s = q;
    } else if constexpr (requires { w.verbatim(s, s, size_t{0}, depth); }) {
      if (sexp_is_digit(c)) {
        // "n:" and its bytes, with the byte after them in the window; a
        // length of one or two digits, the commonest, is read here.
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
      } else if (c == '"') {
        if constexpr (requires { w.quoted(s, size_t{0}, depth); }) {
          // Without escapes, the byte after the closing quote in the window.
          const uint8_t *const q = run_quote_end(s + 1, end);
          if (end - q < 2 || *q != '"') break;
          const size_t size = static_cast<size_t>(q - s - 1);
          if (!sexp_string_room(string, size)) break;
          w.quoted(s + 1, size, depth);
          taken = s = q + 1;
        } else {
          break;
        }
      } else if (c == '[') {
        if constexpr (requires { w.display(run_string{}, run_string{}, depth); }) {
          // A hint and its string with nothing between them, the byte
          // after them in the window, as run_next finds them; coded ones
          // are left to it.
          const uint8_t *const window = cur->window.begin;
          run_string hint, text;
          const uint8_t *const hint_end = run_string_at(s[1], s + 2, window, end, true, &cur->token->display, &hint);
          if (!hint_end || end - hint_end < 2 || hint_end[0] != ']') break;
          const uint8_t *const next =
              run_display_string_at<coded>(hint_end[1], hint_end + 2, window, end, string, &text);
          if (!next || next == end) break;
          w.display(hint, text, depth);
          taken = s = next;
        } else {
          break;
        }
      } else if (c == ';') {
        if constexpr (requires { w.comment(s, size_t{0}); }) {
          // Read raw up to the line feed, which the window must hold and
          // which stays current.
          const auto *const nl = static_cast<const uint8_t *>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
          if (!nl || !sexp_string_room(string, static_cast<size_t>(nl - s))) break;
          w.comment(s, static_cast<size_t>(nl - s));
          taken = s = nl;
        } else {
          break;
        }
      } else if (coded && (c == '#' || c == '|')) {
        if constexpr (coded) {
          // Decoded into the token's buffer, as run_next decodes it, the
          // byte after it in the window.
          size_t size = 0;
          const uint8_t *const next = run_coded_at(c, s + 1, end, string, &size);
          if (!next || next == end) break;
          w.coded(string->contents, size, depth);
          taken = s = next;
        }
      } else {
        break;
      }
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
