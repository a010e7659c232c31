// The SHA-512 block function on AVX2 and BMI2, and the run-time choice
// between it and the portable one; see sha_compress.hpp. As in
// sha_x86.cpp the functions carry their own target attributes, so the
// rest of the library stays built for the baseline CPU.
//
// Blocks go in pairs. The message schedule of both blocks of a pair runs
// in 256-bit vectors, the low 128-bit lane for the first block and the
// high lane for the second, two words of each at a time; it writes
// W[t] + K[t] of all 80 rounds to a buffer. The scalar rounds then read
// the buffer, and while they run for one pair the vector unit computes
// the schedule of the next pair into a second buffer, a few steps after
// every eight rounds, so the two kinds of work overlap.
#include "sha_compress.hpp"

#if defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

#include <bit>
#include <utility>

#define ORVIK_SHA512_TARGET __attribute__((target("avx2,bmi2")))
#define ORVIK_SHA512_INLINE ORVIK_SHA512_TARGET __attribute__((always_inline)) inline

namespace {

// W[t] + K[t] of the two blocks of a pair: for even t, the four words
// from 2t are W[t], W[t+1] of the first block, then the same of the
// second.
struct pair_schedule {
  alignas(32) uint64_t wk[4 * 40];
};

// x >> n ^ x << (64 - n) is the rotation; the terms of the small sigmas
// are xored straight away, without or-ing each rotation together first.
template <int N>
ORVIK_SHA512_INLINE __m256i shr(__m256i x) {
  return _mm256_srli_epi64(x, N);
}

template <int N>
ORVIK_SHA512_INLINE __m256i shl(__m256i x) {
  return _mm256_slli_epi64(x, N);
}

ORVIK_SHA512_INLINE __m256i x3(__m256i a, __m256i b, __m256i c) {
  return _mm256_xor_si256(_mm256_xor_si256(a, b), c);
}

// Step S of 40 of the schedule of a pair: W[2S] and W[2S + 1] of both
// blocks. w[j] holds words 2j and 2j + 1 of the last sixteen, by index
// mod 16; the new pair replaces the oldest. The first eight steps load
// the message words, big-endian, a 128-bit lane from each block.
template <int S>
ORVIK_SHA512_INLINE void schedule_step(__m256i w[8], pair_schedule &out, const uint8_t *first,
                                       const uint8_t *second, __m256i byte_swap) {
  constexpr int g = S % 8;
  if constexpr (S < 8) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + 16 * S));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second + 16 * S));
    w[g] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), byte_swap);
  } else {
    // W[t-15] is the high word of w[g] with the low word of the next.
    const __m256i w15 = _mm256_alignr_epi8(w[(g + 1) % 8], w[g], 8);
    const __m256i w7 = _mm256_alignr_epi8(w[(g + 5) % 8], w[(g + 4) % 8], 8);
    const __m256i w2 = w[(g + 7) % 8];
    // s0 = rotr 1 ^ rotr 8 ^ shr 7; s1 = rotr 19 ^ rotr 61 ^ shr 6.
    const __m256i s0 = _mm256_xor_si256(x3(shr<1>(w15), shl<63>(w15), shr<8>(w15)),
                                        _mm256_xor_si256(shl<56>(w15), shr<7>(w15)));
    const __m256i s1 = _mm256_xor_si256(x3(shr<19>(w2), shl<45>(w2), shr<61>(w2)),
                                        _mm256_xor_si256(shl<3>(w2), shr<6>(w2)));
    w[g] = _mm256_add_epi64(_mm256_add_epi64(w[g], s0), _mm256_add_epi64(w7, s1));
  }
  const __m256i k = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i *>(orvik_sha512_k + 2 * S)));
  _mm256_store_si256(reinterpret_cast<__m256i *>(out.wk + 4 * S), _mm256_add_epi64(w[g], k));
}

// One round with W[t] + K[t] in wk. The caller rotates the roles of a..h
// instead of moving values; c enters only through bc, which holds b ^ c on entry and a ^ b on return,
// which is b ^ c of the next round, for Maj(a, b, c) = (a ^ b) & (b ^ c) ^ b.
ORVIK_SHA512_INLINE void round(uint64_t a, uint64_t b, uint64_t &d, uint64_t e,
                               uint64_t f, uint64_t g, uint64_t &h, uint64_t &bc, uint64_t wk) {
  h += wk + (g ^ (e & (f ^ g)));
  h += std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
  d += h;
  const uint64_t ab = a ^ b;
  h += (std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39)) + ((ab & bc) ^ b);
  bc = ab;
}

// Rounds 8R to 8R + 7 of the block at offset `lane` of the current pair's
// schedule, then schedule steps S and S + 1 of the next pair, when S < 40.
template <int R, int S>
ORVIK_SHA512_INLINE void eight_rounds(uint64_t v[8], uint64_t &bc, const pair_schedule &cur,
                                      int lane, __m256i w[8], pair_schedule &next,
                                      const uint8_t *first, const uint8_t *second,
                                      __m256i byte_swap) {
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
    schedule_step<S>(w, next, first, second, byte_swap);
    schedule_step<S + 1>(w, next, first, second, byte_swap);
  }
}

// The 80 rounds of one block of the current pair, with the steps from
// S0 of the next pair's schedule spread over them.
template <int S0, int... R>
ORVIK_SHA512_INLINE void block_rounds(uint64_t state[8], const pair_schedule &cur, int lane,
                                      __m256i w[8], pair_schedule &next, const uint8_t *first,
                                      const uint8_t *second, __m256i byte_swap,
                                      std::integer_sequence<int, R...>) {
  uint64_t v[8];
  for (int i = 0; i < 8; i++) v[i] = state[i];
  uint64_t bc = v[1] ^ v[2];
  (eight_rounds<R, S0 + 2 * R>(v, bc, cur, lane, w, next, first, second, byte_swap), ...);
  for (int i = 0; i < 8; i++) state[i] += v[i];
}

template <int... S>
ORVIK_SHA512_INLINE void whole_schedule(__m256i w[8], pair_schedule &out, const uint8_t *first,
                                        const uint8_t *second, __m256i byte_swap,
                                        std::integer_sequence<int, S...>) {
  (schedule_step<S>(w, out, first, second, byte_swap), ...);
}

}  // namespace

ORVIK_SHA512_TARGET void orvik_sha512_compress_avx2(uint64_t state[8], const uint8_t *data,
                                                    size_t blocks) {
  if (!blocks) return;
  // Reverses the bytes of each 64-bit word.
  const __m256i byte_swap = _mm256_set_epi64x(0x08090a0b0c0d0e0fULL, 0x0001020304050607ULL,
                                              0x08090a0b0c0d0e0fULL, 0x0001020304050607ULL);
  pair_schedule sched[2];
  __m256i w[8];
  // A lone last block is scheduled in both lanes; only the first is used.
  whole_schedule(w, sched[0], data, blocks > 1 ? data + 128 : data, byte_swap,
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
    block_rounds<0>(state, sched[cur], 0, w, sched[cur ^ 1], first, second, byte_swap,
                    std::make_integer_sequence<int, 10>{});
    if (in_pair == 2)
      block_rounds<20>(state, sched[cur], 2, w, sched[cur ^ 1], first, second, byte_swap,
                       std::make_integer_sequence<int, 10>{});
    if (!blocks) return;
  }
}

bool orvik_cpu_has_avx2_bmi2() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool osxsave = ecx & (1u << 27), avx = ecx & (1u << 28);
  if (!osxsave || !avx) return false;
  // The system must save the SSE and AVX register state (XCR0 bits 1, 2).
  unsigned xcr0_lo, xcr0_hi;
  __asm__("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  if ((xcr0_lo & 6) != 6) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool avx2 = ebx & (1u << 5), bmi2 = ebx & (1u << 8);
  return avx2 && bmi2;
}

#else

// Never selected: orvik_cpu_has_avx2_bmi2() is false here. It exists so
// the tests link on every platform.
void orvik_sha512_compress_avx2(uint64_t state[8], const uint8_t *data, size_t blocks) {
  orvik_sha512_compress_portable(state, data, blocks);
}

bool orvik_cpu_has_avx2_bmi2() { return false; }

#endif

orvik_sha512_compress_func *orvik_sha512_compress_selected() {
  static orvik_sha512_compress_func *const selected =
      orvik_cpu_has_avx2_bmi2() ? orvik_sha512_compress_avx2 : orvik_sha512_compress_portable;
  return selected;
}
