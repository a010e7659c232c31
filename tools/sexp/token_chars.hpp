// SPDX-License-Identifier: MIT
// The characters allowed in a bare token of the advanced syntax, which the
// token reader uses to find where a token ends and the string writer to
// decide whether a string can be written as one.
#ifndef TOOLS_SEXP_TOKEN_CHARS_HPP
#define TOOLS_SEXP_TOKEN_CHARS_HPP

#include <array>
#include <cstdint>

// 1 for the 70 characters allowed in a bare token, indexed by codes 0 to 127.
inline constexpr std::array<uint8_t, 128> sexp_token_chars = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 128; c++)
    t[c] = c == '*' || c == '+' || (c >= '-' && c <= ':') || c == '=' || (c >= 'A' && c <= 'Z') ||
           c == '_' || (c >= 'a' && c <= 'z');
  return t;
}();

static_assert([] {
  int n = 0;
  for (uint8_t v : sexp_token_chars) n += v;
  return n;
}() == 70);

// True when c is below 128 and marked in sexp_token_chars.
inline bool sexp_is_token_char(uint8_t c) { return c < 128 && sexp_token_chars[c]; }

#endif
