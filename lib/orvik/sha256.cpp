// SPDX-License-Identifier: MIT
// SHA-224 and SHA-256 (FIPS 180-4, sections 6.2 and 6.3); contracts in
// sha2.hpp and hash.hpp. The portable block function and the choice of
// block function are here; the SHA-NI one is in sha_x86.cpp, the ARMv8 one
// in sha_arm.cpp.
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "hash.hpp"
#include "hash_block.hpp"
#include "hash_descriptor.hpp"
#include "sha2.hpp"
#include "sha_compress.hpp"

// Section 4.2.2.
alignas(16) constexpr uint32_t orvik_sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

inline uint32_t load_be32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

constexpr const auto &k = orvik_sha256_k;

// Round t (section 6.2.2, step 3). w[0..15] holds W[t-16..t-1] by index
// mod 16; from round 16 on W[t] replaces W[t-16] in place. The caller
// rotates the roles of a..h instead of moving values.
template <int T>
[[gnu::always_inline]] inline void round(uint32_t a, uint32_t b, uint32_t c, uint32_t &d, uint32_t e, uint32_t f,
                  uint32_t g, uint32_t &h, uint32_t w[16]) {
  if constexpr (T >= 16) {
    uint32_t w15 = w[(T - 15) & 15], w2 = w[(T - 2) & 15];
    uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
    uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
    w[T & 15] += s0 + w[(T - 7) & 15] + s1;
  }
  // Sigma1(e) = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25) and Sigma0(a) =
  // rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22), with the rotations nested so
  // that each needs only one copy of its input.
  uint32_t sigma1 = std::rotr(e ^ std::rotr(e ^ std::rotr(e, 14), 5), 6);
  uint32_t sigma0 = std::rotr(a ^ std::rotr(a ^ std::rotr(a, 9), 11), 2);
  // The sum is ordered so that the terms known early are added first and
  // sigma1, the last to be ready, last of all.
  uint32_t t1 = sigma1 + ((g ^ (e & (f ^ g))) + (h + k[T] + w[T & 15]));
  d += t1;
  h = t1 + sigma0 + ((a & b) | (c & (a | b)));
}

template <int T>
[[gnu::always_inline]] inline void eight_rounds(uint32_t v[8], uint32_t w[16]) {
  round<T>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], w);
  round<T + 1>(v[7], v[0], v[1], v[2], v[3], v[4], v[5], v[6], w);
  round<T + 2>(v[6], v[7], v[0], v[1], v[2], v[3], v[4], v[5], w);
  round<T + 3>(v[5], v[6], v[7], v[0], v[1], v[2], v[3], v[4], w);
  round<T + 4>(v[4], v[5], v[6], v[7], v[0], v[1], v[2], v[3], w);
  round<T + 5>(v[3], v[4], v[5], v[6], v[7], v[0], v[1], v[2], w);
  round<T + 6>(v[2], v[3], v[4], v[5], v[6], v[7], v[0], v[1], w);
  round<T + 7>(v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[0], w);
}

template <int... T>
[[gnu::always_inline]] inline void all_rounds(uint32_t v[8], uint32_t w[16], std::integer_sequence<int, T...>) {
  (eight_rounds<8 * T>(v, w), ...);
}

struct compress_into {
  uint32_t *state;
  orvik_sha256_compress_func *compress;
  void operator()(const uint8_t *data, size_t blocks) const { compress(state, data, blocks); }
};

// The output routine of both algorithms: pads, then writes the leading
// length bytes of the first `words` state words, and resets with init.
void sha256_write_digest(orvik_sha256_compress_func *block_func, orvik_sha256_ctx *ctx, unsigned words,
                         uint32_t length, uint8_t *dst, void (*init)(orvik_sha256_ctx *)) {
  assert(length <= 4 * words);
  compress_into compress{ctx->state, block_func};
  orvik_hash_block::pad<64, 8>(ctx->block, ctx->count, compress);
  orvik_hash_block::put_be64(ctx->block + 56, ctx->count << 3);
  compress(ctx->block, 1);
  orvik_hash_block::put_digest(ctx->state, words, orvik_hash_block::put_be32, length, dst);
  init(ctx);
}

void set_state(orvik_sha256_ctx *ctx, const uint32_t (&iv)[8]) {
  std::memcpy(ctx->state, iv, sizeof iv);
  ctx->count = 0;
}

}  // namespace

void orvik_sha256_compress_portable(uint32_t state[8], const uint8_t *data, size_t blocks) {
  uint32_t v[8];
  std::memcpy(v, state, sizeof v);
  for (; blocks; blocks--, data += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = load_be32(data + 4 * i);
    all_rounds(v, w, std::make_integer_sequence<int, 8>{});
    for (int i = 0; i < 8; i++) v[i] = state[i] += v[i];
  }
}

namespace {

constexpr orvik_block_impl<orvik_sha256_compress_func> sha256_impls[] = {
#if ORVIK_HAVE_SHA_NI
    {"shani", "the SHA extensions", orvik_cpu_has_sha_ni, orvik_sha256_compress_shani},
#endif
#if ORVIK_HAVE_SHA_ARMV8
    {"armv8", "the ARMv8 SHA-256 instructions", orvik_cpu_has_armv8_sha2, orvik_sha256_compress_armv8},
#endif
    {"portable", nullptr, nullptr, orvik_sha256_compress_portable},
};

}  // namespace

constinit const std::span<const orvik_block_impl<orvik_sha256_compress_func>> orvik_sha256_compress_impls{
    sha256_impls};

namespace {

// The choice, made on the first call; in line in the updates and digests,
// where asking costs the test of its guard.
inline orvik_sha256_compress_func *compress_chosen() {
  static orvik_sha256_compress_func *const selected = orvik_block_choose(orvik_sha256_compress_impls, orvik_cpu_read());
  return selected;
}

}  // namespace

orvik_sha256_compress_func *orvik_sha256_compress_selected() { return compress_chosen(); }

// Section 5.3.2.
void orvik_sha224_init(orvik_sha256_ctx *ctx) {
  static constexpr uint32_t iv[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                     0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
  set_state(ctx, iv);
}

// Section 5.3.3.
void orvik_sha256_init(orvik_sha256_ctx *ctx) {
  static constexpr uint32_t iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  set_state(ctx, iv);
}

void orvik_sha256_update_using(orvik_sha256_compress_func *block_func, orvik_sha256_ctx *ctx, uint32_t length,
                               const uint8_t *data) {
  orvik_hash_block::update<64>(ctx->block, ctx->count, length, data, compress_into{ctx->state, block_func});
}

void orvik_sha224_digest_using(orvik_sha256_compress_func *block_func, orvik_sha256_ctx *ctx, uint32_t length,
                               uint8_t *dst) {
  sha256_write_digest(block_func, ctx, ORVIK_SHA224_DIGEST_SIZE / 4, length, dst, orvik_sha224_init);
}

void orvik_sha256_digest_using(orvik_sha256_compress_func *block_func, orvik_sha256_ctx *ctx, uint32_t length,
                               uint8_t *dst) {
  sha256_write_digest(block_func, ctx, ORVIK_SHA256_DIGEST_SIZE / 4, length, dst, orvik_sha256_init);
}

void orvik_sha256_update(orvik_sha256_ctx *ctx, uint32_t length, const uint8_t *data) {
  orvik_sha256_update_using(compress_chosen(), ctx, length, data);
}

void orvik_sha224_digest(orvik_sha256_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_sha224_digest_using(compress_chosen(), ctx, length, dst);
}

void orvik_sha256_digest(orvik_sha256_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_sha256_digest_using(compress_chosen(), ctx, length, dst);
}

const orvik_hash orvik_sha224 =
    orvik_hash_descriptor<orvik_sha224_init, orvik_sha256_update, orvik_sha224_digest>("sha224", ORVIK_SHA224_DIGEST_SIZE, ORVIK_SHA256_BLOCK_SIZE);

const orvik_hash orvik_sha256 =
    orvik_hash_descriptor<orvik_sha256_init, orvik_sha256_update, orvik_sha256_digest>("sha256", ORVIK_SHA256_DIGEST_SIZE, ORVIK_SHA256_BLOCK_SIZE);
