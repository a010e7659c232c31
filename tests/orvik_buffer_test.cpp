// SPDX-License-Identifier: MIT
// Tests of the growable buffer and the library's reallocation functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <cstdint>
#include <cstring>

#include "orvik/buffer.hpp"

// Under the address sanitizer a huge malloc must return null as it does in
// the plain build (the sanitizer still prints a warning of its own first, so
// the death tests match the end of standard error only), so that the exhaustion paths below are the library's own.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// A reallocation function that counts its calls and fails once `fail_after`
// successful calls have been made.
struct counting_realloc {
  unsigned calls = 0;
  unsigned fail_after = UINT32_MAX;
  size_t last_length = 0;
};

void *counted_realloc(void *ctx, void *block, size_t length) {
  auto *c = static_cast<counting_realloc *>(ctx);
  c->last_length = length;
  if (length != 0 && c->calls >= c->fail_after) return nullptr;
  c->calls++;
  return orvik_realloc(nullptr, block, length);
}

void append(orvik_buffer *b, uint8_t byte) {
  if (b->size == b->alloc) {
    ASSERT_EQ(orvik_buffer_grow(b, 1), 1);
  }
  b->contents[b->size++] = byte;
}

TEST(Buffer, GrowAppendResetClear) {
  orvik_buffer b;
  orvik_buffer_init(&b);
  EXPECT_EQ(b.contents, nullptr);
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(b.alloc, 0u);

  EXPECT_EQ(orvik_buffer_grow(&b, 0), 1);
  ASSERT_EQ(orvik_buffer_grow(&b, 1000), 1);
  EXPECT_GE(b.alloc, 1000u);
  for (int i = 0; i < 5000; i++) append(&b, static_cast<uint8_t>(i));
  ASSERT_EQ(b.size, 5000u);
  for (int i = 0; i < 5000; i++) ASSERT_EQ(b.contents[i], static_cast<uint8_t>(i)) << i;

  // Reset keeps the storage; a grow within it changes nothing.
  uint8_t *contents = b.contents;
  size_t alloc = b.alloc;
  orvik_buffer_reset(&b);
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(orvik_buffer_grow(&b, alloc), 1);
  EXPECT_EQ(b.contents, contents);
  EXPECT_EQ(b.alloc, alloc);

  orvik_buffer_clear(&b);
  EXPECT_EQ(b.contents, nullptr);
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(b.alloc, 0u);
  // A cleared buffer can be used again.
  append(&b, 'x');
  EXPECT_EQ(b.contents[0], 'x');
  orvik_buffer_clear(&b);
}

TEST(Buffer, GrowthIsGeometric) {
  counting_realloc counter;
  orvik_buffer b;
  orvik_buffer_init_realloc(&b, &counter, counted_realloc);
  for (int i = 0; i < 1 << 20; i++) append(&b, 1);
  // Growing by one byte at a time to 1 MiB takes a logarithmic number of
  // reallocations, not one per byte or per fixed step.
  EXPECT_LE(counter.calls, 20u);
  EXPECT_LT(b.alloc, 4u << 20);
  unsigned before = counter.calls;
  orvik_buffer_clear(&b);
  EXPECT_EQ(counter.calls, before + 1);  // the storage goes back through the function
  EXPECT_EQ(counter.last_length, 0u);
}

TEST(Buffer, FailedReallocationLeavesTheBufferIntact) {
  counting_realloc counter;
  counter.fail_after = 1;
  orvik_buffer b;
  orvik_buffer_init_realloc(&b, &counter, counted_realloc);
  ASSERT_EQ(orvik_buffer_grow(&b, 10), 1);
  memcpy(b.contents, "0123456789", 10);
  b.size = 10;
  uint8_t *contents = b.contents;
  size_t alloc = b.alloc;

  EXPECT_EQ(orvik_buffer_grow(&b, alloc), 0);
  EXPECT_EQ(b.contents, contents);
  EXPECT_EQ(b.alloc, alloc);
  EXPECT_EQ(b.size, 10u);
  EXPECT_EQ(memcmp(b.contents, "0123456789", 10), 0);
  // Room that is already there needs no reallocation and still succeeds.
  EXPECT_EQ(orvik_buffer_grow(&b, alloc - 10), 1);
  orvik_buffer_clear(&b);
}

// Hands out a fake block without allocating, so that sizes near 4 GiB can
// be asked for; the buffer never touches its contents in these tests.
void *fake_realloc(void *ctx, void *, size_t length) {
  *static_cast<size_t *>(ctx) = length;
  static uint8_t dummy;
  return length ? &dummy : nullptr;
}

TEST(Buffer, SizeIsCappedAtUint32Max) {
  size_t asked = 0;
  orvik_buffer b;
  orvik_buffer_init_realloc(&b, &asked, fake_realloc);
  EXPECT_EQ(orvik_buffer_grow(&b, size_t{UINT32_MAX} + 1), 0);
  EXPECT_EQ(asked, 0u);
  EXPECT_EQ(orvik_buffer_grow(&b, SIZE_MAX), 0);
  EXPECT_EQ(asked, 0u);

  b.size = UINT32_MAX - 10;
  EXPECT_EQ(orvik_buffer_grow(&b, 11), 0);
  EXPECT_EQ(asked, 0u);
  EXPECT_EQ(b.alloc, 0u);
  // Doubling stops at the cap instead of going past it.
  ASSERT_EQ(orvik_buffer_grow(&b, 10), 1);
  EXPECT_EQ(asked, size_t{UINT32_MAX});
  EXPECT_EQ(b.alloc, size_t{UINT32_MAX});
  b.size = 0;
  orvik_buffer_clear(&b);
}

TEST(Buffer, ReallocFunctions) {
  void *p = orvik_realloc(nullptr, nullptr, 16);
  ASSERT_NE(p, nullptr);
  p = orvik_xrealloc(nullptr, p, 64);
  ASSERT_NE(p, nullptr);
  // Length 0 frees the block; that is no failure.
  EXPECT_EQ(orvik_xrealloc(nullptr, p, 0), nullptr);
  EXPECT_EQ(orvik_realloc(nullptr, nullptr, SIZE_MAX / 2), nullptr);
}

// The huge-page variant is the standard one with a hint: a buffer grown
// through it past the hint's threshold keeps every byte, and it fails and
// frees as the standard one does.
TEST(Buffer, HugePageReallocKeepsTheContents) {
  orvik_buffer b;
  orvik_buffer_init_realloc(&b, nullptr, orvik_realloc_huge);
  for (size_t i = 0; i < (size_t{9} << 20); i++) {
    if (b.size == b.alloc) {
      ASSERT_TRUE(orvik_buffer_grow(&b, 1));
    }
    b.contents[b.size++] = static_cast<uint8_t>(i * 7);
  }
  size_t wrong = 0;
  for (size_t i = 0; i < b.size; i++) wrong += b.contents[i] != static_cast<uint8_t>(i * 7);
  EXPECT_EQ(wrong, 0u);
  orvik_buffer_clear(&b);
  EXPECT_EQ(orvik_realloc_huge(nullptr, nullptr, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(orvik_realloc_huge(nullptr, orvik_realloc_huge(nullptr, nullptr, 16), 0), nullptr);
}

// Tracks the size of every block it hands out, so that a block can be
// checked at its release: the wiping calls must give it back all zeros,
// and must never ask for a block to be resized in place.
struct wipe_check {
  std::map<void *, size_t> live;
  unsigned resized = 0, released = 0, released_unzeroed = 0;
  unsigned fail_after = UINT32_MAX, allocations = 0;
};

void *checking_realloc(void *ctx, void *block, size_t length) {
  auto *w = static_cast<wipe_check *>(ctx);
  if (block && length) {
    w->resized++;
    return nullptr;
  }
  if (block) {
    const uint8_t *b = static_cast<uint8_t *>(block);
    w->released++;
    w->released_unzeroed += std::any_of(b, b + w->live[block], [](uint8_t c) { return c != 0; });
    w->live.erase(block);
    std::free(block);
    return nullptr;
  }
  if (w->allocations >= w->fail_after) return nullptr;
  w->allocations++;
  void *p = std::malloc(length);
  w->live[p] = length;
  return p;
}

TEST(Buffer, WipingGrowthAndReleaseZeroEveryBlock) {
  wipe_check w;
  orvik_buffer b;
  orvik_buffer_init_realloc(&b, &w, checking_realloc);
  EXPECT_EQ(orvik_buffer_grow_wiping(&b, 0), 1);
  EXPECT_EQ(w.allocations, 0u);
  for (int i = 0; i < 5000; i++) {
    if (b.size == b.alloc) {
      ASSERT_EQ(orvik_buffer_grow_wiping(&b, 1), 1);
    }
    b.contents[b.size++] = static_cast<uint8_t>(i | 1);
  }
  for (int i = 0; i < 5000; i++) ASSERT_EQ(b.contents[i], static_cast<uint8_t>(i | 1)) << i;
  EXPECT_EQ(w.allocations, 8u);  // 64 to 8192 bytes
  EXPECT_EQ(w.released, 7u);

  // Emptied, then grown: nothing to copy, and the stale bytes go too.
  orvik_buffer_reset(&b);
  ASSERT_EQ(orvik_buffer_grow_wiping(&b, b.alloc + 1), 1);
  EXPECT_EQ(b.size, 0u);

  // A failed growth leaves the buffer as it was.
  w.fail_after = w.allocations;
  b.contents[b.size++] = 'k';
  uint8_t *contents = b.contents;
  size_t alloc = b.alloc;
  EXPECT_EQ(orvik_buffer_grow_wiping(&b, alloc), 0);
  EXPECT_EQ(orvik_buffer_grow_wiping(&b, size_t{UINT32_MAX}), 0);
  EXPECT_EQ(b.contents, contents);
  EXPECT_EQ(b.alloc, alloc);
  ASSERT_EQ(b.size, 1u);
  EXPECT_EQ(b.contents[0], 'k');

  orvik_buffer_clear_wiping(&b);
  EXPECT_EQ(b.contents, nullptr);
  EXPECT_EQ(b.alloc, 0u);
  EXPECT_EQ(b.size, 0u);
  orvik_buffer_clear_wiping(&b);  // nothing left to free
  EXPECT_EQ(w.released, 9u);
  EXPECT_EQ(w.released_unzeroed, 0u);
  EXPECT_EQ(w.resized, 0u);
  EXPECT_TRUE(w.live.empty());
}

TEST(BufferDeathTest, XreallocAbortsOnExhaustion) {
  EXPECT_EXIT(orvik_xrealloc(nullptr, nullptr, SIZE_MAX / 2), testing::KilledBySignal(SIGABRT),
              "Virtual memory exhausted\\.\n$");
}

}  // namespace
