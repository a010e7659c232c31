// SPDX-License-Identifier: MIT
// The Keccak-f[1600] permutation function built for BMI1 and BMI2; see
// keccak.hpp. The body is the portable one (keccak_rounds.hpp); compiled
// for this target, chi's and-not is one instruction (ANDN) and the
// rotations of rho and theta leave their inputs in place (RORX), which
// saves the copies the baseline needs. As in sha512_x86.cpp the entry
// point carries its own target attribute, so the rest of the library
// stays built for the baseline CPU.
#include "keccak.hpp"

#if ORVIK_HAVE_KECCAK_X86

#include "keccak_rounds.hpp"

__attribute__((target("bmi,bmi2"))) void orvik_keccak_bmi(uint64_t state[25], const uint8_t *data, size_t blocks,
                                                           unsigned rate) {
  orvik_keccak_rounds::absorb(state, data, blocks, rate);
}

#endif
