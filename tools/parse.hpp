// The S-expression parser: delivers one element at a time, tracking list
// nesting, folding display hints into their string and hiding transport
// regions from its caller.
#ifndef TOOLS_PARSE_HPP
#define TOOLS_PARSE_HPP

#include <cstdint>

#include "input.hpp"
#include "misc.hpp"
#include "orvik/buffer.hpp"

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

#endif
