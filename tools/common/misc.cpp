// SPDX-License-Identifier: MIT
// Diagnostics and checked allocation; contracts in misc.hpp.
#include "common/misc.hpp"

#include <cstdarg>
#include <cstdio>

#include "orvik/buffer.hpp"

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
