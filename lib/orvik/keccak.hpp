// SPDX-License-Identifier: MIT
// The Keccak-f[1600] permutation functions of the SHA-3 sponge, internal
// to the library and its tests, in the manner of the SHA block functions
// (sha_compress.hpp): the portable version runs anywhere; an accelerated
// one is built only for its own architecture and may only be called when
// the CPU check beside it in the list is true. The sponge chooses from the
// list once, at first use; its absorb and squeeze "_using" a permutation
// function run the whole message path with the one the caller gives, so
// the tests run every version of the list through it.
#ifndef ORVIK_KECCAK_HPP
#define ORVIK_KECCAK_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "cpu_features.hpp"
#include "sha3.hpp"

#if defined(__x86_64__)
#define ORVIK_HAVE_KECCAK_X86 1
#endif

// For each of `blocks` blocks: adds the `rate` bytes at data (a multiple
// of 8, at most 200) into the state's leading lanes, as little-endian
// words, then permutes the state. With data null nothing is added, and the
// state is permuted `blocks` times.
typedef void orvik_keccak_func(uint64_t state[25], const uint8_t *data, size_t blocks, unsigned rate);

orvik_keccak_func orvik_keccak_portable;

#if ORVIK_HAVE_KECCAK_X86
// BMI1 and BMI2, with AVX2: orvik_cpu_has_avx2_bmi2().
orvik_keccak_func orvik_keccak_bmi;
#endif

// The permutation functions this build has, the fastest first and the
// portable one last.
extern const std::span<const orvik_block_impl<orvik_keccak_func>> orvik_keccak_impls;

// The function in use: the first of the list that the CPU can run,
// decided on the first call, then fixed for the process.
orvik_keccak_func *orvik_keccak_selected();

// The sponge with the permutation function given: adds length bytes to the
// message of the function of this rate; and pads the message with the
// padding byte and the final bit, writes length bytes of output (any
// number) and starts a new message.
void orvik_sha3_absorb_using(orvik_keccak_func *permute, orvik_sha3_ctx *ctx, unsigned rate, uint32_t length,
                             const uint8_t *data);
void orvik_sha3_squeeze_using(orvik_keccak_func *permute, orvik_sha3_ctx *ctx, unsigned rate, uint8_t padding,
                              size_t length, uint8_t *dst);

#endif
