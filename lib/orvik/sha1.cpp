// SPDX-License-Identifier: MIT
// SHA-1 (FIPS 180-4, section 6.1); contracts in sha1.hpp and hash.hpp. The
// portable block function and the choice of block function are here; the
// SHA-NI one is in sha_x86.cpp, the ARMv8 one in sha_arm.cpp.
#include "sha1.hpp"

#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "hash.hpp"
#include "hash_block.hpp"
#include "hash_descriptor.hpp"
#include "sha_compress.hpp"

namespace {

inline uint32_t load_be32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Round functions of section 4.1.1, indexed by the round's quarter.
template <int Quarter>
inline uint32_t f(uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (Quarter == 0) return d ^ (b & (c ^ d));
  if constexpr (Quarter == 2) return (b & c) | (d & (b | c));
  return b ^ c ^ d;
}

constexpr uint32_t k[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

// Round t: the words w[0..15] hold W[t-16..t-1] by index mod 16; from
// round 16 on W[t] replaces W[t-16] in place. The caller rotates the
// roles of a..e instead of moving values.
template <int T>
[[gnu::always_inline]] inline void round(uint32_t a, uint32_t &b, uint32_t c, uint32_t d, uint32_t &e, uint32_t w[16]) {
  if constexpr (T >= 16)
    w[T & 15] = std::rotl(w[(T - 3) & 15] ^ w[(T - 8) & 15] ^ w[(T - 14) & 15] ^ w[T & 15], 1);
  e += std::rotl(a, 5) + f<T / 20>(b, c, d) + k[T / 20] + w[T & 15];
  b = std::rotl(b, 30);
}

template <int T>
[[gnu::always_inline]] inline void five_rounds(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t &e,
                        uint32_t w[16]) {
  round<T>(a, b, c, d, e, w);
  round<T + 1>(e, a, b, c, d, w);
  round<T + 2>(d, e, a, b, c, w);
  round<T + 3>(c, d, e, a, b, w);
  round<T + 4>(b, c, d, e, a, w);
}

template <int... T>
[[gnu::always_inline]] inline void all_rounds(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t &e,
                       uint32_t w[16], std::integer_sequence<int, T...>) {
  (five_rounds<5 * T>(a, b, c, d, e, w), ...);
}

struct compress_into {
  uint32_t *state;
  orvik_sha1_compress_func *compress;
  void operator()(const uint8_t *data, size_t blocks) const { compress(state, data, blocks); }
};

}  // namespace

void orvik_sha1_compress_portable(uint32_t state[5], const uint8_t *data, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (; blocks; blocks--, data += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = load_be32(data + 4 * i);
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
    all_rounds(a, b, c, d, e, w, std::make_integer_sequence<int, 16>{});
    a += a0;
    b += b0;
    c += c0;
    d += d0;
    e += e0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
  state[4] = e;
}

namespace {

constexpr orvik_block_impl<orvik_sha1_compress_func> sha1_impls[] = {
#if ORVIK_HAVE_SHA_NI
    {"shani", "the SHA extensions", orvik_cpu_has_sha_ni, orvik_sha1_compress_shani},
#endif
#if ORVIK_HAVE_SHA_ARMV8
    {"armv8", "the ARMv8 SHA-1 instructions", orvik_cpu_has_armv8_sha1, orvik_sha1_compress_armv8},
#endif
    {"portable", nullptr, nullptr, orvik_sha1_compress_portable},
};

}  // namespace

constinit const std::span<const orvik_block_impl<orvik_sha1_compress_func>> orvik_sha1_compress_impls{sha1_impls};

namespace {

// The choice, made on the first call; in line in the updates and digests,
// where asking costs the test of its guard.
inline orvik_sha1_compress_func *compress_chosen() {
  static orvik_sha1_compress_func *const selected = orvik_block_choose(orvik_sha1_compress_impls, orvik_cpu_read());
  return selected;
}

}  // namespace

orvik_sha1_compress_func *orvik_sha1_compress_selected() { return compress_chosen(); }

void orvik_sha1_init(orvik_sha1_ctx *ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->state[4] = 0xc3d2e1f0;
  ctx->count = 0;
}

void orvik_sha1_update_using(orvik_sha1_compress_func *block_func, orvik_sha1_ctx *ctx, uint32_t length,
                             const uint8_t *data) {
  orvik_hash_block::update<64>(ctx->block, ctx->count, length, data, compress_into{ctx->state, block_func});
}

void orvik_sha1_digest_using(orvik_sha1_compress_func *block_func, orvik_sha1_ctx *ctx, uint32_t length,
                             uint8_t *dst) {
  assert(length <= ORVIK_SHA1_DIGEST_SIZE);
  compress_into compress{ctx->state, block_func};
  orvik_hash_block::pad<64, 8>(ctx->block, ctx->count, compress);
  orvik_hash_block::put_be64(ctx->block + 56, ctx->count << 3);
  compress(ctx->block, 1);
  orvik_hash_block::put_digest(ctx->state, 5, orvik_hash_block::put_be32, length, dst);
  orvik_sha1_init(ctx);
}

void orvik_sha1_update(orvik_sha1_ctx *ctx, uint32_t length, const uint8_t *data) {
  orvik_sha1_update_using(compress_chosen(), ctx, length, data);
}

void orvik_sha1_digest(orvik_sha1_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_sha1_digest_using(compress_chosen(), ctx, length, dst);
}

const orvik_hash orvik_sha1 =
    orvik_hash_descriptor<orvik_sha1_init, orvik_sha1_update, orvik_sha1_digest>("sha1", ORVIK_SHA1_DIGEST_SIZE, ORVIK_SHA1_BLOCK_SIZE);
