// SPDX-License-Identifier: MIT
// The S-expression parser; contracts in parse.hpp.
#include "sexp/parse.hpp"

#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "sexp/messages.hpp"

namespace {

// Reads one token into `string` and requires it to be of kind `kind`.
void sexp_check_token(sexp_parser *parser, sexp_token kind, orvik_buffer *string) {
  sexp_get_token(parser->input, sexp_parse_mode(parser), string);
  if (parser->input->token != kind) sexp_input_fail(parser->input, "Syntax error.\n");
}

// One level deeper, for a "(" or a "{". The counter is the parser's only
// memory of nesting, so it must not wrap.
void enter_level(sexp_parser *parser) {
  if (!sexp_parse_may_open(parser->level)) sexp_input_fail(parser->input, "Nesting too deep.\n");
  parser->level++;
}

// The rest of a display hint after its "[": the hint, the "]" and the
// string it applies to. Out of line, like the end of a region below, so
// that the common tokens pass through sexp_parse without the stack frame
// these calls need.
[[gnu::noinline]] void parse_display(sexp_parser *parser, sexp_compound_token *token) {
  sexp_check_token(parser, SEXP_STRING, &token->display);
  sexp_check_token(parser, SEXP_DISPLAY_END, &token->display);
  sexp_check_token(parser, SEXP_STRING, &token->string);
  token->type = SEXP_DISPLAY;
}

// An element just completed at the region's level is its whole
// expression: the region must end here. The end token leaves the string
// buffer as it is.
[[gnu::noinline]] void parse_region_end(sexp_parser *parser, sexp_compound_token *token) {
  sexp_check_token(parser, SEXP_CODING_END, &token->string);
  assert(parser->transport != 0 && parser->transport == parser->level);
  parser->level--;
  parser->transport = 0;
}

// A region is not an element: the parser reads on into its decoded
// content. Out of line, so that sexp_parse itself needs no loop.
[[gnu::noinline]] void parse_region(sexp_parser *parser, sexp_compound_token *token) {
  enter_level(parser);
  parser->transport = parser->level;
  sexp_parse(parser, token);
}

}  // namespace

void sexp_compound_token_init(sexp_compound_token *token) {
  token->type = SEXP_STRING;
  orvik_buffer_init(&token->display);
  orvik_buffer_init_realloc(&token->string, nullptr, orvik_realloc_huge);
}

void sexp_compound_token_clear(sexp_compound_token *token) {
  orvik_buffer_clear(&token->display);
  orvik_buffer_clear(&token->string);
}

void sexp_parse_init(sexp_parser *parser, sexp_input *input, sexp_mode mode) {
  parser->input = input;
  parser->mode = mode;
  parser->level = 1;
  parser->transport = 0;
}

bool sexp_parse_next_region(sexp_parser *parser) {
  // An item's region is at the top level; white space between items is
  // the advanced syntax's.
  if (parser->mode != SEXP_ADVANCED || parser->transport != 2 || parser->level != 3) return false;
  if (!sexp_input_next_region(parser->input)) return false;
  // The list's end, the region's end and the next region's start.
  parser->level = parser->transport;
  return true;
}

void sexp_parse(sexp_parser *parser, sexp_compound_token *token) {
  sexp_get_token(parser->input, sexp_parse_mode(parser), &token->string);

  switch (parser->input->token) {
    case SEXP_LIST_END:
      // At the region's own level no list of the region is open.
      if (parser->level == parser->transport)
        sexp_input_fail(parser->input, "Unmatched end of list in transport encoded data.\n");
      if (--parser->level == 0) sexp_input_fail(parser->input, msg_unmatched_end_of_list);
      token->type = SEXP_LIST_END;
      break;

    case SEXP_EOF:
      // Inside a region end of input never gets here: the character
      // layer stops the run first.
      if (parser->level > 1) sexp_input_fail(parser->input, msg_unexpected_eof);
      token->type = SEXP_EOF;
      return;

    case SEXP_LIST_START:
      enter_level(parser);
      token->type = SEXP_LIST_START;
      return;

    case SEXP_DISPLAY_START:
      parse_display(parser, token);
      break;

    case SEXP_STRING:
      token->type = SEXP_STRING;
      break;

    case SEXP_COMMENT:
      token->type = SEXP_COMMENT;
      return;

    case SEXP_TRANSPORT_START:
      parse_region(parser, token);
      return;

    case SEXP_CODING_END:
      sexp_input_fail(parser->input, "Unexpected end of transport encoding.\n");

    case SEXP_DISPLAY_END:
      sexp_input_fail(parser->input, "Unmatched end of display hint.\n");

    case SEXP_DISPLAY:
      // The reader never produces this kind.
      assert(!"sexp_get_token returned SEXP_DISPLAY");
      std::abort();
  }

  if (parser->level == parser->transport) parse_region_end(parser, token);
}
