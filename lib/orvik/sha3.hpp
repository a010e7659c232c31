// SPDX-License-Identifier: MIT
// SHA3-224, SHA3-256, SHA3-384, SHA3-512 and the extendable-output
// functions SHAKE128 and SHAKE256 (FIPS 202): one sponge over the
// Keccak-f[1600] permutation, each function a rate (the bytes of input
// per permutation) and a padding byte, 0x06 for SHA-3 and 0x1f for SHAKE.
// All six share one context and one init. Contexts are plain memory with
// no pointers into other storage; they may be copied, and released with
// free when they came from malloc.
#ifndef ORVIK_SHA3_HPP
#define ORVIK_SHA3_HPP

#include <cstddef>
#include <cstdint>

constexpr unsigned ORVIK_SHA3_224_DIGEST_SIZE = 28;
constexpr unsigned ORVIK_SHA3_256_DIGEST_SIZE = 32;
constexpr unsigned ORVIK_SHA3_384_DIGEST_SIZE = 48;
constexpr unsigned ORVIK_SHA3_512_DIGEST_SIZE = 64;
// SHAKE's output has any length; its descriptors' digests are these.
constexpr unsigned ORVIK_SHAKE128_DIGEST_SIZE = 32;
constexpr unsigned ORVIK_SHAKE256_DIGEST_SIZE = 64;

// The rates, 200 bytes less twice the capacity's security level; they are
// the descriptors' block sizes.
constexpr unsigned ORVIK_SHA3_224_RATE = 144;
constexpr unsigned ORVIK_SHA3_256_RATE = 136;
constexpr unsigned ORVIK_SHA3_384_RATE = 104;
constexpr unsigned ORVIK_SHA3_512_RATE = 72;
constexpr unsigned ORVIK_SHAKE128_RATE = 168;
constexpr unsigned ORVIK_SHAKE256_RATE = 136;

// Messages are limited to 2^64 - 1 bytes.
struct orvik_sha3_ctx {
  uint64_t state[25];  // the lanes, little-endian words of the state's bytes
  uint64_t count;      // bytes so far; count % rate of them are in the state
                       // since its last permutation
};

// Starts a new message of any of the six.
void orvik_sha3_init(orvik_sha3_ctx *ctx);

// Adds length bytes to the message; each function keeps to its own
// context from init on.
void orvik_sha3_224_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data);
void orvik_sha3_256_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data);
void orvik_sha3_384_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data);
void orvik_sha3_512_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data);
void orvik_shake128_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data);
void orvik_shake256_update(orvik_sha3_ctx *ctx, uint32_t length, const uint8_t *data);

// Write the leading length bytes (at most the digest size) of the digest,
// then start a new message. For SHAKE these are its output of that length.
void orvik_sha3_224_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_sha3_256_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_sha3_384_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_sha3_512_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_shake128_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_shake256_digest(orvik_sha3_ctx *ctx, uint32_t length, uint8_t *dst);

// Write SHAKE's output of length bytes, any number, zero included, to dst,
// then start a new message. An output is the prefix of every longer one.
void orvik_shake128_output(orvik_sha3_ctx *ctx, size_t length, uint8_t *dst);
void orvik_shake256_output(orvik_sha3_ctx *ctx, size_t length, uint8_t *dst);

#endif
