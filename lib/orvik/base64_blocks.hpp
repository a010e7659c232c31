// The base64 encoding of whole groups in long runs, internal to the
// library and its tests: the portable loop, the vector versions built only
// for their own architecture, and the choice between them.
#ifndef ORVIK_BASE64_BLOCKS_HPP
#define ORVIK_BASE64_BLOCKS_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu_features.hpp"

#if defined(__x86_64__)
#define ORVIK_HAVE_BASE64_AVX2 1
#endif

// Encodes whole groups from the start of the `length` bytes at src into
// dst, four characters for three bytes; returns the number of bytes
// encoded, a multiple of 3. What is left for the caller's loop of one
// group at a time is always fewer than 28 bytes. An accelerated version
// may only be called when the CPU check beside it in the list is true.
typedef size_t orvik_base64_encode_blocks_func(uint8_t *dst, const uint8_t *src, size_t length);

// Two groups from each 64-bit load, while at least 8 bytes are left.
orvik_base64_encode_blocks_func orvik_base64_encode_blocks_portable;
#if ORVIK_HAVE_BASE64_AVX2
// 24 bytes a round with AVX2, while at least 28 are left; needs
// orvik_cpu_has_avx2_bmi2().
orvik_base64_encode_blocks_func orvik_base64_encode_blocks_avx2;
#endif

// The versions this build has, the fastest first and the portable one last.
extern const std::span<const orvik_block_impl<orvik_base64_encode_blocks_func>> orvik_base64_encode_blocks_impls;

// The version in use: the first of the list that the CPU can run, decided
// on the first call, then fixed for the process.
orvik_base64_encode_blocks_func *orvik_base64_encode_blocks_selected();

#endif
