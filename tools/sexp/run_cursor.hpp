// SPDX-License-Identifier: MIT
// The element scanner that every run of elements (canonical_run.hpp,
// advanced_run.hpp) reads with: a cursor over the input's window that
// finds one element at a time whole there with one scan, follows the
// lists it opens and closes, and at the end of the run hands the input and
// the parser the one call each that moves them past what the run took.
// A writer asks for the next element (run_next), writes it or stops before
// it, and takes it (run_take); run_commit ends the run.
#ifndef TOOLS_RUN_CURSOR_HPP
#define TOOLS_RUN_CURSOR_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sexp/byte_class.hpp"
#include "sexp/input.hpp"
#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "sexp/parse.hpp"

// How a string was written where a run reads it: verbatim, quoted, as a
// bare token, or in base16 or base64 between its delimiters.
enum run_syntax : uint8_t { RUN_VERBATIM, RUN_QUOTED, RUN_TOKEN, RUN_CODED };

// A string's bytes: an optional first byte, held apart because the current
// character is not in the window, then a span, which lies in the window
// or, for a coded string, in the token's buffer that it was decoded into.
struct run_string {
  int first;  // the first byte, or -1
  const uint8_t *span;
  size_t span_size;
  run_syntax syntax;
  size_t size() const { return (first >= 0) + span_size; }
  // The bytes that may be read at span (sexp_copy_short), when the window
  // ends at end: a decoded string's own.
  size_t readable(const uint8_t *end) const {
    return syntax == RUN_CODED ? span_size : static_cast<size_t>(end - span);
  }
};

// The string "#...#" or "|...|" whose opening delimiter is `delimiter` and
// whose text goes on at p, when [p, end) holds it whole: decoded into
// buffer, returns the byte after the closing delimiter, with their number
// in *size. Null when the text does not end there, is invalid (which the
// token reader reports), or could decode to more than the buffer holds:
// the token reader then reads it, growing the buffer as it goes.
[[gnu::noinline]] inline const uint8_t *run_coded_at(uint8_t delimiter, const uint8_t *p, const uint8_t *end,
                                                     orvik_buffer *buffer, size_t *size) {
  const uint8_t *q = static_cast<const uint8_t *>(std::memchr(p, delimiter, static_cast<size_t>(end - p)));
  if (!q) return nullptr;
  const orvik_armor *coding = delimiter == '#' ? &orvik_base16 : &orvik_base64;
  const uint32_t chars = static_cast<uint32_t>(q - p);
  if (coding->decode_length(chars) > buffer->alloc) return nullptr;
  sexp_decode_state state;
  coding->decode_init(&state);
  uint32_t done = static_cast<uint32_t>(buffer->alloc);
  if (!coding->decode_update(&state, &done, buffer->contents, chars, p) || !coding->decode_final(&state))
    return nullptr;
  if (!sexp_string_room(buffer, done)) return nullptr;
  *size = done;
  return q + 1;
}

// The closing quote of a quoted string whose text begins at p, when no
// backslash comes before it in [p, end), or end: 16 bytes are searched at
// once while the window has them.
[[gnu::always_inline]] inline const uint8_t *run_quote_end(const uint8_t *p, const uint8_t *end) {
  for (; end - p >= 16; p += 16)
    if (const unsigned special = sexp_quote_special_mask16(p)) return p + __builtin_ctz(special);
  while (p < end && !(sexp_byte_class[*p] & BYTE_QUOTE_SPECIAL)) p++;
  return p;
}

// The byte after a bare token of up to 32 bytes that begins at t, where 33
// bytes after it may be read, or null; with `masked`, the first 32 are
// tested 16 at once, else one at a time. The masks take fewer branches,
// the byte loop has the shorter chain from one token to the next: which
// is faster depends on how much else the writer does per token.
template <bool masked>
[[gnu::always_inline]] inline const uint8_t *run_short_token_end(const uint8_t *t) {
  if ((sexp_byte_class[*t] & BYTE_NOT_TOKEN) || sexp_is_digit(*t)) return nullptr;
  if constexpr (!masked) {
    const uint8_t *q = t + 1;
    const uint8_t *const most = t + 33;
    while (q < most && !(sexp_byte_class[*q] & BYTE_NOT_TOKEN)) q++;
    return q == most ? nullptr : q;
  }
#ifdef __SSE2__
  {
    // Most tokens end at white space or a list's start or end: the first
    // byte below '*' (or above 0x7f) is where the token's end is taken to
    // be, found with one compare, while the full mask, off that chain,
    // only confirms it.
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
    const unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(c, _mm_set1_epi8('*'))));
    const unsigned guess = __builtin_ctz(low | 0x10000);
    const unsigned stop = (~sexp_token_char_mask16(t) & 0xffff) | 0x10000;
    if (__builtin_expect((stop & ((2u << guess) - 1)) == 1u << guess, 1)) {
      if (guess < 16) return t + guess;
    } else {
      return t + __builtin_ctz(stop);
    }
  }
#else
  if (const uint32_t stop = ~sexp_token_char_mask16(t) & 0xffff) return t + __builtin_ctz(stop);
#endif
  if (const uint32_t stop = ~sexp_token_char_mask16(t + 16) & 0xffff) return t + 16 + __builtin_ctz(stop);
  return (sexp_byte_class[t[32]] & BYTE_NOT_TOKEN) ? t + 32 : nullptr;
}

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
    *s = {-1, body, length, RUN_VERBATIM};
    next = body + length;
  } else if (!advanced) {
    return nullptr;
  } else if (sexp_byte_class[first] & BYTE_NOT_TOKEN) {
    if (first != '"') return nullptr;
    const uint8_t *q = run_quote_end(p, end);
    if (q == end || *q != '"') return nullptr;
    *s = {-1, p, static_cast<size_t>(q - p), RUN_QUOTED};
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
      *s = {-1, p - 1, static_cast<size_t>(q - p) + 1, RUN_TOKEN};
    else
      *s = {first, p, static_cast<size_t>(q - p), RUN_TOKEN};
    next = q;
  }
  return sexp_string_room(buffer, s->size()) ? next : nullptr;
}

// run_string_at, and where the advanced syntax is read also a coded string
// (run_coded_at), decoded into buffer.
[[gnu::always_inline]] inline const uint8_t *run_any_string_at(uint8_t first, const uint8_t *p,
                                                               const uint8_t *window, const uint8_t *end,
                                                               bool advanced, orvik_buffer *buffer, run_string *s) {
  const uint8_t *next = run_string_at(first, p, window, end, advanced, buffer, s);
  if (!next && advanced && (first == '#' || first == '|')) {
    size_t size = 0;
    next = run_coded_at(first, p, end, buffer, &size);
    *s = {-1, buffer->contents, size, RUN_CODED};
  }
  return next;
}

// What a run takes: white space (where the advanced syntax is read), a
// list's start or end, a string, or a display hint with its string.
enum run_kind : uint8_t { RUN_WHITE, RUN_LIST_START, RUN_LIST_END, RUN_STRING, RUN_DISPLAY };

struct run_element {
  run_kind kind;
  uint8_t first;        // its first byte
  const uint8_t *next;  // the byte after it, in the window
  run_string hint;       // RUN_DISPLAY
  run_string string;     // RUN_STRING and RUN_DISPLAY
};

struct run_cursor {
  sexp_parser *parser;
  sexp_compound_token *token;
  stdio_read_window window;
  bool advanced;          // the advanced syntax is read: white space, tokens, quoted and coded strings too
  uint64_t depth;         // open lists of the item, after the elements taken
  uint32_t level;         // the parser's level after them
  uint32_t last_level;    // a list end at this level is the parser's to check: one past the transport region's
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
  if (input->ctype != SEXP_NORMAL_CHAR || (input->coding && !parser->transport)) return false;
  cur->parser = parser;
  cur->token = token;
  cur->window = sexp_input_window(input);
  cur->advanced = !parser->transport && parser->mode == SEXP_ADVANCED;
  cur->depth = depth;
  cur->level = parser->level;
  cur->last_level = parser->transport + 1;
  cur->c = input->c;
  cur->p = cur->window.begin;
  cur->taken = nullptr;
  return cur->window.begin < cur->window.end;
}

// Finds the element at the cursor, whole in the window with the byte after
// it, into *e: "(", ")", "n:" and its bytes, "[n:hint]n:string", and where
// the advanced syntax is read bare tokens and quoted strings without
// escapes and "#...#" and "|...|" strings (run_coded_at), each also as a
// hint and its string, with the white space before the element passed
// over (the writers write their own separators). Grows the token's
// buffer for each string as reading it would. False for every other
// element (a comment, an escaped quoted string, a string with a length
// before its quoted or coded text, a region's start, a hint with anything
// between its parts), one not whole in the window, a buffer that cannot
// grow, and where the parser has a check to make: the deepest nesting, or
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
  // White space before the element is passed over with it.
  if (advanced && (sexp_byte_class[c] & BYTE_WHITE)) {
    while (p < end && (sexp_byte_class[*p] & BYTE_WHITE)) p++;
    if (p == end) return false;
    c = *p++;
  }
  e->first = c;
  if (c == '(' || c == ')') {
    if (cur->level == (c == '(' ? UINT32_MAX : cur->last_level)) return false;
    e->kind = c == '(' ? RUN_LIST_START : RUN_LIST_END;
    next = p;
  } else if (c == '[') {
    // A hint and its string with nothing between them.
    const uint8_t *hint_end =
        p < end ? run_any_string_at(*p, p + 1, begin, end, advanced, &cur->token->display, &e->hint) : nullptr;
    if (!hint_end || end - hint_end < 2 || hint_end[0] != ']') return false;
    next = run_any_string_at(hint_end[1], hint_end + 2, begin, end, advanced, &cur->token->string, &e->string);
    e->kind = RUN_DISPLAY;
  } else {
    next = run_any_string_at(c, p, begin, end, advanced, &cur->token->string, &e->string);
    e->kind = RUN_STRING;
  }
  if (!next || next == end) return false;
  e->next = next;
  return true;
}

// Takes the element run_next found last: the lists follow it, and the byte
// after it is at the cursor. False where the run stops after it, at the
// list end that closes the item, unless next_items lets it go on with the
// items after it.
[[gnu::always_inline]] inline bool run_take(run_cursor *cur, const run_element &e, bool next_items) {
  cur->taken = e.next;
  if (e.kind == RUN_LIST_START) {
    cur->depth++;
    cur->level++;
  } else if (e.kind == RUN_LIST_END) {
    cur->level--;
    if (--cur->depth == 0 && !next_items) return false;
  }
  cur->c = *e.next;
  cur->p = e.next + 1;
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
  // "n:" and its bytes at t, with room for them in buffer: the byte after
  // them, or null.
  const auto verbatim_end = [end](const uint8_t *t, orvik_buffer *buffer) -> const uint8_t * {
    uint32_t size;
    const uint8_t *const body = sexp_is_digit(*t) ? sexp_scan_verbatim(*t, t + 1, end, &size) : nullptr;
    if (!body || end - body == size || !sexp_string_room(buffer, size)) return nullptr;
    return body + size;
  };
  for (;;) {
    const uint8_t ch = *s;
    const uint8_t *next = s + 1;
    if (ch == '(') {
      if (level == UINT32_MAX || next == end) break;
      level++;
      depth++;
    } else if (ch == ')') {
      if (level == c.last_level || next == end) break;
      level--;
      if (--depth == 0 && !next_items) {
        c.taken = next;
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

// Takes one after another, where the advanced syntax is read, the plain
// elements at the cursor, the ones most text is made of: a list's start or
// end and a bare token, and for a writer that takes them also a verbatim
// string and a quoted string without escapes, with the white space before
// each passed over. Each is handed to the writer as it is taken, with the
// results of run_next and run_take on it, and the number of lists open
// before it: w.list_start(depth), w.list_end(), w.token(bytes, size,
// depth) (of up to 32 bytes, with 16 more readable after them), and where
// the writer has them w.verbatim(text, bytes, size, depth) ("n:" and its
// bytes from text, the bytes at bytes), w.quoted(bytes, size, depth)
// (the text between the quotes) and w.display(hint, string, depth) (a
// display hint and its string, each verbatim, quoted or a bare token, as
// run_next finds them); w.start() comes before them and w.finish()
// after. A writer with Writer::masked_tokens true has its tokens found
// with masks (run_short_token_end). It is one loop of its own, which holds
// the cursor in registers and tests the window's end only inside the
// strings that may be long: it takes only elements that begin 64 bytes or
// more before that end (so that 48 bytes or more may be read at the bytes
// of a string, or of a hint), and stops there, at the first element of
// any other kind or with a check to make, which is then run_next's, and
// at once at the current character, before the window. False where
// run_take would have stopped the run.
template <class Writer>
[[gnu::always_inline]] inline bool run_take_plain(run_cursor *cur, Writer &w, bool next_items) {
  const uint8_t *const end = cur->window.end;
  if (!cur->advanced || cur->p == cur->window.begin || end - cur->p < 64) return true;
  const uint8_t *const limit = end - 64;
  orvik_buffer *const string = &cur->token->string;
  const uint8_t *s = cur->p - 1;  // the element's first byte
  const uint8_t *taken = cur->taken;
  uint64_t depth = cur->depth;
  uint32_t level = cur->level;
  bool more = true;
  w.start();
  while (s < limit) {
    const uint8_t c = *s;
    const uint8_t bits = sexp_byte_class[c];
    if (bits & BYTE_WHITE) {
      s++;
    } else if (c == '(') {
      if (level == UINT32_MAX) break;
      level++;
      w.list_start(depth++);
      taken = ++s;
    } else if (c == ')') {
      if (level == cur->last_level) break;
      level--;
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
          const uint8_t *const next = run_string_at(hint_end[1], hint_end + 2, window, end, true, string, &text);
          if (!next || next == end) break;
          w.display(hint, text, depth);
          taken = s = next;
        } else {
          break;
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
  cur->depth = depth;
  cur->level = level;
  return more;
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
