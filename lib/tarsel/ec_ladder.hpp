// SPDX-License-Identifier: MIT
// The Montgomery ladder that both curve forms run for a secret scalar.
#ifndef TARSEL_EC_LADDER_HPP
#define TARSEL_EC_LADDER_HPP

#include <gmp.h>

// Turns r0, the neutral point, into k P, r1 holding P, over exactly `bits`
// steps from bit bits - 1 of k down to bit 0; k has at least bits bits of
// limbs, and each point is `limbs` limbs. step(r0, r1) sets r1 = r0 + r1
// and r0 = 2 r0, with formulas that hold for every pair of points. The
// points trade places, by a masked swap, wherever the bit changes, so
// that each step is the same work at the same addresses for either bit:
// r0 and r1 always differ by P.
template <class Step>
void orvik_ec_ladder(const mp_limb_t *k, unsigned bits, mp_limb_t *r0, mp_limb_t *r1,
                     mp_size_t limbs, Step step) {
  mp_limb_t swapped = 0;
  for (unsigned i = bits; i-- > 0;) {
    mp_limb_t bit = (k[i / GMP_NUMB_BITS] >> (i % GMP_NUMB_BITS)) & 1;
    mpn_cnd_swap(bit ^ swapped, r0, r1, limbs);
    swapped = bit;
    step(r0, r1);
  }
  mpn_cnd_swap(swapped, r0, r1, limbs);
}

#endif
