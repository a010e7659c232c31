// SPDX-License-Identifier: MIT
// BLAKE2s (RFC 7693); contracts in blake2.hpp and hash.hpp. The portable
// compression function and the choice among the compression functions are
// here, as for BLAKE2b.
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "blake2.hpp"
#include "blake2_compress.hpp"
#include "hash.hpp"
#include "hash_block.hpp"
#include "hash_descriptor.hpp"

namespace {

inline uint32_t load_le32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Half of the mixing function G (section 3.1): G is this with R1, R2 =
// 16, 12 and message word x, then with 8, 7 and word y.
template <int R1, int R2>
[[gnu::always_inline]] inline void half_g(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t x) {
  a = a + b + x;
  d = std::rotr(d ^ a, R1);
  c = c + d;
  b = std::rotr(b ^ c, R2);
}

// Round R: G on the four columns of the 4x4 working vector, then on its
// four diagonals, with the message words in the order of the schedule.
// The four G of each step are independent; their halves are written in
// turn so that the compiler's order of instructions interleaves them,
// which it does not do across whole G (measured: a fifth more speed).
template <int R>
[[gnu::always_inline]] inline void round(uint32_t v[16], const uint8_t *block) {
  constexpr const uint8_t *s = orvik_blake2_sigma[R % 10];
  // The words are loaded afresh each round, not once a block: the compiler
  // then takes them as operands of the additions rather than keeping a
  // copy that crowds the registers (measured faster, and steadier from one
  // placement of the code to another).
  uint32_t m[16];
  for (int i = 0; i < 16; i++) m[i] = load_le32(block + 4 * i);
  half_g<16, 12>(v[0], v[4], v[8], v[12], m[s[0]]);
  half_g<16, 12>(v[1], v[5], v[9], v[13], m[s[2]]);
  half_g<16, 12>(v[2], v[6], v[10], v[14], m[s[4]]);
  half_g<16, 12>(v[3], v[7], v[11], v[15], m[s[6]]);
  half_g<8, 7>(v[0], v[4], v[8], v[12], m[s[1]]);
  half_g<8, 7>(v[1], v[5], v[9], v[13], m[s[3]]);
  half_g<8, 7>(v[2], v[6], v[10], v[14], m[s[5]]);
  half_g<8, 7>(v[3], v[7], v[11], v[15], m[s[7]]);
  half_g<16, 12>(v[0], v[5], v[10], v[15], m[s[8]]);
  half_g<16, 12>(v[1], v[6], v[11], v[12], m[s[10]]);
  half_g<16, 12>(v[2], v[7], v[8], v[13], m[s[12]]);
  half_g<16, 12>(v[3], v[4], v[9], v[14], m[s[14]]);
  half_g<8, 7>(v[0], v[5], v[10], v[15], m[s[9]]);
  half_g<8, 7>(v[1], v[6], v[11], v[12], m[s[11]]);
  half_g<8, 7>(v[2], v[7], v[8], v[13], m[s[13]]);
  half_g<8, 7>(v[3], v[4], v[9], v[14], m[s[15]]);
}

template <int... R>
[[gnu::always_inline]] inline void all_rounds(uint32_t v[16], const uint8_t *block, std::integer_sequence<int, R...>) {
  (round<R>(v, block), ...);
}

struct compress_into {
  uint32_t *state;
  orvik_blake2s_compress_func *compress;
  void operator()(const uint8_t *data, size_t blocks, uint64_t counter, bool last) const {
    compress(state, data, blocks, counter, last);
  }
};

}  // namespace

// Section 3.2, one block after another; the 64-bit counter is split into
// two words.
void orvik_blake2s_compress_portable(uint32_t state[8], const uint8_t *data, size_t blocks, uint64_t counter,
                                     bool last) {
  for (; blocks; blocks--, data += ORVIK_BLAKE2S_BLOCK_SIZE, counter += ORVIK_BLAKE2S_BLOCK_SIZE) {
    uint32_t v[16];
    for (int i = 0; i < 8; i++) {
      v[i] = state[i];
      v[i + 8] = orvik_blake2s_iv[i];
    }
    v[12] ^= uint32_t(counter);
    v[13] ^= uint32_t(counter >> 32);
    if (last && blocks == 1) v[14] = ~v[14];
    all_rounds(v, data, std::make_integer_sequence<int, 10>{});
    for (int i = 0; i < 8; i++) state[i] ^= v[i] ^ v[i + 8];
  }
}

namespace {

constexpr orvik_block_impl<orvik_blake2s_compress_func> blake2s_impls[] = {
    {"portable", nullptr, nullptr, orvik_blake2s_compress_portable},
};

}  // namespace

constinit const std::span<const orvik_block_impl<orvik_blake2s_compress_func>> orvik_blake2s_compress_impls{
    blake2s_impls};

namespace {

// The choice, made on the first call; in line in the updates and digests,
// where asking costs the test of its guard.
inline orvik_blake2s_compress_func *compress_chosen() {
  static orvik_blake2s_compress_func *const selected =
      orvik_block_choose(orvik_blake2s_compress_impls, orvik_cpu_read());
  return selected;
}

}  // namespace

orvik_blake2s_compress_func *orvik_blake2s_compress_selected() { return compress_chosen(); }

// Section 2.5: the parameter block of an unkeyed hash with the default
// fan-out and depth has only its first word set, to 0x0101kknn with no key
// (kk = 0) and nn the digest's length.
void orvik_blake2s_init_length(orvik_blake2s_ctx *ctx, unsigned length) {
  assert(length >= 1 && length <= ORVIK_BLAKE2S_DIGEST_SIZE);
  std::memcpy(ctx->state, orvik_blake2s_iv, sizeof ctx->state);
  ctx->state[0] ^= 0x01010000 ^ uint32_t{length};
  ctx->count = 0;
  ctx->length = length;
}

void orvik_blake2s_init(orvik_blake2s_ctx *ctx) { orvik_blake2s_init_length(ctx, ORVIK_BLAKE2S_DIGEST_SIZE); }

void orvik_blake2s_update_using(orvik_blake2s_compress_func *compress, orvik_blake2s_ctx *ctx, uint32_t length,
                                const uint8_t *data) {
  orvik_blake2::update<ORVIK_BLAKE2S_BLOCK_SIZE>(ctx->block, ctx->count, length, data,
                                                 compress_into{ctx->state, compress});
}

// The digest is the state's leading bytes, its words little-endian.
void orvik_blake2s_digest_using(orvik_blake2s_compress_func *compress, orvik_blake2s_ctx *ctx, uint32_t length,
                                uint8_t *dst) {
  assert(length <= ctx->length);
  orvik_blake2::finish<ORVIK_BLAKE2S_BLOCK_SIZE>(ctx->block, ctx->count, compress_into{ctx->state, compress});
  orvik_hash_block::put_digest(ctx->state, 8, orvik_hash_block::put_le32, length, dst);
  orvik_blake2s_init_length(ctx, ctx->length);
}

void orvik_blake2s_update(orvik_blake2s_ctx *ctx, uint32_t length, const uint8_t *data) {
  orvik_blake2s_update_using(compress_chosen(), ctx, length, data);
}

void orvik_blake2s_digest(orvik_blake2s_ctx *ctx, uint32_t length, uint8_t *dst) {
  orvik_blake2s_digest_using(compress_chosen(), ctx, length, dst);
}

const orvik_hash orvik_blake2s =
    orvik_hash_descriptor<orvik_blake2s_init, orvik_blake2s_update, orvik_blake2s_digest, orvik_blake2s_init_length>(
        "blake2s", ORVIK_BLAKE2S_DIGEST_SIZE, ORVIK_BLAKE2S_BLOCK_SIZE);
