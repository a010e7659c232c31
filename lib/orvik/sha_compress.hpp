// SPDX-License-Identifier: MIT
// Block functions of SHA-1, SHA-256 and SHA-512, internal to the library
// and its tests. Each compresses `blocks` consecutive blocks (64 bytes,
// 128 for SHA-512) at data into the chaining state. The portable versions
// run anywhere and are built everywhere; an accelerated version is built
// only for its own architecture and may only be called when the CPU check
// beside it in its algorithm's list is true. Each hash chooses from its
// list once, at first use (see orvik_block_choose); the updates and
// digests "_using" a block function run the same message path with the
// one the caller gives, so the tests run every version of the list
// through it, the one a CPU without some feature chooses included.
#ifndef ORVIK_SHA_COMPRESS_HPP
#define ORVIK_SHA_COMPRESS_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu_features.hpp"
#include "sha1.hpp"
#include "sha2.hpp"

// The accelerated versions this build has. The ARMv8 ones take their
// instructions from a target attribute of their own with GCC; clang's
// intrinsics header offers them only when the whole build has them.
#if defined(__x86_64__) || defined(__i386__)
#define ORVIK_HAVE_SHA_NI 1
#endif
#if defined(__x86_64__)
#define ORVIK_HAVE_SHA512_AVX 1
#endif
#if defined(__aarch64__) && !defined(__AARCH64EB__) && (!defined(__clang__) || defined(__ARM_FEATURE_SHA2))
#define ORVIK_HAVE_SHA_ARMV8 1
#endif

typedef void orvik_sha1_compress_func(uint32_t state[5], const uint8_t *data, size_t blocks);
typedef void orvik_sha256_compress_func(uint32_t state[8], const uint8_t *data, size_t blocks);
typedef void orvik_sha512_compress_func(uint64_t state[8], const uint8_t *data, size_t blocks);

orvik_sha1_compress_func orvik_sha1_compress_portable;
orvik_sha256_compress_func orvik_sha256_compress_portable;
orvik_sha512_compress_func orvik_sha512_compress_portable;

#if ORVIK_HAVE_SHA_NI
// The x86 SHA extensions: orvik_cpu_has_sha_ni().
orvik_sha1_compress_func orvik_sha1_compress_shani;
orvik_sha256_compress_func orvik_sha256_compress_shani;
#endif
#if ORVIK_HAVE_SHA512_AVX
// orvik_cpu_has_avx2_bmi2() and orvik_cpu_has_avx512vl().
orvik_sha512_compress_func orvik_sha512_compress_avx2;
orvik_sha512_compress_func orvik_sha512_compress_avx512;
#endif
#if ORVIK_HAVE_SHA_ARMV8
// The ARMv8 cryptography extension: orvik_cpu_has_armv8_sha1() and
// orvik_cpu_has_armv8_sha2().
orvik_sha1_compress_func orvik_sha1_compress_armv8;
orvik_sha256_compress_func orvik_sha256_compress_armv8;
#endif

// The round constants of SHA-224/256 (64, 16-byte aligned) and of
// SHA-384/512 (80), shared by the portable and the accelerated versions.
extern const uint32_t orvik_sha256_k[64];
extern const uint64_t orvik_sha512_k[80];

// The block functions of each algorithm that this build has, the fastest
// first and the portable one last.
extern const std::span<const orvik_block_impl<orvik_sha1_compress_func>> orvik_sha1_compress_impls;
extern const std::span<const orvik_block_impl<orvik_sha256_compress_func>> orvik_sha256_compress_impls;
extern const std::span<const orvik_block_impl<orvik_sha512_compress_func>> orvik_sha512_compress_impls;

// The block function in use: the first of the list that the CPU can run,
// decided on the first call, then fixed for the process.
orvik_sha1_compress_func *orvik_sha1_compress_selected();
orvik_sha256_compress_func *orvik_sha256_compress_selected();
orvik_sha512_compress_func *orvik_sha512_compress_selected();

// The descriptors' updates and digests with the block function given.
void orvik_sha1_update_using(orvik_sha1_compress_func *block_func, orvik_sha1_ctx *ctx, uint32_t length,
                             const uint8_t *data);
void orvik_sha1_digest_using(orvik_sha1_compress_func *block_func, orvik_sha1_ctx *ctx, uint32_t length,
                             uint8_t *dst);
void orvik_sha256_update_using(orvik_sha256_compress_func *block_func, orvik_sha256_ctx *ctx, uint32_t length,
                               const uint8_t *data);
void orvik_sha224_digest_using(orvik_sha256_compress_func *block_func, orvik_sha256_ctx *ctx, uint32_t length,
                               uint8_t *dst);
void orvik_sha256_digest_using(orvik_sha256_compress_func *block_func, orvik_sha256_ctx *ctx, uint32_t length,
                               uint8_t *dst);
void orvik_sha512_update_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                               const uint8_t *data);
void orvik_sha384_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                               uint8_t *dst);
void orvik_sha512_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                               uint8_t *dst);
void orvik_sha512_224_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                                   uint8_t *dst);
void orvik_sha512_256_digest_using(orvik_sha512_compress_func *block_func, orvik_sha512_ctx *ctx, uint32_t length,
                                   uint8_t *dst);

#endif
