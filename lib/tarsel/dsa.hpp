// SPDX-License-Identifier: MIT
// DSA key records (FIPS 186-4) and the checks of their values.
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

// The largest q and p of a DSA private key, in bits, whatever `limit` says.
// Checking a private key takes one power g^x mod p, whose cost grows with
// the sizes of x (below q) and p; DSA itself defines q of 160, 224 or 256
// bits and p of at most 3072, and the bounds leave room above that.
// A DSA public key, which needs no power, has no such bound.
constexpr unsigned DSA_PRIVATE_MAX_Q_BITS = 256;
constexpr unsigned DSA_PRIVATE_MAX_P_BITS = 10000;

// The checks of a private key's parameters that come before its power, x
// being already in its range 0 < x < q: q and p within the bounds above,
// which keep the power cheap, and q dividing p - 1. Nonzero when they pass.
int orvik_dsa_private_params_check(const dsa_public_key *pub);

// y = g^x mod p.
void orvik_dsa_public_value(mpz_ptr y, const dsa_public_key *pub, const dsa_private_key *priv);

// The parameter checks above pass and y = g^x mod p, the power taken last;
// the other values must already be in their ranges (1 < g < p, 0 < y < p,
// 0 < x < q). p and q are not tested for primality. Nonzero when they pass.
int orvik_dsa_keypair_check(const dsa_public_key *pub, const dsa_private_key *priv);

#endif
