// SPDX-License-Identifier: MIT
// The stream layer's run writer; contract in stdio_window.hpp.
#include "sexp/stdio_window.hpp"

#if STDIO_WINDOW_KNOWN
#include <stdio_ext.h>
#endif

bool stdio_write(FILE *f, const uint8_t *data, size_t n) {
#if STDIO_WINDOW_KNOWN
  // A fully buffered stream with a buffer of at least 128 bytes takes
  // longer runs in one fwrite: it fills the buffer, flushes it, writes
  // whole buffers through as the putc calls would flush them, and keeps
  // the rest. A smaller buffer would have the rest written through at
  // once, noticing a failing device earlier than the putc calls; an
  // unbuffered stream's buffer is one byte. Shorter runs fill the room
  // the buffer has and go through putc where it has none.
  const bool block_write = n > 16 && __fbufsize(f) >= 128;
  while (n > 0) {
    if (block_write) return fwrite_unlocked(data, 1, n, f) == n;
    stdio_write_window room = stdio_writable(f);
    if (room.size > 0) {
      size_t take = room.size < n ? room.size : n;
      std::memcpy(room.begin, data, take);
      stdio_write_commit(f, take);
      data += take;
      n -= take;
    } else {
      if (stdio_putc(*data, f) < 0) return false;
      data++;
      n--;
    }
  }
  return true;
#else
  // Without the buffer's size a block write could write through sooner
  // than the putc calls (on a buffer smaller than the run), so every byte
  // takes putc, which C libraries inline.
  for (size_t i = 0; i < n; i++)
    if (stdio_putc(data[i], f) < 0) return false;
  return true;
#endif
}
