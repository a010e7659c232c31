// The one place that knows how a stdio stream keeps its buffer. The reader
// and the writer take and store runs of bytes through these calls only;
// getc and putc stay the reference that every call here is measured by.
//
// The contract, for every buffering mode (unbuffered, line-buffered, fully
// buffered with any buffer size), for a stream in an error or end-of-file
// state, and for a C library whose stream layout is not known here:
// - stdio_readable shows the bytes that the next getc calls return without
//   calling into the library; taking n of them with stdio_read_take is
//   exactly n getc calls that all succeed. The window may be empty.
// - stdio_writable shows the room that the next putc calls fill without
//   calling into the library (never on a line-buffered or unbuffered
//   stream, whose every putc goes through the library so that it can flush
//   at a line feed or at once); storing n bytes there and committing them
//   with stdio_write_commit is exactly n putc calls. The room may be none.
// - stdio_write writes a run as n putc calls would: the same bytes reach the
//   stream before the same failure. Where a mode is not served exactly by
//   the buffer (a line-buffered stream), it uses the library's own fwrite,
//   which gives the same bytes and flushes at the run's last line feed.
// - stdio_read reads a run as fread does (n getc calls, stopping at the end
//   of input or at an error).
// A build without ORVIK_STDIO_WINDOW, or on a C library other than glibc,
// sees no window and no room: every run takes the library's public calls.
#ifndef TOOLS_STDIO_WINDOW_HPP
#define TOOLS_STDIO_WINDOW_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(ORVIK_STDIO_WINDOW) && defined(__GLIBC__)
#define STDIO_WINDOW_KNOWN 1
#include <stdio_ext.h>
#else
#define STDIO_WINDOW_KNOWN 0
#endif

// Bytes that may be read at [begin, end).
struct stdio_read_window {
  const uint8_t *begin;
  const uint8_t *end;
  size_t size() const { return static_cast<size_t>(end - begin); }
};

// Room that may be written at [begin, end).
struct stdio_write_window {
  uint8_t *begin;
  uint8_t *end;
  size_t size() const { return static_cast<size_t>(end - begin); }
};

inline stdio_read_window stdio_readable(FILE *f) {
#if STDIO_WINDOW_KNOWN
  // getc takes from here while the read position is below the end.
  const auto *p = reinterpret_cast<const uint8_t *>(f->_IO_read_ptr);
  const auto *e = reinterpret_cast<const uint8_t *>(f->_IO_read_end);
  if (p < e) return {p, e};
#else
  (void)f;
#endif
  return {nullptr, nullptr};
}

// n must not exceed the size of the window stdio_readable showed last.
inline void stdio_read_take(FILE *f, size_t n) {
#if STDIO_WINDOW_KNOWN
  f->_IO_read_ptr += n;
#else
  (void)f;
  (void)n;
#endif
}

inline stdio_write_window stdio_writable(FILE *f) {
#if STDIO_WINDOW_KNOWN
  // putc stores here while the write position is below the end of the
  // writable area. On a line-buffered or unbuffered stream that end stays
  // at the start of the buffer while the position runs ahead of it, so the
  // test fails there for every byte, as it must.
  auto *p = reinterpret_cast<uint8_t *>(f->_IO_write_ptr);
  auto *e = reinterpret_cast<uint8_t *>(f->_IO_write_end);
  if (p < e) return {p, e};
#else
  (void)f;
#endif
  return {nullptr, nullptr};
}

// n must not exceed the size of the room stdio_writable showed last, and
// the n bytes at its start must have been stored.
inline void stdio_write_commit(FILE *f, size_t n) {
#if STDIO_WINDOW_KNOWN
  f->_IO_write_ptr += n;
#else
  (void)f;
  (void)n;
#endif
}

// One byte, as putc; EOF on failure. One thread owns each stream, so the
// unlocked forms are safe.
inline int stdio_putc(int c, FILE *f) { return putc_unlocked(c, f); }
inline int stdio_getc(FILE *f) { return getc_unlocked(f); }

inline size_t stdio_read(void *data, size_t n, FILE *f) {
#if STDIO_WINDOW_KNOWN
  return fread_unlocked(data, 1, n, f);
#else
  return std::fread(data, 1, n, f);
#endif
}

// Writes n bytes as n putc calls would; false when a write failed.
inline bool stdio_write(FILE *f, const uint8_t *data, size_t n) {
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
    if (room.size() > 0) {
      size_t take = room.size() < n ? room.size() : n;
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

#endif
