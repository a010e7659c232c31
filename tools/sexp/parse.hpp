// SPDX-License-Identifier: MIT
// The S-expression parser: delivers one element at a time, tracking list
// nesting, folding display hints into their string and hiding transport
// regions from its caller.
#ifndef TOOLS_PARSE_HPP
#define TOOLS_PARSE_HPP

#include <cassert>
#include <cstdint>

#include "orvik/buffer.hpp"
#include "sexp/enums.hpp"
#include "sexp/input.hpp"
#include "sexp/token_reader.hpp"

struct sexp_compound_token {
  sexp_token type;
  orvik_buffer display;
  orvik_buffer string;
};

struct sexp_parser {
  sexp_input *input;
  sexp_mode mode;
  uint32_t level;      // 1 at top level, plus open lists and an open region
  uint32_t transport;  // 0, or the level of the open region's expression
};

// The level rules, for sexp_parse and for the runs that take lists
// without it (run_cursor.hpp), which ask them here rather than derive them
// from the fields; inline, so that the runs' loops compile as if written
// there. A list may open at any level but the
// deepest, as the counter must not wrap. A list's end is the parser's own
// to check at one level only, one above the open region's (or at the top
// level, 1, where no region is open): there it completes the region's
// expression, which the region's end must follow, or it is unmatched.
// Inside an item the level is above that one, so any other list end is
// matched.
[[gnu::always_inline]] inline bool sexp_parse_may_open(uint32_t level) { return level != UINT32_MAX; }
[[gnu::always_inline]] inline uint32_t sexp_parse_checked_close(const sexp_parser *parser) {
  return parser->transport + 1;
}
// Whether a list's end may close at `level`, where sexp_parse_checked_close
// gave `checked`.
[[gnu::always_inline]] inline bool sexp_parse_may_close(uint32_t level, uint32_t checked) { return level != checked; }
// Both in one: the level at which a list's start (`start`) or its end may
// not be taken, which a run compares its level with.
[[gnu::always_inline]] inline uint32_t sexp_parse_list_limit(bool start, uint32_t checked) {
  return start ? UINT32_MAX : checked;
}
// The same two limits counted in the lists a run has open, where it has
// `depth` open at `level`: the depth at which no list may open, and the one
// at which no list end may close (an unreachable one where the level
// cannot fall that far).
[[gnu::always_inline]] inline uint64_t sexp_parse_deepest_depth(uint32_t level, uint64_t depth) {
  return depth + (UINT32_MAX - level);
}
[[gnu::always_inline]] inline uint64_t sexp_parse_checked_depth(uint32_t level, uint32_t checked, uint64_t depth) {
  return depth + uint64_t{checked} - level;
}
// The syntax the next token is read in: transport data is always
// canonical, whatever the parser's own mode.
[[gnu::always_inline]] inline sexp_mode sexp_parse_mode(const sexp_parser *parser) {
  return parser->transport ? SEXP_CANONICAL : parser->mode;
}
// Whether a transport region is open: its decoded bytes are then the
// input's window (sexp_input_window).
[[gnu::always_inline]] inline bool sexp_parse_in_region(const sexp_parser *parser) { return parser->transport != 0; }
// The level at the start of a run, which the run follows and hands back
// with sexp_parse_set_level at its end.
[[gnu::always_inline]] inline uint32_t sexp_parse_level(const sexp_parser *parser) { return parser->level; }

void sexp_compound_token_init(sexp_compound_token *token);
void sexp_compound_token_clear(sexp_compound_token *token);
void sexp_parse_init(sexp_parser *parser, sexp_input *input, sexp_mode mode);
// Reads tokens until one element is complete and describes it in token:
// SEXP_STRING, SEXP_DISPLAY, SEXP_COMMENT, SEXP_LIST_START, SEXP_LIST_END
// or SEXP_EOF.
void sexp_parse(sexp_parser *parser, sexp_compound_token *token);

// After a run of elements taken from the input's window without
// sexp_parse (run_cursor.hpp): the level that the lists it opened and
// closed leave, which stays above the open region's.
inline void sexp_parse_set_level(sexp_parser *parser, uint32_t level) {
  assert(level >= 1 && level > parser->transport);
  parser->level = level;
}

// At the list's end that closes an item's transport region's expression,
// the current character, where the input takes it with the region's end
// and the next item's region start (sexp_input_next_region): the level is
// then the new region's, and the list's start that begins its expression
// is current, as after sexp_parse has read the region's start. False,
// having read nothing, where the list's end is any other or the input
// cannot take them so.
bool sexp_parse_next_region(sexp_parser *parser);

// sexp_parse for the commonest elements outside a transport region: a list
// start or end, or a verbatim string, that the input's window holds whole
// with the byte after it, read exactly as sexp_parse reads them but in
// line. False, having read nothing, for every other element and wherever
// the parser has a check to make (the deepest nesting, an unmatched end).
inline bool sexp_parse_buffered(sexp_parser *parser, sexp_compound_token *token) {
  sexp_input *input = parser->input;
  if (parser->transport || input->ctype != SEXP_NORMAL_CHAR) return false;
  const uint8_t c = input->c;
  if (sexp_is_digit(c)) {
    if (!sexp_get_verbatim_buffered(input, &token->string)) return false;
    token->type = SEXP_STRING;
    return true;
  }
  if (c == '(') {
    if (!sexp_parse_may_open(parser->level)) return false;
  } else if (c != ')' || !sexp_parse_may_close(parser->level, sexp_parse_checked_close(parser))) {
    return false;
  }
  const stdio_read_window w = sexp_input_window(input);
  if (w.begin == w.end) return false;
  sexp_input_take_through(input, w.begin);
  if (c == '(') {
    parser->level++;
    token->type = SEXP_LIST_START;
  } else {
    parser->level--;
    token->type = SEXP_LIST_END;
  }
  return true;
}

#endif
