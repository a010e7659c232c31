// SPDX-License-Identifier: MIT
// Hash algorithm descriptors: one constant table per algorithm, a context
// that lives in the caller's memory, and the null-terminated list of all
// algorithms the library offers.
#ifndef ORVIK_HASH_HPP
#define ORVIK_HASH_HPP

#include <cstdint>

// Starts a new message in the `context_size` bytes at ctx.
typedef void orvik_hash_init_func(void *ctx);
// Starts a new message whose digest is `length` bytes (1 to `digest_size`),
// for an algorithm whose digest of each length is a function of its own
// rather than a prefix of the full one.
typedef void orvik_hash_init_length_func(void *ctx, unsigned length);
// Adds `length` bytes (any number, zero included) to the message.
typedef void orvik_hash_update_func(void *ctx, uint32_t length, const uint8_t *data);
// Writes the leading `length` bytes (at most `digest_size`, or at most the
// length given to init_length) of the message's digest to dst and starts a
// new message, of the same digest length, so no further init is needed.
typedef void orvik_hash_digest_func(void *ctx, uint32_t length, uint8_t *dst);

struct orvik_hash {
  const char *name;
  unsigned context_size;
  unsigned digest_size;
  unsigned block_size;
  orvik_hash_init_func *init;
  orvik_hash_update_func *update;
  orvik_hash_digest_func *digest;
  // Null unless the digest's length changes the algorithm (BLAKE2): then
  // a digest of `length` bytes is started with init_length, and init
  // alone gives the full length.
  orvik_hash_init_length_func *init_length = nullptr;
};

extern const orvik_hash orvik_md5;
extern const orvik_hash orvik_sha1;
extern const orvik_hash orvik_sha224;
extern const orvik_hash orvik_sha256;
extern const orvik_hash orvik_sha384;
extern const orvik_hash orvik_sha512;
extern const orvik_hash orvik_sha512_224;
extern const orvik_hash orvik_sha512_256;
extern const orvik_hash orvik_blake2b;
extern const orvik_hash orvik_blake2s;
extern const orvik_hash orvik_sha3_224;
extern const orvik_hash orvik_sha3_256;
extern const orvik_hash orvik_sha3_384;
extern const orvik_hash orvik_sha3_512;
extern const orvik_hash orvik_shake128;
extern const orvik_hash orvik_shake256;

// md5, sha1, sha224, sha256, sha384, sha512, sha512-224, sha512-256,
// blake2b, blake2s, sha3-224, sha3-256, sha3-384, sha3-512, shake128,
// shake256, then a null pointer.
extern const orvik_hash *const orvik_hashes[];

#endif
