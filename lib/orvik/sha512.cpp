// SPDX-License-Identifier: MIT
// SHA-384, SHA-512, SHA-512/224 and SHA-512/256 (FIPS 180-4, sections 6.4
// to 6.7); contracts in sha2.hpp and hash.hpp. The portable block function
// and the choice of block function are here; the AVX2 and AVX-512 ones are
// in sha512_x86.cpp.
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "hash.hpp"
#include "hash_block.hpp"
#include "sha2.hpp"
#include "sha_compress.hpp"
#include "hash_descriptor.hpp"

// Section 4.2.3.
alignas(64) constexpr uint64_t orvik_sha512_k[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

namespace {

inline uint64_t load_be64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

constexpr const auto &k = orvik_sha512_k;

// Two message words in one vector. The schedule runs two words at a time,
// sixteen rounds ahead of their use, so it overlaps the rounds' scalar work
// instead of lengthening it; on x86-64 the vectors are SSE2 registers.
typedef uint64_t u64x2 __attribute__((vector_size(16)));

template <int N>
inline u64x2 rotr2(u64x2 x) {
  return (x >> N) | (x << (64 - N));
}

// W[T] and W[T + 1] (section 6.4.2, step 1) for even T from 16 to 78. w[j]
// holds the words 2j and 2j + 1 of the last sixteen, by index mod 16; the
// new pair replaces the oldest. Their sums with the round constants go to
// wk, where the rounds take them.
template <int T>
[[gnu::always_inline]] inline void schedule_pair(u64x2 w[8], uint64_t wk[16]) {
  constexpr int g = (T / 2) % 8;
  const u64x2 w15 = __builtin_shufflevector(w[g], w[(g + 1) % 8], 1, 2);
  const u64x2 w7 = __builtin_shufflevector(w[(g + 4) % 8], w[(g + 5) % 8], 1, 2);
  const u64x2 w2 = w[(g + 7) % 8];
  const u64x2 s0 = rotr2<1>(w15) ^ rotr2<8>(w15) ^ (w15 >> 7);
  const u64x2 s1 = rotr2<19>(w2) ^ rotr2<61>(w2) ^ (w2 >> 6);
  w[g] += s0 + w7 + s1;
  const u64x2 sum = w[g] + u64x2{k[T], k[T + 1]};
  std::memcpy(&wk[T % 16], &sum, sizeof sum);
}

// Round t (section 6.4.2, step 3), with W[t] + K[t] taken from wk. The
// caller rotates the roles of a..h instead of moving values.
template <int T>
[[gnu::always_inline]] inline void round(uint64_t a, uint64_t b, uint64_t c, uint64_t &d, uint64_t e, uint64_t f,
                  uint64_t g, uint64_t &h, const uint64_t wk[16]) {
  // Sigma1(e) = rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41) and Sigma0(a) =
  // rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39), with the rotations nested so
  // that each needs only one copy of its input.
  uint64_t sigma1 = std::rotr(e ^ std::rotr(e ^ std::rotr(e, 23), 4), 14);
  uint64_t sigma0 = std::rotr(a ^ std::rotr(a ^ std::rotr(a, 5), 6), 28);
  // The sum is ordered so that the terms known early are added first and
  // sigma1, the last to be ready, last of all.
  uint64_t t1 = sigma1 + ((g ^ (e & (f ^ g))) + (h + wk[T % 16]));
  d += t1;
  h = t1 + sigma0 + ((a & b) | (c & (a | b)));
}

// Rounds T and T + 1, then the words of rounds T + 16 and T + 17 into the
// places the two rounds have just read.
template <int T>
[[gnu::always_inline]] inline void two_rounds(uint64_t v[8], u64x2 w[8], uint64_t wk[16]) {
  constexpr int r = T % 8;
  round<T>(v[(8 - r) % 8], v[(9 - r) % 8], v[(10 - r) % 8], v[(11 - r) % 8], v[(12 - r) % 8],
           v[(13 - r) % 8], v[(14 - r) % 8], v[(15 - r) % 8], wk);
  round<T + 1>(v[(7 - r) % 8], v[(8 - r) % 8], v[(9 - r) % 8], v[(10 - r) % 8], v[(11 - r) % 8],
               v[(12 - r) % 8], v[(13 - r) % 8], v[(14 - r) % 8], wk);
  if constexpr (T + 16 < 80) schedule_pair<T + 16>(w, wk);
}

template <int... T>
[[gnu::always_inline]] inline void all_rounds(uint64_t v[8], u64x2 w[8], uint64_t wk[16], std::integer_sequence<int, T...>) {
  (two_rounds<2 * T>(v, w, wk), ...);
}

struct compress_into {
  uint64_t *state;
  orvik_sha512_compress_func *compress;
  void operator()(const uint8_t *data, size_t blocks) const { compress(state, data, blocks); }
};

// The output routine of the four algorithms: pads, then writes the leading
// length bytes (at most size) of the state words, the last of them cut
// short when size is not a whole number of words, and resets with init. The
// high half of the 128-bit bit count holds the three bits shifted out of
// the byte count.
void sha512_write_digest(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, unsigned size,
                         uint32_t length, uint8_t *dst, void (*init)(orvik_sha512_ctx *)) {
  assert(length <= size);
  compress_into compress{ctx->state, block_func};
  orvik_hash_block::pad<128, 16>(ctx->block, ctx->count, compress);
  orvik_hash_block::put_be64(ctx->block + 112, ctx->count >> 61);
  orvik_hash_block::put_be64(ctx->block + 120, ctx->count << 3);
  compress(ctx->block, 1);
  orvik_hash_block::put_digest(ctx->state, (size + 7) / 8, orvik_hash_block::put_be64, length, dst);
  init(ctx);
}

void set_state(orvik_sha512_ctx *ctx, const uint64_t (&iv)[8]) {
  std::memcpy(ctx->state, iv, sizeof iv);
  ctx->count = 0;
}

}  // namespace

void orvik_sha512_compress_portable(uint64_t state[8], const uint8_t *data, size_t blocks) {
  uint64_t v[8];
  std::memcpy(v, state, sizeof v);
  for (; blocks; blocks--, data += 128) {
    u64x2 w[8];
    uint64_t wk[16];
    for (int j = 0; j < 8; j++) {
      uint64_t w0 = load_be64(data + 16 * j), w1 = load_be64(data + 16 * j + 8);
      w[j] = u64x2{w0, w1};
      wk[2 * j] = w0 + k[2 * j];
      wk[2 * j + 1] = w1 + k[2 * j + 1];
    }
    all_rounds(v, w, wk, std::make_integer_sequence<int, 40>{});
    for (int i = 0; i < 8; i++) v[i] = state[i] += v[i];
  }
}

namespace {

constexpr orvik_block_impl<orvik_sha512_compress_func> sha512_impls[] = {
#if ORVIK_HAVE_SHA512_AVX
    {"avx512", "AVX-512VL", orvik_cpu_has_avx512vl, orvik_sha512_compress_avx512},
    {"avx2", "AVX2 and BMI", orvik_cpu_has_avx2_bmi2, orvik_sha512_compress_avx2},
#endif
    {"portable", nullptr, nullptr, orvik_sha512_compress_portable},
};

}  // namespace

constinit const std::span<const orvik_block_impl<orvik_sha512_compress_func>> orvik_sha512_compress_impls{
    sha512_impls};

namespace {

// The choice, made on the first call; in line in the updates and digests,
// where asking costs the test of its guard.
inline orvik_sha512_compress_func *compress_chosen() {
  static orvik_sha512_compress_func *const selected = orvik_block_choose(orvik_sha512_compress_impls, orvik_cpu_read());
  return selected;
}

}  // namespace

orvik_sha512_compress_func *orvik_sha512_compress_selected() { return compress_chosen(); }

// Section 5.3.4.
void orvik_sha384_init(orvik_sha512_ctx *ctx) {
  static constexpr uint64_t iv[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                     0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                     0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
  set_state(ctx, iv);
}

// Section 5.3.5.
void orvik_sha512_init(orvik_sha512_ctx *ctx) {
  static constexpr uint64_t iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                     0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                     0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  set_state(ctx, iv);
}

// Section 5.3.6.1: SHA-512 with each word of its initial value XORed with
// a5a5a5a5a5a5a5a5, of the names "SHA-512/224" and "SHA-512/256"; the
// values of sections 5.3.6.2 and 5.3.6.3.
void orvik_sha512_224_init(orvik_sha512_ctx *ctx) {
  static constexpr uint64_t iv[8] = {0x8c3d37c819544da2, 0x73e1996689dcd4d6, 0x1dfab7ae32ff9c82,
                                     0x679dd514582f9fcf, 0x0f6d2b697bd44da8, 0x77e36f7304c48942,
                                     0x3f9d85a86a1d36c8, 0x1112e6ad91d692a1};
  set_state(ctx, iv);
}

void orvik_sha512_256_init(orvik_sha512_ctx *ctx) {
  static constexpr uint64_t iv[8] = {0x22312194fc2bf72c, 0x9f555fa3c84c64c2, 0x2393b86b6f53b151,
                                     0x963877195940eabd, 0x96283ee2a88effe3, 0xbe5e1e2553863992,
                                     0x2b0199fc2c85b8aa, 0x0eb72ddc81c52ca2};
  set_state(ctx, iv);
}

void orvik_sha512_update_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                               const uint8_t *data) {
  orvik_hash_block::update<128>(ctx->block, ctx->count, length, data, compress_into{ctx->state, block_func});
}

void orvik_sha384_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                               uint8_t *dst) {
  sha512_write_digest(block_func, ctx, ORVIK_SHA384_DIGEST_SIZE, length, dst, orvik_sha384_init);
}

void orvik_sha512_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                               uint8_t *dst) {
  sha512_write_digest(block_func, ctx, ORVIK_SHA512_DIGEST_SIZE, length, dst, orvik_sha512_init);
}

void orvik_sha512_224_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                                   uint8_t *dst) {
  sha512_write_digest(block_func, ctx, ORVIK_SHA512_224_DIGEST_SIZE, length, dst, orvik_sha512_224_init);
}

void orvik_sha512_256_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                                   uint8_t *dst) {
  sha512_write_digest(block_func, ctx, ORVIK_SHA512_256_DIGEST_SIZE, length, dst, orvik_sha512_256_init);
}

void orvik_sha512_update(orvik_sha512_ctx *ctx, uint32_t length, const uint8_t *data) {
  orvik_sha512_update_using(compress_chosen(), ctx, length, data);
}

void orvik_sha384_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_sha384_digest_using(compress_chosen(), ctx, length, dst);
}

void orvik_sha512_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_sha512_digest_using(compress_chosen(), ctx, length, dst);
}

void orvik_sha512_224_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_sha512_224_digest_using(compress_chosen(), ctx, length, dst);
}

void orvik_sha512_256_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_sha512_256_digest_using(compress_chosen(), ctx, length, dst);
}

const orvik_hash orvik_sha384 =
    orvik_hash_descriptor<orvik_sha384_init, orvik_sha512_update, orvik_sha384_digest>("sha384", ORVIK_SHA384_DIGEST_SIZE, ORVIK_SHA512_BLOCK_SIZE);

const orvik_hash orvik_sha512 =
    orvik_hash_descriptor<orvik_sha512_init, orvik_sha512_update, orvik_sha512_digest>("sha512", ORVIK_SHA512_DIGEST_SIZE, ORVIK_SHA512_BLOCK_SIZE);

const orvik_hash orvik_sha512_224 =
    orvik_hash_descriptor<orvik_sha512_224_init, orvik_sha512_update, orvik_sha512_224_digest>("sha512-224", ORVIK_SHA512_224_DIGEST_SIZE, ORVIK_SHA512_BLOCK_SIZE);

const orvik_hash orvik_sha512_256 =
    orvik_hash_descriptor<orvik_sha512_256_init, orvik_sha512_update, orvik_sha512_256_digest>("sha512-256", ORVIK_SHA512_256_DIGEST_SIZE, ORVIK_SHA512_BLOCK_SIZE);
