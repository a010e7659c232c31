// SPDX-License-Identifier: MIT
// Tests of the lagged Fibonacci generator against the values Knuth
// publishes, and of the ways of drawing from it.
#include <gtest/gtest.h>

#include <vector>

#include "orvik/knuth_lfib.hpp"

namespace {

// The book's check: after seeding with 310952, the first number of the last
// of 2010 batches of 1009, or of 1010 batches of 2009, is 995235265.
TEST(KnuthLfib, PublishedCheckValue) {
  struct check {
    size_t batches, batch;
  };
  for (check c : {check{2010, 1009}, check{1010, 2009}}) {
    knuth_lfib_ctx ctx;
    orvik_knuth_lfib_init(&ctx, 310952);
    std::vector<uint32_t> a(c.batch);
    for (size_t m = 0; m < c.batches; m++) orvik_knuth_lfib_get_array(&ctx, c.batch, a.data());
    EXPECT_EQ(a[0], 995235265u) << c.batches << " x " << c.batch;
  }
}

TEST(KnuthLfib, NumbersAreThirtyBitAndSeedsDiffer) {
  knuth_lfib_ctx a, b, c;
  orvik_knuth_lfib_init(&a, 1);
  orvik_knuth_lfib_init(&b, 1);
  orvik_knuth_lfib_init(&c, 2);
  bool differ = false;
  for (int i = 0; i < 1000; i++) {
    uint32_t x = orvik_knuth_lfib_get(&a);
    EXPECT_LT(x, 1u << 30);
    EXPECT_EQ(x, orvik_knuth_lfib_get(&b));
    differ |= x != orvik_knuth_lfib_get(&c);
  }
  EXPECT_TRUE(differ);
}

TEST(KnuthLfib, SeedIsReducedModuloTheBooksRange) {
  // 2^30 - 2 is the first seed beyond the book's range; it wraps to 0, and
  // the top of the 32-bit range still gives a stream of its own.
  knuth_lfib_ctx a, b, c;
  orvik_knuth_lfib_init(&a, 0);
  orvik_knuth_lfib_init(&b, (1u << 30) - 2);
  orvik_knuth_lfib_init(&c, UINT32_MAX);
  uint32_t xa = orvik_knuth_lfib_get(&a), xc = orvik_knuth_lfib_get(&c);
  EXPECT_EQ(xa, orvik_knuth_lfib_get(&b));
  EXPECT_NE(xa, xc);
}

// get, get_array and random draw from one sequence; pieces of any size
// continue it seamlessly, across the refills of 100 numbers.
TEST(KnuthLfib, AllWaysOfDrawingAgree) {
  constexpr size_t total = 2345;
  knuth_lfib_ctx ctx;
  orvik_knuth_lfib_init(&ctx, 4242);
  std::vector<uint32_t> numbers(total);
  for (auto &x : numbers) x = orvik_knuth_lfib_get(&ctx);

  for (size_t piece : {1, 7, 99, 100, 101, 1000}) {
    SCOPED_TRACE(piece);
    orvik_knuth_lfib_init(&ctx, 4242);
    std::vector<uint32_t> got(total);
    for (size_t i = 0; i < total; i += piece)
      orvik_knuth_lfib_get_array(&ctx, std::min(piece, total - i), got.data() + i);
    EXPECT_EQ(got, numbers);

    orvik_knuth_lfib_init(&ctx, 4242);
    std::vector<uint8_t> bytes(total);
    for (size_t i = 0; i < total; i += piece)
      orvik_knuth_lfib_random(&ctx, std::min(piece, total - i), bytes.data() + i);
    for (size_t i = 0; i < total; i++) ASSERT_EQ(bytes[i], numbers[i] >> 22) << "byte " << i;
  }
  // Zero-length draws change nothing.
  orvik_knuth_lfib_init(&ctx, 4242);
  orvik_knuth_lfib_random(&ctx, 0, nullptr);
  orvik_knuth_lfib_get_array(&ctx, 0, nullptr);
  EXPECT_EQ(orvik_knuth_lfib_get(&ctx), numbers[0]);
}

}  // namespace
