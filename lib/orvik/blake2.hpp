// SPDX-License-Identifier: MIT
// BLAKE2b and BLAKE2s (RFC 7693), unkeyed. BLAKE2b works on 64-bit words
// and 128-byte blocks and gives digests of 1 to 64 bytes, BLAKE2s on
// 32-bit words and 64-byte blocks with digests of 1 to 32 bytes. The
// digest's length enters the initial state, so a digest of each length is
// a function of its own, not a prefix of the longest: the length is given
// when a message starts, and the context keeps it for the next message.
// Contexts are plain memory with no pointers into other storage; they may
// be copied, and released with free when they came from malloc.
#ifndef ORVIK_BLAKE2_HPP
#define ORVIK_BLAKE2_HPP

#include <cstdint>

constexpr unsigned ORVIK_BLAKE2B_DIGEST_SIZE = 64;
constexpr unsigned ORVIK_BLAKE2B_BLOCK_SIZE = 128;
constexpr unsigned ORVIK_BLAKE2S_DIGEST_SIZE = 32;
constexpr unsigned ORVIK_BLAKE2S_BLOCK_SIZE = 64;

// The last block of a message is compressed with a flag of its own, so a
// full block waits in `block` until more bytes arrive or the digest is
// asked for: once count > 0, the last (count - 1) % block size + 1 bytes
// of the message wait there. Messages are limited to 2^64 - 1 bytes, the
// byte count of both algorithms' block counter.
struct orvik_blake2b_ctx {
  uint64_t state[8];
  uint64_t count;  // bytes so far
  uint8_t block[ORVIK_BLAKE2B_BLOCK_SIZE];
  unsigned length;  // of the digest, 1 to 64
};

struct orvik_blake2s_ctx {
  uint32_t state[8];
  uint64_t count;  // bytes so far
  uint8_t block[ORVIK_BLAKE2S_BLOCK_SIZE];
  unsigned length;  // of the digest, 1 to 32
};

// Start a message whose digest is `length` bytes (1 to 64, 1 to 32).
void orvik_blake2b_init_length(orvik_blake2b_ctx *ctx, unsigned length);
void orvik_blake2s_init_length(orvik_blake2s_ctx *ctx, unsigned length);
// Start a message with the full digest length, 64 and 32 bytes.
void orvik_blake2b_init(orvik_blake2b_ctx *ctx);
void orvik_blake2s_init(orvik_blake2s_ctx *ctx);

void orvik_blake2b_update(orvik_blake2b_ctx *ctx, uint32_t length, const uint8_t *data);
void orvik_blake2s_update(orvik_blake2s_ctx *ctx, uint32_t length, const uint8_t *data);

// Write the leading `length` bytes (at most the length the message was
// started with) of the message's digest, then start a new message with
// the same digest length.
void orvik_blake2b_digest(orvik_blake2b_ctx *ctx, uint32_t length, uint8_t *dst);
void orvik_blake2s_digest(orvik_blake2s_ctx *ctx, uint32_t length, uint8_t *dst);

#endif
