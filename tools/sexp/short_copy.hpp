// SPDX-License-Identifier: MIT
// The copy that the reader's and the writer's fast paths make of a short
// run of bytes: whole vectors rather than a call or a loop per byte.
#ifndef TOOLS_SHORT_COPY_HPP
#define TOOLS_SHORT_COPY_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies the n bytes at `from` to `to`, where `readable` bytes may be read
// at from and `room` bytes may be written at to (both at least n). A run
// of up to 32 bytes is copied as 32 bytes at once where the source and the
// destination both have 32, else one of up to 16 as 16 bytes at once where
// both have 16: whole vectors, with no branch on the run's own length. The
// bytes past the run land in the destination beyond it, where the
// caller's next write goes, and only the run's own n bytes count as
// written. A run of up to 16 bytes without that much is copied a byte at a
// time (cheaper than a call for a few bytes), a longer one with memcpy.
[[gnu::always_inline]] inline void sexp_copy_short(uint8_t *to, size_t room, const uint8_t *from, size_t readable,
                                                   size_t n) {
  const size_t both = room < readable ? room : readable;
  if (n <= 32 && both >= 32) {
    std::memcpy(to, from, 32);
  } else if (n <= 16 && both >= 16) {
    std::memcpy(to, from, 16);
  } else if (n <= 16) {
    for (size_t i = 0; i < n; i++) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

#endif
