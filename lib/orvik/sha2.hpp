// SPDX-License-Identifier: MIT
// The SHA-2 family (FIPS 180-4, sections 6.2 to 6.7). SHA-224 shares the
// context and the code of SHA-256; SHA-384, SHA-512/224 and SHA-512/256
// those of SHA-512; only the initial value and the output length differ. Contexts are plain memory
// with no pointers into other storage; they may be copied, and released
// with free when they came from malloc.
#ifndef ORVIK_SHA2_HPP
#define ORVIK_SHA2_HPP

#include <cstdint>

constexpr unsigned ORVIK_SHA224_DIGEST_SIZE = 28;
constexpr unsigned ORVIK_SHA256_DIGEST_SIZE = 32;
constexpr unsigned ORVIK_SHA256_BLOCK_SIZE = 64;
constexpr unsigned ORVIK_SHA384_DIGEST_SIZE = 48;
constexpr unsigned ORVIK_SHA512_DIGEST_SIZE = 64;
constexpr unsigned ORVIK_SHA512_BLOCK_SIZE = 128;
constexpr unsigned ORVIK_SHA512_224_DIGEST_SIZE = 28;
constexpr unsigned ORVIK_SHA512_256_DIGEST_SIZE = 32;

struct orvik_sha256_ctx {
  uint32_t state[8];
  uint64_t count;  // bytes so far; count % 64 of them wait in block
  uint8_t block[ORVIK_SHA256_BLOCK_SIZE];
};

// Messages are limited to 2^64 - 1 bytes; the 128-bit length field of the
// padding is derived from this byte count.
struct orvik_sha512_ctx {
  uint64_t state[8];
  uint64_t count;  // bytes so far; count % 128 of them wait in block
  uint8_t block[ORVIK_SHA512_BLOCK_SIZE];
};

typedef orvik_sha256_ctx orvik_sha224_ctx;
typedef orvik_sha512_ctx orvik_sha384_ctx;
typedef orvik_sha512_ctx orvik_sha512_224_ctx;
typedef orvik_sha512_ctx orvik_sha512_256_ctx;

void orvik_sha224_init(orvik_sha256_ctx *ctx);
void orvik_sha256_init(orvik_sha256_ctx *ctx);
// One update for both SHA-224 and SHA-256.
void orvik_sha256_update(orvik_sha256_ctx *ctx, uint32_t length, const uint8_t *data);
// Write the leading length bytes (at most 28, 32) of the digest, then
// start a new message of the same algorithm.
void orvik_sha224_digest(orvik_sha256_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_sha256_digest(orvik_sha256_ctx *ctx, uint32_t length, uint8_t *dst);

void orvik_sha384_init(orvik_sha512_ctx *ctx);
void orvik_sha512_init(orvik_sha512_ctx *ctx);
void orvik_sha512_224_init(orvik_sha512_ctx *ctx);
void orvik_sha512_256_init(orvik_sha512_ctx *ctx);
// One update for SHA-384, SHA-512, SHA-512/224 and SHA-512/256.
void orvik_sha512_update(orvik_sha512_ctx *ctx, uint32_t length, const uint8_t *data);
// Write the leading length bytes (at most 48, 64, 28, 32) of the digest,
// then start a new message of the same algorithm. The digest of
// SHA-512/224 ends in the first half of its fourth state word.
void orvik_sha384_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_sha512_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_sha512_224_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_sha512_256_digest(orvik_sha512_ctx *ctx, uint32_t length, uint8_t *dst);

#endif
