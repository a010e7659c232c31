// SPDX-License-Identifier: MIT
// The SHA-512 block functions on AVX2 and BMI, and on AVX-512VL; see
// sha_compress.hpp. As in sha_x86.cpp the entry points carry their own
// target attributes, so the rest of the library stays built for the
// baseline CPU.
//
// Blocks go in pairs. The message schedule of both blocks of a pair runs
// in 256-bit vectors, the low 128-bit lane for the first block and the
// high lane for the second, two words of each at a time; it writes
// W[t] + K[t] of all 80 rounds to a buffer. The scalar rounds then read
// the buffer, and while they run for one pair the vector unit computes
// the schedule of the next pair into a second buffer, a few steps after
// every eight rounds, so the two kinds of work overlap.
#include "sha_compress.hpp"

#if ORVIK_HAVE_SHA512_AVX

#include <bit>
#include <cstring>
#include <utility>

// The vectors are the compiler's generic ones rather than intrinsics, so
// that one body serves both entry points below: each compiles it for its
// own target, and with AVX-512VL the rotations become single instructions
// and the schedule has sixteen more registers.
namespace {

typedef uint64_t u64x2 __attribute__((vector_size(16)));
typedef uint64_t u64x4 __attribute__((vector_size(32)));
typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef uint8_t u8x32 __attribute__((vector_size(32)));

// W[t] + K[t] of the two blocks of a pair: for even t, the four words
// from 2t are W[t], W[t+1] of the first block, then the same of the
// second.
struct pair_schedule {
  alignas(32) uint64_t wk[4 * 40];
};

// Step S of 40 of the schedule of a pair: W[2S] and W[2S + 1] of both
// blocks. w[j] holds words 2j and 2j + 1 of the last sixteen, by index
// mod 16, in each lane; the new pair replaces the oldest. The first eight
// steps load the message words, big-endian, a 128-bit lane from each
// block.
template <int S>
[[gnu::always_inline]] inline void schedule_step(u64x4 w[8], pair_schedule &out,
                                                 const uint8_t *first, const uint8_t *second) {
  constexpr int g = S % 8;
  if constexpr (S < 8) {
    // Two 128-bit loads joined in registers. Copying both halves into
    // one 256-bit variable goes through the stack, and a 256-bit load of
    // two 128-bit stores cannot take its bytes from the store buffer: it
    // waits until both stores have reached the cache.
    u8x16 lo, hi;
    std::memcpy(&lo, first + 16 * S, 16);
    std::memcpy(&hi, second + 16 * S, 16);
    const u8x32 bytes =
        __builtin_shufflevector(lo, hi, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 23,
                                22, 21, 20, 19, 18, 17, 16, 31, 30, 29, 28, 27, 26, 25, 24);
    std::memcpy(&w[g], &bytes, sizeof bytes);
  } else {
    // W[t-15] is the high word of w[g] with the low word of the next, in
    // each lane; W[t-7] likewise from w[g + 4] and w[g + 5].
    const u64x4 w15 = __builtin_shufflevector(w[g], w[(g + 1) % 8], 1, 4, 3, 6);
    const u64x4 w7 = __builtin_shufflevector(w[(g + 4) % 8], w[(g + 5) % 8], 1, 4, 3, 6);
    const u64x4 w2 = w[(g + 7) % 8];
    // s0 = rotr 1 ^ rotr 8 ^ shr 7; s1 = rotr 19 ^ rotr 61 ^ shr 6. The
    // rotations are spelt out here, as helpers taking and returning
    // vectors would need the AVX calling convention.
    const u64x4 s0 = ((w15 >> 1) | (w15 << 63)) ^ ((w15 >> 8) | (w15 << 56)) ^ (w15 >> 7);
    const u64x4 s1 = ((w2 >> 19) | (w2 << 45)) ^ ((w2 >> 61) | (w2 << 3)) ^ (w2 >> 6);
    w[g] += s0 + w7 + s1;
  }
  u64x2 k;
  std::memcpy(&k, orvik_sha512_k + 2 * S, sizeof k);
  const u64x4 sum = w[g] + __builtin_shufflevector(k, k, 0, 1, 0, 1);
  std::memcpy(out.wk + 4 * S, &sum, sizeof sum);
}

// One round with W[t] + K[t] in wk. The caller rotates the roles of a..h
// instead of moving values; c enters only through bc, which holds b ^ c
// on entry and a ^ b on return, which is b ^ c of the next round, for
// Maj(a, b, c) = (a ^ b) & (b ^ c) ^ b.
[[gnu::always_inline]] inline void round(uint64_t a, uint64_t b, uint64_t &d, uint64_t e,
                                         uint64_t f, uint64_t g, uint64_t &h, uint64_t &bc,
                                         uint64_t wk) {
  h += wk + ((e & f) ^ (~e & g));
  h += std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
  d += h;
  const uint64_t ab = a ^ b;
  h += (std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39)) + ((ab & bc) ^ b);
  bc = ab;
}

// Rounds 8R to 8R + 7 of the block at word offset `lane` of the current
// pair's schedule, then schedule steps S and S + 1 of the next pair, when
// S < 40.
template <int R, int S>
[[gnu::always_inline]] inline void eight_rounds(uint64_t v[8], uint64_t &bc,
                                                const pair_schedule &cur, int lane, u64x4 w[8],
                                                pair_schedule &next, const uint8_t *first,
                                                const uint8_t *second) {
  const uint64_t *wk = cur.wk + 16 * R + lane;
  round(v[0], v[1], v[3], v[4], v[5], v[6], v[7], bc, wk[0]);
  round(v[7], v[0], v[2], v[3], v[4], v[5], v[6], bc, wk[1]);
  round(v[6], v[7], v[1], v[2], v[3], v[4], v[5], bc, wk[4]);
  round(v[5], v[6], v[0], v[1], v[2], v[3], v[4], bc, wk[5]);
  round(v[4], v[5], v[7], v[0], v[1], v[2], v[3], bc, wk[8]);
  round(v[3], v[4], v[6], v[7], v[0], v[1], v[2], bc, wk[9]);
  round(v[2], v[3], v[5], v[6], v[7], v[0], v[1], bc, wk[12]);
  round(v[1], v[2], v[4], v[5], v[6], v[7], v[0], bc, wk[13]);
  if constexpr (S < 40) {
    schedule_step<S>(w, next, first, second);
    schedule_step<S + 1>(w, next, first, second);
  }
}

// The 80 rounds of one block of the current pair, with the steps from
// S0 of the next pair's schedule spread over them.
template <int S0, int... R>
[[gnu::always_inline]] inline void block_rounds(uint64_t state[8], const pair_schedule &cur,
                                                int lane, u64x4 w[8], pair_schedule &next,
                                                const uint8_t *first, const uint8_t *second,
                                                std::integer_sequence<int, R...>) {
  uint64_t v[8];
  for (int i = 0; i < 8; i++) v[i] = state[i];
  uint64_t bc = v[1] ^ v[2];
  (eight_rounds<R, S0 + 2 * R>(v, bc, cur, lane, w, next, first, second), ...);
  for (int i = 0; i < 8; i++) state[i] += v[i];
}

template <int... S>
[[gnu::always_inline]] inline void whole_schedule(u64x4 w[8], pair_schedule &out,
                                                  const uint8_t *first, const uint8_t *second,
                                                  std::integer_sequence<int, S...>) {
  (schedule_step<S>(w, out, first, second), ...);
}

[[gnu::always_inline]] inline void compress_pairs(uint64_t state[8], const uint8_t *data,
                                                  size_t blocks) {
  if (!blocks) return;
  pair_schedule sched[2];
  u64x4 w[8];
  // A lone last block is scheduled in both lanes; only the first is used.
  whole_schedule(w, sched[0], data, blocks > 1 ? data + 128 : data,
                 std::make_integer_sequence<int, 40>{});
  for (int cur = 0;; cur ^= 1) {
    const size_t in_pair = blocks > 1 ? 2 : 1;
    blocks -= in_pair;
    data += 128 * in_pair;
    // The next pair's schedule. During the last pair it is computed from
    // the last block again and thrown away, which keeps the rounds' code
    // free of branches; a lone last block needs only the first half.
    const uint8_t *first = blocks ? data : data - 128;
    const uint8_t *second = blocks > 1 ? first + 128 : first;
    block_rounds<0>(state, sched[cur], 0, w, sched[cur ^ 1], first, second,
                    std::make_integer_sequence<int, 10>{});
    if (in_pair == 2)
      block_rounds<20>(state, sched[cur], 2, w, sched[cur ^ 1], first, second,
                       std::make_integer_sequence<int, 10>{});
    if (!blocks) return;
  }
}

}  // namespace

__attribute__((target("avx2,bmi,bmi2"))) void orvik_sha512_compress_avx2(uint64_t state[8],
                                                                          const uint8_t *data,
                                                                          size_t blocks) {
  compress_pairs(state, data, blocks);
}

__attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl"))) void orvik_sha512_compress_avx512(
    uint64_t state[8], const uint8_t *data, size_t blocks) {
  compress_pairs(state, data, blocks);
}

#endif
