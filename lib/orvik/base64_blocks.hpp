// SPDX-License-Identifier: MIT
// Base64 in long runs of whole groups, internal to the library and its
// tests: the portable loops, the vector versions built only for their own
// architecture, the choice between them, and the updates with a block
// function of the caller's choice.
#ifndef ORVIK_BASE64_BLOCKS_HPP
#define ORVIK_BASE64_BLOCKS_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "base64.hpp"
#include "cpu_features.hpp"

#if defined(__x86_64__)
#define ORVIK_HAVE_BASE64_X86 1
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define ORVIK_HAVE_BASE64_NEON 1
#endif

// Encodes whole groups from the start of the `length` bytes at src into
// dst, four characters for three bytes; returns the number of bytes
// encoded, a multiple of 3. What is left for the caller's loop of one
// group at a time is always fewer than 28 bytes. An accelerated version
// may only be called when the CPU check beside it in the list is true.
typedef size_t orvik_base64_encode_blocks_func(uint8_t *dst, const uint8_t *src, size_t length);

// Two groups from each 64-bit load, while at least 8 bytes are left.
orvik_base64_encode_blocks_func orvik_base64_encode_blocks_portable;
#if ORVIK_HAVE_BASE64_X86
// 24 bytes a round with AVX2, while at least 28 are left, then one round
// of the last 24 up to a whole group, which may overlap the ones before:
// after a length of 28 or more at most three bytes are left. Needs
// orvik_cpu_has_avx2_bmi2().
orvik_base64_encode_blocks_func orvik_base64_encode_blocks_avx2;
#endif

// Decodes whole groups of four digits from the start of the `length`
// characters at src into dst, three bytes a group, up to the first group
// that holds anything but digits (white space, "=" or an invalid byte);
// returns the number of characters decoded, a multiple of 4. It writes
// the bytes of those groups and nothing else, and reads no character
// past `length`; dst may equal src. A vector version checks a whole
// round of characters before it decodes any, so it may stop short of
// that group, at the start of the round that holds it: the caller's loop
// of one group at a time takes the rest. When every group holds digits,
// what is left is always fewer than 32 characters. An accelerated version
// may only be called when the CPU check beside it in the list is true.
typedef size_t orvik_base64_decode_blocks_func(uint8_t *dst, const uint8_t *src, size_t length);

// One group at a time, up to the first group with anything but digits.
orvik_base64_decode_blocks_func orvik_base64_decode_blocks_portable;
#if ORVIK_HAVE_BASE64_X86
// 16 characters a round with SSE2, which every x86-64 CPU has.
orvik_base64_decode_blocks_func orvik_base64_decode_blocks_sse2;
// 32 characters a round with AVX2, then 16; needs orvik_cpu_has_avx2_bmi2().
orvik_base64_decode_blocks_func orvik_base64_decode_blocks_avx2;
#endif
#if ORVIK_HAVE_BASE64_NEON
// 64 characters a round with Advanced SIMD, which every 64-bit ARM CPU
// has, then 32.
orvik_base64_decode_blocks_func orvik_base64_decode_blocks_neon;
#endif

// The versions this build has, the fastest first and the portable one last.
extern const std::span<const orvik_block_impl<orvik_base64_encode_blocks_func>> orvik_base64_encode_blocks_impls;
extern const std::span<const orvik_block_impl<orvik_base64_decode_blocks_func>> orvik_base64_decode_blocks_impls;

// The version in use: the first of the list that the CPU can run, decided
// on the first call, then fixed for the process.
orvik_base64_encode_blocks_func *orvik_base64_encode_blocks_selected();
orvik_base64_decode_blocks_func *orvik_base64_decode_blocks_selected();

// orvik_base64_encode_update and orvik_base64_decode_update with the block
// function given rather than the one selected, for the tests.
uint32_t orvik_base64_encode_update_using(orvik_base64_encode_blocks_func *blocks, base64_encode_ctx *ctx,
                                          uint8_t *dst, uint32_t length, const uint8_t *src);
int orvik_base64_decode_update_using(orvik_base64_decode_blocks_func *blocks, base64_decode_ctx *ctx,
                                     uint32_t *dst_length, uint8_t *dst, uint32_t length, const uint8_t *src);

#endif
