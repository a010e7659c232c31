// SPDX-License-Identifier: MIT
// The SHA-3 sponge (FIPS 202, sections 4, 5.1 and 6) and the descriptors of
// its six functions; contracts in sha3.hpp, keccak.hpp and hash.hpp.
//
// The state is kept as lanes (keccak_rounds.hpp): input is added into it
// directly, whole blocks a lane at a time by the permutation function, a
// partial block byte by byte here, so no block buffer is needed; the
// position inside the block is count % rate. The padding of a message is
// its function's byte (the suffix bits of section 6, 01 for SHA-3 and 1111
// for SHAKE, with the first bit of pad10*1) at that position and the final
// bit of pad10*1, 0x80, in the last byte of the block; when the two fall
// in one byte they add up.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "hash.hpp"
#include "hash_descriptor.hpp"
#include "keccak.hpp"
#include "sha3.hpp"

namespace {

constexpr uint8_t SHA3_PADDING = 0x06;
constexpr uint8_t SHAKE_PADDING = 0x1f;

// Byte i of the state's byte string, and adding to it.
inline void add_byte(uint64_t state[25], size_t i, uint8_t byte) { state[i / 8] ^= uint64_t(byte) << (8 * (i % 8)); }
inline uint8_t state_byte(const uint64_t state[25], size_t i) { return uint8_t(state[i / 8] >> (8 * (i % 8))); }

void add_bytes(uint64_t state[25], size_t at, const uint8_t *data, size_t length) {
  for (size_t i = 0; i < length; i++) add_byte(state, at + i, data[i]);
}

}  // namespace

void orvik_sha3_init(orvik_sha3_ctx *ctx) {
  std::memset(ctx->state, 0, sizeof ctx->state);
  ctx->count = 0;
}

// The partial block is topped up first; then whole blocks go straight from
// data, several per call, and the tail is added for later.
void orvik_sha3_absorb_using(orvik_keccak_func *permute, orvik_sha3_ctx *ctx, unsigned rate, uint32_t length,
                             const uint8_t *data) {
  size_t pos = ctx->count % rate;
  ctx->count += length;
  if (pos) {
    const size_t fill = rate - pos;
    if (length < fill) {
      add_bytes(ctx->state, pos, data, length);
      return;
    }
    add_bytes(ctx->state, pos, data, fill);
    permute(ctx->state, nullptr, 1, rate);
    data += fill;
    length -= uint32_t(fill);
  }
  if (const size_t blocks = length / rate) {
    permute(ctx->state, data, blocks, rate);
    data += blocks * rate;
    length -= uint32_t(blocks * rate);
  }
  add_bytes(ctx->state, 0, data, length);
}

// The output is the leading rate bytes of the state after each
// permutation, as many blocks of it as length needs.
void orvik_sha3_squeeze_using(orvik_keccak_func *permute, orvik_sha3_ctx *ctx, unsigned rate, uint8_t padding,
                              size_t length, uint8_t *dst) {
  add_byte(ctx->state, ctx->count % rate, padding);
  add_byte(ctx->state, rate - 1, 0x80);
  for (;;) {
    permute(ctx->state, nullptr, 1, rate);
    const size_t n = std::min<size_t>(length, rate);
    for (size_t i = 0; i < n; i++) dst[i] = state_byte(ctx->state, i);
    dst += n;
    length -= n;
    if (!length) break;
  }
  orvik_sha3_init(ctx);
}

namespace {

template <unsigned Rate>
void update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data) {
  orvik_sha3_absorb_using(orvik_keccak_selected(), ctx, Rate, length, data);
}

template <unsigned Rate, uint8_t Padding, unsigned DigestSize>
void digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst) {
  assert(length <= DigestSize);
  orvik_sha3_squeeze_using(orvik_keccak_selected(), ctx, Rate, Padding, length, dst);
}

}  // namespace

void orvik_sha3_224_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data) {
  update<ORVIK_SHA3_224_RATE>(ctx, length, data);
}
void orvik_sha3_256_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data) {
  update<ORVIK_SHA3_256_RATE>(ctx, length, data);
}
void orvik_sha3_384_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data) {
  update<ORVIK_SHA3_384_RATE>(ctx, length, data);
}
void orvik_sha3_512_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data) {
  update<ORVIK_SHA3_512_RATE>(ctx, length, data);
}
void orvik_shake128_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data) {
  update<ORVIK_SHAKE128_RATE>(ctx, length, data);
}
void orvik_shake256_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data) {
  update<ORVIK_SHAKE256_RATE>(ctx, length, data);
}

void orvik_sha3_224_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst) {
  digest<ORVIK_SHA3_224_RATE, SHA3_PADDING, ORVIK_SHA3_224_DIGEST_SIZE>(ctx, length, dst);
}
void orvik_sha3_256_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst) {
  digest<ORVIK_SHA3_256_RATE, SHA3_PADDING, ORVIK_SHA3_256_DIGEST_SIZE>(ctx, length, dst);
}
void orvik_sha3_384_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst) {
  digest<ORVIK_SHA3_384_RATE, SHA3_PADDING, ORVIK_SHA3_384_DIGEST_SIZE>(ctx, length, dst);
}
void orvik_sha3_512_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst) {
  digest<ORVIK_SHA3_512_RATE, SHA3_PADDING, ORVIK_SHA3_512_DIGEST_SIZE>(ctx, length, dst);
}
void orvik_shake128_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst) {
  digest<ORVIK_SHAKE128_RATE, SHAKE_PADDING, ORVIK_SHAKE128_DIGEST_SIZE>(ctx, length, dst);
}
void orvik_shake256_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst) {
  digest<ORVIK_SHAKE256_RATE, SHAKE_PADDING, ORVIK_SHAKE256_DIGEST_SIZE>(ctx, length, dst);
}

void orvik_shake128_output(orvik_sha3_ctx *ctx, size_t length, uint8_t *dst) {
  orvik_sha3_squeeze_using(orvik_keccak_selected(), ctx, ORVIK_SHAKE128_RATE, SHAKE_PADDING, length, dst);
}
void orvik_shake256_output(orvik_sha3_ctx *ctx, size_t length, uint8_t *dst) {
  orvik_sha3_squeeze_using(orvik_keccak_selected(), ctx, ORVIK_SHAKE256_RATE, SHAKE_PADDING, length, dst);
}

const orvik_hash orvik_sha3_224 = orvik_hash_descriptor<orvik_sha3_init, orvik_sha3_224_update, orvik_sha3_224_digest>(
    "sha3-224", ORVIK_SHA3_224_DIGEST_SIZE, ORVIK_SHA3_224_RATE);
const orvik_hash orvik_sha3_256 = orvik_hash_descriptor<orvik_sha3_init, orvik_sha3_256_update, orvik_sha3_256_digest>(
    "sha3-256", ORVIK_SHA3_256_DIGEST_SIZE, ORVIK_SHA3_256_RATE);
const orvik_hash orvik_sha3_384 = orvik_hash_descriptor<orvik_sha3_init, orvik_sha3_384_update, orvik_sha3_384_digest>(
    "sha3-384", ORVIK_SHA3_384_DIGEST_SIZE, ORVIK_SHA3_384_RATE);
const orvik_hash orvik_sha3_512 = orvik_hash_descriptor<orvik_sha3_init, orvik_sha3_512_update, orvik_sha3_512_digest>(
    "sha3-512", ORVIK_SHA3_512_DIGEST_SIZE, ORVIK_SHA3_512_RATE);
const orvik_hash orvik_shake128 = orvik_hash_descriptor<orvik_sha3_init, orvik_shake128_update, orvik_shake128_digest>(
    "shake128", ORVIK_SHAKE128_DIGEST_SIZE, ORVIK_SHAKE128_RATE);
const orvik_hash orvik_shake256 = orvik_hash_descriptor<orvik_sha3_init, orvik_shake256_update, orvik_shake256_digest>(
    "shake256", ORVIK_SHAKE256_DIGEST_SIZE, ORVIK_SHAKE256_RATE);
