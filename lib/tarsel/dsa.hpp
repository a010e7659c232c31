// SPDX-License-Identifier: MIT
// DSA key records (FIPS 186-4).
#ifndef TARSEL_DSA_HPP
#define TARSEL_DSA_HPP

#include <gmp.h>

struct dsa_public_key {
  mpz_t p;  // the prime modulus
  mpz_t q;  // the prime order of the subgroup
  mpz_t g;  // its generator
  mpz_t y;  // the public value g^x mod p
};

struct dsa_private_key {
  mpz_t x;  // the private exponent, 0 < x < q
};

// Set up a record with every integer 0, and release its integers.
void orvik_dsa_public_key_init(dsa_public_key *key);
void orvik_dsa_public_key_clear(dsa_public_key *key);
void orvik_dsa_private_key_init(dsa_private_key *key);
void orvik_dsa_private_key_clear(dsa_private_key *key);

#endif
