// SPDX-License-Identifier: MIT
// The one place that knows how a stdio stream keeps its buffer. The reader
// and the writer take and store runs of bytes through these calls only;
// getc and putc stay the reference that every call here is measured by.
//
// The contract, for every buffering mode (unbuffered, line-buffered, fully
// buffered with any buffer size), for a stream in an error or end-of-file
// state, and for a C library whose stream layout is not known here:
// - stdio_readable shows the bytes that the next getc calls return without
//   calling into the library; taking n of them with stdio_read_take is
//   exactly n getc calls that all succeed. The window may be empty; once
//   a byte has been read from the stream, its bounds are never null.
//   stdio_read_untake gives back bytes taken from the window it still
//   holds.
// - stdio_writable (or stdio_write_reserve, for a given size) shows the
//   room that the next putc calls fill without calling into the library
//   (never on a line-buffered or unbuffered stream, whose every putc goes
//   through the library so that it can flush at a line feed or at once);
//   storing n bytes there and committing them with stdio_write_commit is
//   exactly n putc calls. The room may be none.
// - stdio_write writes a run as n putc calls would: the same bytes reach the
//   stream before the same failure, and a line-buffered stream flushes
//   where the putc calls would flush it (at every line feed, and when its
//   buffer is full), whatever the length of the run.
// - stdio_read reads a run as fread does (n getc calls, stopping at the end
//   of input or at an error).
// A build without ORVIK_STDIO_WINDOW, or on a C library other than glibc,
// sees no window and no room: every run takes the library's public calls.
#ifndef TOOLS_STDIO_WINDOW_HPP
#define TOOLS_STDIO_WINDOW_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(ORVIK_STDIO_WINDOW) && defined(__GLIBC__)
#define STDIO_WINDOW_KNOWN 1
#else
#define STDIO_WINDOW_KNOWN 0
#endif

// Bytes that may be read at [begin, end).
struct stdio_read_window {
  const uint8_t *begin;
  const uint8_t *end;
  size_t size() const { return static_cast<size_t>(end - begin); }
};

// Room for `size` bytes that may be written at begin.
struct stdio_write_window {
  uint8_t *begin;
  size_t size;
};

inline stdio_read_window stdio_readable(FILE *f) {
#if STDIO_WINDOW_KNOWN
  // getc takes from here while the read position is below the end; the
  // two are equal when the bytes read from the file are used up.
  // The buffer exists once a byte has been read, as the reader's has.
  return {reinterpret_cast<const uint8_t *>(f->_IO_read_ptr), reinterpret_cast<const uint8_t *>(f->_IO_read_end)};
#else
  // Empty, but at a real address, so that memchr and memcpy may take it.
  (void)f;
  static constexpr uint8_t none[1] = {};
  return {none, none};
#endif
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

// Gives back the last n bytes taken with stdio_read_take, which must all
// have been taken from the window the stream holds now (none of them
// before it last read from its file): the next getc calls return them
// again, as if they had never been taken.
inline void stdio_read_untake(FILE *f, size_t n) {
#if STDIO_WINDOW_KNOWN
  assert(static_cast<size_t>(f->_IO_read_ptr - f->_IO_read_base) >= n);
  f->_IO_read_ptr -= n;
#else
  (void)f;
  (void)n;
#endif
}

// The write position and the room after it, negative where none: putc
// stores there while the position is below the end of the writable area.
// On a line-buffered or unbuffered stream that end stays at the start of
// the buffer while the position runs ahead of it, so there the room is
// never positive, as it must not be.
inline ptrdiff_t stdio_write_room(FILE *f, uint8_t **at) {
#if STDIO_WINDOW_KNOWN
  *at = reinterpret_cast<uint8_t *>(f->_IO_write_ptr);
  return f->_IO_write_end - f->_IO_write_ptr;
#else
  (void)f;
  *at = nullptr;
  return 0;
#endif
}

inline stdio_write_window stdio_writable(FILE *f) {
  uint8_t *at;
  const ptrdiff_t room = stdio_write_room(f, &at);
  return {at, room > 0 ? static_cast<size_t>(room) : 0};
}

// True, with the write position in *at, when the room holds at least n
// bytes: one signed comparison.
inline bool stdio_write_reserve(FILE *f, size_t n, uint8_t **at) {
  return stdio_write_room(f, at) >= static_cast<ptrdiff_t>(n);
}

// n must not exceed the size of the room stdio_writable or
// stdio_write_reserve showed last, and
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
[[gnu::always_inline]] inline int stdio_putc(int c, FILE *f) { return putc_unlocked(c, f); }
[[gnu::always_inline]] inline int stdio_getc(FILE *f) { return getc_unlocked(f); }

inline size_t stdio_read(void *data, size_t n, FILE *f) {
#if STDIO_WINDOW_KNOWN
  return fread_unlocked(data, 1, n, f);
#else
  return std::fread(data, 1, n, f);
#endif
}

// Writes n bytes as n putc calls would; false when a write failed.
bool stdio_write(FILE *f, const uint8_t *data, size_t n);

#endif
