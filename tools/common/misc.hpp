// SPDX-License-Identifier: MIT
// Support shared by the tools: diagnostics, checked allocation, the table of
// characters allowed in a bare S-expression token, and the enumerations the
// S-expression modules share. The tools' version text, ORVIK_VERSION, comes
// with it from the generated version.hpp.
#ifndef TOOLS_MISC_HPP
#define TOOLS_MISC_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "version.hpp"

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

// Diagnostics that checks in more than one module print, so that each text
// stands once in the source.
inline constexpr char msg_unexpected_eof[] = "Unexpected end of file.\n";
inline constexpr char msg_unmatched_end_of_list[] = "Unmatched end of list.\n";
inline constexpr char msg_write_failed[] = "Write failed: %s\n";

// 1 for the 70 characters allowed in a bare token, indexed by codes 0 to 127.
inline constexpr std::array<uint8_t, 128> sexp_token_chars = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 128; c++)
    t[c] = c == '*' || c == '+' || (c >= '-' && c <= ':') || c == '=' || (c >= 'A' && c <= 'Z') ||
           c == '_' || (c >= 'a' && c <= 'z');
  return t;
}();

// True when c is below 128 and marked in sexp_token_chars.
inline bool sexp_is_token_char(uint8_t c) { return c < 128 && sexp_token_chars[c]; }

// Formats like printf to standard error, adding nothing, and ends the
// process with status 1 through tool_exit.
[[noreturn]] void die(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats like printf to standard error, adding nothing, and returns.
void werror(const char *format, ...) __attribute__((format(printf, 1, 2)));
// malloc that never returns null: on failure prints "Virtual memory
// exhausted.\n" and aborts. Release the block with free.
void *xalloc(size_t size);

// Ends the process with the given status after a fatal diagnostic. The
// programs link the version that calls exit; a fuzz target links one that
// returns control to its driver instead.
[[noreturn]] void tool_exit(int status);

#endif
