// SPDX-License-Identifier: MIT
// Base16 decoding in long runs of whole pairs, internal to the library and
// its tests: the portable loop, the vector versions built only for their
// own architecture, the choice between them, and the update with a block
// function of the caller's choice.
#ifndef ORVIK_BASE16_BLOCKS_HPP
#define ORVIK_BASE16_BLOCKS_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "base16.hpp"
#include "cpu_features.hpp"

#if defined(__x86_64__)
#define ORVIK_HAVE_BASE16_X86 1
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define ORVIK_HAVE_BASE16_NEON 1
#endif

// Decodes whole pairs of hexadecimal digits from the start of the
// `length` characters at src into dst, a byte a pair, up to the first
// pair that holds anything but digits (white space or an invalid byte);
// returns the number of characters decoded, an even number. It writes the
// bytes of those pairs and nothing else, and reads no character past
// `length`; dst may equal src. A vector version checks a whole round of
// characters before it decodes any, so it may stop short of that pair, at
// the start of the round that holds it: the caller's loop of one pair at
// a time takes the rest. When every pair holds digits, what is left is
// always fewer than 32 characters. An accelerated version may only be
// called when the CPU check beside it in the list is true.
typedef size_t orvik_base16_decode_blocks_func(uint8_t *dst, const uint8_t *src, size_t length);

// One pair at a time, up to the first pair with anything but digits.
orvik_base16_decode_blocks_func orvik_base16_decode_blocks_portable;
#if ORVIK_HAVE_BASE16_X86
// 32 characters a round with SSE2, which every x86-64 CPU has, then 16.
orvik_base16_decode_blocks_func orvik_base16_decode_blocks_sse2;
// 64 characters a round with AVX2, then 32 and 16; needs
// orvik_cpu_has_avx2_bmi2().
orvik_base16_decode_blocks_func orvik_base16_decode_blocks_avx2;
#endif
#if ORVIK_HAVE_BASE16_NEON
// 32 characters a round with Advanced SIMD, which every 64-bit ARM CPU
// has, then 16.
orvik_base16_decode_blocks_func orvik_base16_decode_blocks_neon;
#endif

// The versions this build has, the fastest first and the portable one last.
extern const std::span<const orvik_block_impl<orvik_base16_decode_blocks_func>> orvik_base16_decode_blocks_impls;

// The version in use: the first of the list that the CPU can run, decided
// on the first call, then fixed for the process.
orvik_base16_decode_blocks_func *orvik_base16_decode_blocks_selected();

// orvik_base16_decode_update with the block function given rather than the
// one selected, for the tests.
int orvik_base16_decode_update_using(orvik_base16_decode_blocks_func *blocks, base16_decode_ctx *ctx,
                                     uint32_t *dst_length, uint8_t *dst, uint32_t length, const uint8_t *src);

#endif
