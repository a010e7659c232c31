// SPDX-License-Identifier: MIT
// SHA-1 (FIPS 180-4, section 6.1). The context is plain memory with no
// pointers into other storage; it may be copied, and released with free
// when it came from malloc.
#ifndef ORVIK_SHA1_HPP
#define ORVIK_SHA1_HPP

#include <cstdint>

constexpr unsigned ORVIK_SHA1_DIGEST_SIZE = 20;
constexpr unsigned ORVIK_SHA1_BLOCK_SIZE = 64;

struct orvik_sha1_ctx {
  uint32_t state[5];
  uint64_t count;  // bytes so far; count % 64 of them wait in block
  uint8_t block[ORVIK_SHA1_BLOCK_SIZE];
};

void orvik_sha1_init(orvik_sha1_ctx *ctx);
void orvik_sha1_update(orvik_sha1_ctx *ctx, uint32_t length, const uint8_t *data);
// Writes the leading length (at most 20) bytes of the digest, then starts
// a new message.
void orvik_sha1_digest(orvik_sha1_ctx *ctx, uint32_t length, uint8_t *dst);

#endif
