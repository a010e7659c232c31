// SPDX-License-Identifier: MIT
// A growable byte buffer. Callers append at contents[size] themselves while
// size < alloc, and keep offsets into it, never addresses: growth may move
// contents.
#ifndef ORVIK_BUFFER_HPP
#define ORVIK_BUFFER_HPP

#include <cstddef>
#include <cstdint>

// Resizes block to `length` bytes (a new block when it is null, freeing it
// when length is 0); returns the block, or null when memory is short.
typedef void *orvik_realloc_func(void *ctx, void *block, size_t length);

struct orvik_buffer {
  uint8_t *contents;
  size_t alloc;
  void *realloc_ctx;
  orvik_realloc_func *realloc;
  size_t size;
};

// The standard allocator; returns null when memory is short.
void *orvik_realloc(void *ctx, void *block, size_t length);
// orvik_realloc for buffers that may grow long: a block of 4 MiB or more
// is offered to the system to back with huge pages, so that filling fresh
// memory costs fewer page faults. Only a hint: the block is the same.
void *orvik_realloc_huge(void *ctx, void *block, size_t length);
// The standard allocator; on failure prints "Virtual memory exhausted.\n"
// on standard error and aborts.
void *orvik_xrealloc(void *ctx, void *block, size_t length);

// An empty buffer using orvik_realloc.
void orvik_buffer_init(orvik_buffer *buffer);
// An empty buffer using the given function and context.
void orvik_buffer_init_realloc(orvik_buffer *buffer, void *realloc_ctx, orvik_realloc_func *realloc);
// Makes room for `length` more bytes after size, growing geometrically.
// Returns 0, leaving the buffer as it was, when memory is short or the size
// would pass UINT32_MAX (every length the tools handle is 32-bit).
int orvik_buffer_grow(orvik_buffer *buffer, size_t length);
// Empties the buffer, keeping its storage. Inline: readers call it for
// every string they read.
inline void orvik_buffer_reset(orvik_buffer *buffer) { buffer->size = 0; }
// Frees the storage; the buffer is empty afterwards.
void orvik_buffer_clear(orvik_buffer *buffer);

// For a buffer that may hold a secret. orvik_buffer_grow_wiping is
// orvik_buffer_grow, except that a buffer that has to move does so to a
// fresh block: the `size` bytes are copied, and the whole of the old block
// is zeroed before it goes back through the reallocation function, which
// is never asked to resize a block in place (a moving realloc would free
// the old one unzeroed). orvik_buffer_clear_wiping zeroes all `alloc`
// bytes, the stale ones past size too, before freeing.
int orvik_buffer_grow_wiping(orvik_buffer *buffer, size_t length);
void orvik_buffer_clear_wiping(orvik_buffer *buffer);

// Zeroes the `length` bytes at block with a call the compiler does not
// drop, though nothing reads the bytes afterwards.
void orvik_wipe(void *block, size_t length);

#endif
