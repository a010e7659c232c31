// SPDX-License-Identifier: MIT
// Steps of the output writer that only the writer's own modules (the
// character writer and the string writer) and their unit tests call: the
// decimal length, the text of an open region, and the plain route of the
// bytes that go to the stream's buffer or the hash's stage, inline here
// for the string writer's fast paths.
#ifndef TOOLS_OUTPUT_INTERNAL_HPP
#define TOOLS_OUTPUT_INTERNAL_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sexp/output.hpp"
#include "sexp/short_copy.hpp"
#include "sexp/stdio_window.hpp"

// Writes the decimal digits of length, without leading zeros ("0" for
// zero), each through sexp_put_char.
void sexp_put_length(sexp_output *output, uint32_t length);

// sexp_put_data inside the open region, which there must be: the region's
// text, a short one encoded straight into the stream's buffer where it
// meets no break, a long one a block at a time.
void sexp_put_coded_data(sexp_output *output, uint32_t length, const uint8_t *data);

// Copies n bytes into the stream's buffer when they fit in the room it has
// left, as n putc calls would; returns false, having written nothing, when
// they do not fit (a line-buffered or unbuffered stream has no room).
// `readable` bytes may be read at data (at least n; sexp_copy_short).
inline bool sexp_put_buffered(FILE *f, const uint8_t *data, size_t n, size_t readable) {
  stdio_write_window room = stdio_writable(f);
  if (room.size < n) return false;
  sexp_copy_short(room.begin, room.size, data, readable, n);
  stdio_write_commit(f, n);
  return true;
}

// Takes the n bytes stored at the stream's write position into the stream.
inline void sexp_stream_commit(sexp_output *output, size_t n) {
  stdio_write_commit(output->f, n);
  output->pos += static_cast<uint32_t>(n);
  output->soft_newline = 0;
}

// Bytes for the hash, as one sexp_put_char each outside a region while
// hashing: staged, and handed to the hash a block at a time.
void sexp_put_hashed(sexp_output *output, const uint8_t *data, size_t length);

// Room for n bytes in the hash's stage, or null. Out of line and returning
// its answer, so that the stream's path keeps its room in registers.
[[gnu::noinline]] uint8_t *sexp_hash_reserve(sexp_output *output, size_t n);

// The plain route of sexp_put_char, when no region is open: room for n
// bytes in the stream's buffer (stdio_window.hpp) or, while hashing, in the
// hash's stage; false when the stream has not that much room. What is
// stored there is then taken with sexp_plain_commit, as n sexp_put_char would
// take it: into the stream with the column advanced, or into the hash with
// nothing written.
inline bool sexp_plain_reserve(sexp_output *output, size_t n, uint8_t **at) {
  if (output->hash) return (*at = sexp_hash_reserve(output, n)) != nullptr;
  return stdio_write_reserve(output->f, n, at);
}

inline void sexp_plain_commit(sexp_output *output, size_t n) {
  if (output->hash)
    output->hash_staged += static_cast<uint32_t>(n);
  else
    sexp_stream_commit(output, n);
}

// The bytes as they are, when no region is open: straight into the
// stream's buffer when they fit, or into the hash, as one sexp_put_char
// each. False, having written nothing, when they must take sexp_put_data.
// `readable` bytes may be read at data (at least length).
inline bool sexp_put_plain(sexp_output *output, const uint8_t *data, size_t length, size_t readable) {
  if (output->coding) return false;
  if (output->hash) {
    sexp_put_hashed(output, data, length);
    return true;
  }
  if (!sexp_put_buffered(output->f, data, length, readable)) return false;
  output->pos += static_cast<uint32_t>(length);
  output->soft_newline = 0;
  return true;
}

// sexp_put_plain, else through sexp_put_data.
inline void sexp_put_bytes(sexp_output *output, const uint8_t *data, size_t length, size_t readable) {
  if (!sexp_put_plain(output, data, length, readable)) sexp_put_data(output, static_cast<uint32_t>(length), data);
}

#endif
