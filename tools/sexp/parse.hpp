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
    if (parser->level == UINT32_MAX) return false;
  } else if (c != ')' || parser->level == 1) {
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
