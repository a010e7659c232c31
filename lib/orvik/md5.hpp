// SPDX-License-Identifier: MIT
// MD5 (RFC 1321). The context is plain memory with no pointers into other
// storage; it may be copied, and released with free when it came from malloc.
#ifndef ORVIK_MD5_HPP
#define ORVIK_MD5_HPP

#include <cstdint>

constexpr unsigned ORVIK_MD5_DIGEST_SIZE = 16;
constexpr unsigned ORVIK_MD5_BLOCK_SIZE = 64;

struct orvik_md5_ctx {
  uint32_t state[4];
  uint64_t count;  // bytes so far; count % 64 of them wait in block
  uint8_t block[ORVIK_MD5_BLOCK_SIZE];
};

void orvik_md5_init(orvik_md5_ctx *ctx);
void orvik_md5_update(orvik_md5_ctx *ctx, uint32_t length, const uint8_t *data);
// Writes the leading length (at most 16) bytes of the digest, then starts
// a new message.
void orvik_md5_digest(orvik_md5_ctx *ctx, uint32_t length, uint8_t *dst);

#endif
