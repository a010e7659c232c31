// SPDX-License-Identifier: MIT
// Growable byte buffer; contracts in buffer.hpp.
#include "buffer.hpp"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void *orvik_realloc(void *, void *block, size_t length) {
  if (length == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, length);
}

void *orvik_realloc_huge(void *ctx, void *block, size_t length) {
  void *p = orvik_realloc(ctx, block, length);
#ifdef MADV_HUGEPAGE
  // The advice covers every page of the block, so that a block the
  // allocator maps on its own stays one mapping, which it can still grow
  // in place or move without copying.
  constexpr size_t huge = size_t{2} << 20, page = 4096;
  if (p && length >= 2 * huge) {
    uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + length + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
  }
#endif
  return p;
}

void *orvik_xrealloc(void *ctx, void *block, size_t length) {
  void *p = orvik_realloc(ctx, block, length);
  if (!p && length != 0) {
    std::fputs("Virtual memory exhausted.\n", stderr);
    std::abort();
  }
  return p;
}

void orvik_buffer_init(orvik_buffer *buffer) { orvik_buffer_init_realloc(buffer, nullptr, orvik_realloc); }

void orvik_buffer_init_realloc(orvik_buffer *buffer, void *realloc_ctx, orvik_realloc_func *realloc) {
  buffer->contents = nullptr;
  buffer->alloc = 0;
  buffer->realloc_ctx = realloc_ctx;
  buffer->realloc = realloc;
  buffer->size = 0;
}

namespace {

// The block size that makes room for `length` more bytes, stored in
// *alloc: the current one when there is room already. False when the size
// would pass UINT32_MAX.
bool grown_alloc(const orvik_buffer *buffer, size_t length, size_t *alloc) {
  constexpr size_t limit = UINT32_MAX;
  if (length > limit - buffer->size) return false;
  size_t needed = buffer->size + length;
  size_t a = buffer->alloc;
  // Doubling keeps the cost of appending one byte at a time constant.
  if (needed > a) {
    a = a < 64 ? 64 : a;
    while (a < needed) a = a > limit / 2 ? limit : a * 2;
  }
  *alloc = a;
  return true;
}

}  // namespace

void orvik_wipe(void *block, size_t length) {
#if (defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 25))) || \
    defined(__OpenBSD__) || defined(__FreeBSD__) || defined(__NetBSD__)
  if (length) explicit_bzero(block, length);
#else
  // Stores through a volatile pointer are side effects the compiler keeps.
  volatile uint8_t *p = static_cast<volatile uint8_t *>(block);
  for (size_t k = 0; k < length; k++) p[k] = 0;
#endif
}

int orvik_buffer_grow(orvik_buffer *buffer, size_t length) {
  size_t alloc;
  if (!grown_alloc(buffer, length, &alloc)) return 0;
  if (alloc == buffer->alloc) return 1;
  void *p = buffer->realloc(buffer->realloc_ctx, buffer->contents, alloc);
  if (!p) return 0;
  buffer->contents = static_cast<uint8_t *>(p);
  buffer->alloc = alloc;
  return 1;
}

void orvik_buffer_clear(orvik_buffer *buffer) {
  if (buffer->contents) buffer->realloc(buffer->realloc_ctx, buffer->contents, 0);
  buffer->contents = nullptr;
  buffer->alloc = 0;
  buffer->size = 0;
}

int orvik_buffer_grow_wiping(orvik_buffer *buffer, size_t length) {
  size_t alloc;
  if (!grown_alloc(buffer, length, &alloc)) return 0;
  if (alloc == buffer->alloc) return 1;
  auto *p = static_cast<uint8_t *>(buffer->realloc(buffer->realloc_ctx, nullptr, alloc));
  if (!p) return 0;
  if (buffer->contents) {
    if (buffer->size) std::memcpy(p, buffer->contents, buffer->size);
    orvik_wipe(buffer->contents, buffer->alloc);
    buffer->realloc(buffer->realloc_ctx, buffer->contents, 0);
  }
  buffer->contents = p;
  buffer->alloc = alloc;
  return 1;
}

void orvik_buffer_clear_wiping(orvik_buffer *buffer) {
  if (buffer->contents) orvik_wipe(buffer->contents, buffer->alloc);
  orvik_buffer_clear(buffer);
}
