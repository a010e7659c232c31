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
  const size_t size = __fbufsize(f);
  const bool block_write = n > 16 && size >= 128;
  if (block_write && __flbf(f)) {
    // A line-buffered stream flushes where the putc calls would, at every
    // line feed and when the buffer is full and another byte comes, only
    // if it is given no more than its room and each line feed through putc
    // (a line feed inside a longer run, or one whose flush fails inside
    // fwrite, would go unnoticed): so the run goes in pieces of the bytes
    // before a line feed, each within the room.
    while (n > 0) {
      size_t room = size - __fpending(f);
      if (room == 0) {
        if (fflush_unlocked(f) != 0) return false;
        room = size;
      }
      size_t take = room < n ? room : n;
      const void *const line_feed = std::memchr(data, '\n', take);
      if (line_feed) take = static_cast<size_t>(static_cast<const uint8_t *>(line_feed) - data);
      if (take && fwrite_unlocked(data, 1, take, f) != take) return false;
      data += take;
      n -= take;
      if (line_feed) {
        if (stdio_putc('\n', f) < 0) return false;
        data++;
        n--;
      }
    }
    return true;
  }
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
