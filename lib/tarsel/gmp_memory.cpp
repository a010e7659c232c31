// SPDX-License-Identifier: MIT
// GNU MP's memory through a wiping layer; contracts in gmp_memory.hpp.
#include "gmp_memory.hpp"

#include <gmp.h>

#include <cstdlib>
#include <cstring>

namespace {

// GNU MP's memory functions take no context of their own, so the
// allocator under them is kept here; orvik_gmp_set_wiping_memory sets it
// with them, once for the process.
struct wiping_allocator {
  void *ctx;
  orvik_realloc_func *realloc;
};
wiping_allocator under{nullptr, orvik_xrealloc};

void *allocate(size_t length) {
  // A length of 0 would be a release for the allocator underneath.
  if (length == 0) length = 1;
  void *p = under.realloc(under.ctx, nullptr, length);
  if (!p) std::abort();
  return p;
}

void release(void *block, size_t length) {
  orvik_wipe(block, length);
  under.realloc(under.ctx, block, 0);
}

void *reallocate(void *block, size_t old_length, size_t new_length) {
  void *p = allocate(new_length);
  std::memcpy(p, block, old_length < new_length ? old_length : new_length);
  release(block, old_length);
  return p;
}

}  // namespace

void orvik_gmp_set_wiping_memory(void *realloc_ctx, orvik_realloc_func *realloc) {
  under = {realloc_ctx, realloc};
  mp_set_memory_functions(allocate, reallocate, release);
}
