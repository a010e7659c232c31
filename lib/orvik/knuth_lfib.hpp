// SPDX-License-Identifier: MIT
// Knuth's lagged Fibonacci generator (TAOCP Vol. 2, section 3.6): lags 100
// and 37, modulus 2^30, seeded with the improved initialisation of the
// book's later printings. Not for cryptographic use.
#ifndef ORVIK_KNUTH_LFIB_HPP
#define ORVIK_KNUTH_LFIB_HPP

#include <cstddef>
#include <cstdint>

struct knuth_lfib_ctx {
  uint32_t x[100];  // the next 100 numbers of the sequence
  unsigned index;   // how many of them have been used
};

// Seeds the generator; equal seeds give equal streams. The seed is taken
// modulo 2^30 - 2, the size of the book's seed range, so seeds below that
// give the book's own streams.
void orvik_knuth_lfib_init(knuth_lfib_ctx *ctx, uint32_t seed);
// The next 30-bit number of the sequence.
uint32_t orvik_knuth_lfib_get(knuth_lfib_ctx *ctx);
// The next n numbers, as Knuth's ran_array gives them.
void orvik_knuth_lfib_get_array(knuth_lfib_ctx *ctx, size_t n, uint32_t *dst);
// The next n bytes of the stream: each byte is the top 8 bits of the next
// number, so the stream continues seamlessly across calls.
void orvik_knuth_lfib_random(knuth_lfib_ctx *ctx, size_t n, uint8_t *dst);

#endif
