// SPDX-License-Identifier: MIT
// The portable Keccak-f[1600] permutation function and the choice among
// the versions; contracts in keccak.hpp, the rounds in keccak_rounds.hpp.
// The version built for BMI is in keccak_x86.cpp.
#include "keccak.hpp"
#include "keccak_rounds.hpp"

void orvik_keccak_portable(uint64_t state[25], const uint8_t *data, size_t blocks, unsigned rate) {
  orvik_keccak_rounds::absorb(state, data, blocks, rate);
}

namespace {

constexpr orvik_block_impl<orvik_keccak_func> keccak_impls[] = {
#if ORVIK_HAVE_KECCAK_X86
    {"bmi", "AVX2 and BMI", orvik_cpu_has_avx2_bmi2, orvik_keccak_bmi},
#endif
    {"portable", nullptr, nullptr, orvik_keccak_portable},
};

}  // namespace

constinit const std::span<const orvik_block_impl<orvik_keccak_func>> orvik_keccak_impls{keccak_impls};

orvik_keccak_func *orvik_keccak_selected() {
  static orvik_keccak_func *const selected = orvik_block_choose(orvik_keccak_impls, orvik_cpu_read());
  return selected;
}
