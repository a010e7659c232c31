// SPDX-License-Identifier: MIT
// The BLAKE2b compression functions on AVX2, and on AVX-512VL; see
// blake2_compress.hpp. As in sha512_x86.cpp the entry points carry their
// own target attributes, so the rest of the library stays built for the
// baseline CPU.
//
// The 4x4 working vector is held as its four rows, one 256-bit vector
// each: a = v0..v3, b = v4..v7, c = v8..v11, d = v12..v15, so one vector
// operation does a step of G on all four columns at once. For the
// diagonals the rows a, c and d are rotated against b, whose lane j then
// meets a(j-1), c(j+1) and d(j+2): b is the row G computes last, and
// leaving it in place keeps the rotations off the chain of dependent
// steps from one half of a round to the next.
#include "blake2_compress.hpp"

#if ORVIK_HAVE_BLAKE2B_AVX

#include <cstring>
#include <utility>

// The vectors are the compiler's generic ones rather than intrinsics, so
// that one body serves both entry points below, each compiled for its own
// target. With AVX2 the rotations by 32, 24 and 16 bits are moves of
// whole bytes, which a shuffle does in one instruction; AVX-512VL has a
// rotation instruction for all four.
namespace {

typedef uint64_t u64x4 __attribute__((vector_size(32)));
typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef uint8_t u8x32 __attribute__((vector_size(32)));

// x = rotr(x, N) in each lane. The helpers take references, as taking
// and returning vectors by value would need the AVX calling convention.
template <int N, bool Rotate>
[[gnu::always_inline]] inline void rotr(u64x4 &x) {
  if constexpr (Rotate || N == 63) {
    x = (x >> N) | (x << (64 - N));
  } else if constexpr (N == 32) {
    u32x8 w;
    std::memcpy(&w, &x, sizeof w);
    w = __builtin_shufflevector(w, w, 1, 0, 3, 2, 5, 4, 7, 6);
    std::memcpy(&x, &w, sizeof x);
  } else {
    // Byte j of each lane's result is byte j + N / 8 of its input.
    constexpr int k = N / 8;
    u8x32 b;
    std::memcpy(&b, &x, sizeof b);
#define ORVIK_LANE(base)                                                                             \
  base + (0 + k) % 8, base + (1 + k) % 8, base + (2 + k) % 8, base + (3 + k) % 8, base + (4 + k) % 8, \
      base + (5 + k) % 8, base + (6 + k) % 8, base + (7 + k) % 8
    b = __builtin_shufflevector(b, b, ORVIK_LANE(0), ORVIK_LANE(8), ORVIK_LANE(16), ORVIK_LANE(24));
#undef ORVIK_LANE
    std::memcpy(&x, &b, sizeof x);
  }
}

// The four G of one half of a round (section 3.1), x and y their message
// words.
template <bool Rotate>
[[gnu::always_inline]] inline void g4(u64x4 &a, u64x4 &b, u64x4 &c, u64x4 &d, const u64x4 &x, const u64x4 &y) {
  a += b + x;
  d ^= a;
  rotr<32, Rotate>(d);
  c += d;
  b ^= c;
  rotr<24, Rotate>(b);
  a += b + y;
  d ^= a;
  rotr<16, Rotate>(d);
  c += d;
  b ^= c;
  rotr<63, Rotate>(b);
}

// Round R. The columns take the message words of the schedule's even and
// odd places 0 to 7; the diagonal G of lane j is the one on b's word j,
// G7 in lane 0 and G4 to G6 in lanes 1 to 3.
template <int R, bool Rotate>
[[gnu::always_inline]] inline void round(u64x4 &a, u64x4 &b, u64x4 &c, u64x4 &d, const uint64_t m[16]) {
  constexpr const uint8_t *s = orvik_blake2_sigma[R % 10];
  g4<Rotate>(a, b, c, d, u64x4{m[s[0]], m[s[2]], m[s[4]], m[s[6]]}, u64x4{m[s[1]], m[s[3]], m[s[5]], m[s[7]]});
  a = __builtin_shufflevector(a, a, 3, 0, 1, 2);
  c = __builtin_shufflevector(c, c, 1, 2, 3, 0);
  d = __builtin_shufflevector(d, d, 2, 3, 0, 1);
  g4<Rotate>(a, b, c, d, u64x4{m[s[14]], m[s[8]], m[s[10]], m[s[12]]},
             u64x4{m[s[15]], m[s[9]], m[s[11]], m[s[13]]});
  a = __builtin_shufflevector(a, a, 1, 2, 3, 0);
  c = __builtin_shufflevector(c, c, 3, 0, 1, 2);
  d = __builtin_shufflevector(d, d, 2, 3, 0, 1);
}

template <bool Rotate, int... R>
[[gnu::always_inline]] inline void all_rounds(u64x4 &a, u64x4 &b, u64x4 &c, u64x4 &d, const uint64_t m[16],
                                              std::integer_sequence<int, R...>) {
  (round<R, Rotate>(a, b, c, d, m), ...);
}

template <bool Rotate>
[[gnu::always_inline]] inline void compress_blocks(uint64_t state[8], const uint8_t *data, size_t blocks,
                                                   uint64_t counter, bool last) {
  u64x4 h0, h1, iv0, iv1;
  std::memcpy(&h0, state, sizeof h0);
  std::memcpy(&h1, state + 4, sizeof h1);
  std::memcpy(&iv0, orvik_blake2b_iv, sizeof iv0);
  std::memcpy(&iv1, orvik_blake2b_iv + 4, sizeof iv1);
  for (; blocks; blocks--, data += ORVIK_BLAKE2B_BLOCK_SIZE, counter += ORVIK_BLAKE2B_BLOCK_SIZE) {
    // The words are little-endian, as this CPU's are.
    uint64_t m[16];
    std::memcpy(m, data, sizeof m);
    u64x4 a = h0, b = h1, c = iv0;
    u64x4 d = iv1 ^ u64x4{counter, 0, last && blocks == 1 ? ~uint64_t{0} : 0, 0};
    all_rounds<Rotate>(a, b, c, d, m, std::make_integer_sequence<int, 12>{});
    h0 ^= a ^ c;
    h1 ^= b ^ d;
  }
  std::memcpy(state, &h0, sizeof h0);
  std::memcpy(state + 4, &h1, sizeof h1);
}

}  // namespace

__attribute__((target("avx2,bmi,bmi2"))) void orvik_blake2b_compress_avx2(uint64_t state[8], const uint8_t *data,
                                                                           size_t blocks, uint64_t counter,
                                                                           bool last) {
  compress_blocks<false>(state, data, blocks, counter, last);
}

__attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl"))) void orvik_blake2b_compress_avx512(
    uint64_t state[8], const uint8_t *data, size_t blocks, uint64_t counter, bool last) {
  compress_blocks<true>(state, data, blocks, counter, last);
}

#endif
