// SPDX-License-Identifier: MIT
// Knuth's lagged Fibonacci generator; contracts in knuth_lfib.hpp.
//
// The sequence is X[j] = (X[j-100] - X[j-37]) mod 2^30. The context holds
// the next 100 numbers X[n..n+99]; once they are used up they are replaced
// by the following 100, computed in place.
#include "knuth_lfib.hpp"

namespace {

constexpr unsigned KK = 100;        // the long lag
constexpr unsigned LL = 37;         // the short lag
constexpr uint32_t MM = 1u << 30;   // the modulus
constexpr unsigned TT = 70;         // guaranteed separation between streams
constexpr unsigned WARM_UP = 10;    // batches of numbers thrown away after seeding
constexpr unsigned WARM_UP_BATCH = KK + KK - 1;
// Knuth's seeding routine takes seeds 0 to 2^30 - 3.
constexpr uint32_t SEED_RANGE = MM - 2;

constexpr uint32_t mod_diff(uint32_t x, uint32_t y) { return (x - y) & (MM - 1); }

// Replaces the 100 numbers in x by the next 100. The first 37 new numbers
// need only old ones; each later one needs the new number 37 places back,
// far enough for a vector of four to be computed at once. The loops are cut
// at multiples of four so that the compiler vectorizes them without an
// epilogue, which it does at -O2 only then; the odd numbers are done apart.
void refill(uint32_t *x) {
  static_assert(KK == 100 && LL == 37);
  for (unsigned i = 0; i < 36; i++) x[i] = mod_diff(x[i], x[i + KK - LL]);
  x[36] = mod_diff(x[36], x[99]);
  for (unsigned i = 37; i < 97; i++) x[i] = mod_diff(x[i], x[i - LL]);
  for (unsigned i = 97; i < KK; i++) x[i] = mod_diff(x[i], x[i - LL]);
}

// The state after seeding, before the warm-up: the improved initialisation
// of TAOCP Vol. 2, 3.6, which makes streams of different seeds far apart.
// It works with the polynomial arithmetic modulo z^100 + z^37 + 1 that the
// book describes: square the polynomial, reduce it, and multiply by z for
// every one bit of the seed.
void seed_state(uint32_t *out, uint32_t seed) {
  uint32_t x[KK + KK - 1];
  uint32_t ss = (seed + 2) & (MM - 2);
  for (unsigned j = 0; j < KK; j++) {
    x[j] = ss;  // bootstrap the buffer
    ss <<= 1;
    if (ss >= MM) ss -= MM - 2;  // cyclic shift of 29 bits
  }
  x[1]++;  // make x[1] (and only x[1]) odd
  for (unsigned j = KK; j < KK + KK - 1; j++) x[j] = 0;

  ss = seed & (MM - 1);
  for (unsigned t = TT - 1; t != 0;) {
    // Square: spread the coefficients to the even places.
    for (unsigned j = KK - 1; j > 0; j--) {
      x[j + j] = x[j];
      x[j + j - 1] = 0;
    }
    // Reduce modulo z^100 + z^37 + 1.
    for (unsigned j = KK + KK - 2; j >= KK; j--) {
      x[j - (KK - LL)] = mod_diff(x[j - (KK - LL)], x[j]);
      x[j - KK] = mod_diff(x[j - KK], x[j]);
    }
    if (ss & 1) {
      // Multiply by z: shift the buffer cyclically.
      for (unsigned j = KK; j > 0; j--) x[j] = x[j - 1];
      x[0] = x[KK];
      x[LL] = mod_diff(x[LL], x[KK]);
    }
    if (ss)
      ss >>= 1;
    else
      t--;
  }
  // The generator's own order of the 100 numbers.
  for (unsigned j = 0; j < LL; j++) out[j + KK - LL] = x[j];
  for (unsigned j = LL; j < KK; j++) out[j - LL] = x[j];
}

// Hands the next n numbers to emit(numbers, count) in runs of those still
// unused, refilling the state as it runs out.
template <typename Emit>
void take_numbers(knuth_lfib_ctx *ctx, size_t n, Emit emit) {
  while (n > 0) {
    if (ctx->index == KK) {
      refill(ctx->x);
      ctx->index = 0;
    }
    size_t take = KK - ctx->index;
    if (take > n) take = n;
    emit(ctx->x + ctx->index, take);
    ctx->index += static_cast<unsigned>(take);
    n -= take;
  }
}

}  // namespace

// A 32-bit seed is reduced modulo 2^30 - 2 into the range of the book's
// routine, so the seeds 0 to 2^30 - 3 give exactly the book's streams.
void orvik_knuth_lfib_init(knuth_lfib_ctx *ctx, uint32_t seed) {
  seed_state(ctx->x, seed % SEED_RANGE);
  ctx->index = 0;
  // The book's warm-up: ten batches of 199 numbers are thrown away.
  uint32_t discard[WARM_UP_BATCH];
  for (unsigned k = 0; k < WARM_UP; k++) orvik_knuth_lfib_get_array(ctx, WARM_UP_BATCH, discard);
}

uint32_t orvik_knuth_lfib_get(knuth_lfib_ctx *ctx) {
  if (ctx->index == KK) {
    refill(ctx->x);
    ctx->index = 0;
  }
  return ctx->x[ctx->index++];
}

void orvik_knuth_lfib_get_array(knuth_lfib_ctx *ctx, size_t n, uint32_t *dst) {
  take_numbers(ctx, n, [&](const uint32_t *x, size_t count) {
    for (size_t i = 0; i < count; i++) dst[i] = x[i];
    dst += count;
  });
}

// Each byte is the top 8 bits of the next 30-bit number, the best bits of a
// lagged Fibonacci sequence.
void orvik_knuth_lfib_random(knuth_lfib_ctx *ctx, size_t n, uint8_t *dst) {
  take_numbers(ctx, n, [&](const uint32_t *x, size_t count) {
    for (size_t i = 0; i < count; i++) dst[i] = static_cast<uint8_t>(x[i] >> 22);
    dst += count;
  });
}
