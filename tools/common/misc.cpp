// SPDX-License-Identifier: MIT
// Diagnostics, checked allocation and token characters; contracts in misc.hpp.
#include "common/misc.hpp"

#include <cstdarg>
#include <cstdio>

#include "orvik/buffer.hpp"

static_assert(SEXP_CANONICAL == 0 && SEXP_ADVANCED == 1 && SEXP_TRANSPORT == 2);
static_assert(SEXP_STRING == 0 && SEXP_DISPLAY == 1 && SEXP_COMMENT == 2 && SEXP_LIST_START == 3 &&
              SEXP_LIST_END == 4 && SEXP_EOF == 5 && SEXP_DISPLAY_START == 6 &&
              SEXP_DISPLAY_END == 7 && SEXP_TRANSPORT_START == 8 && SEXP_CODING_END == 9);

static constexpr int count_token_chars() {
  int n = 0;
  for (uint8_t v : sexp_token_chars) n += v;
  return n;
}
static_assert(count_token_chars() == 70);

void die(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  tool_exit(1);
}

void werror(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void *xalloc(size_t size) {
  // The library's reallocator carries the one copy of the exhaustion
  // message; a zero size still gets a block of its own.
  return orvik_xrealloc(nullptr, nullptr, size ? size : 1);
}
