// SPDX-License-Identifier: MIT
// The enumerations the S-expression modules share: the three syntaxes, and
// the kinds of token the token reader delivers. Their values are fixed.
#ifndef TOOLS_SEXP_ENUMS_HPP
#define TOOLS_SEXP_ENUMS_HPP

enum sexp_mode {
  SEXP_CANONICAL = 0,
  SEXP_ADVANCED = 1,
  SEXP_TRANSPORT = 2,
};

enum sexp_token {
  SEXP_STRING = 0,
  SEXP_DISPLAY = 1,
  SEXP_COMMENT = 2,
  SEXP_LIST_START = 3,
  SEXP_LIST_END = 4,
  SEXP_EOF = 5,
  SEXP_DISPLAY_START = 6,
  SEXP_DISPLAY_END = 7,
  SEXP_TRANSPORT_START = 8,
  SEXP_CODING_END = 9,
};

static_assert(SEXP_CANONICAL == 0 && SEXP_ADVANCED == 1 && SEXP_TRANSPORT == 2);
static_assert(SEXP_STRING == 0 && SEXP_DISPLAY == 1 && SEXP_COMMENT == 2 && SEXP_LIST_START == 3 &&
              SEXP_LIST_END == 4 && SEXP_EOF == 5 && SEXP_DISPLAY_START == 6 &&
              SEXP_DISPLAY_END == 7 && SEXP_TRANSPORT_START == 8 && SEXP_CODING_END == 9);

#endif
