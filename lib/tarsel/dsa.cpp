// SPDX-License-Identifier: MIT
// DSA key records; contracts in dsa.hpp.
#include "dsa.hpp"

// The lists of mpz_inits and mpz_clears end with a null pointer.

void orvik_dsa_public_key_init(dsa_public_key *key) {
  mpz_inits(key->p, key->q, key->g, key->y, nullptr);
}

void orvik_dsa_public_key_clear(dsa_public_key *key) {
  mpz_clears(key->p, key->q, key->g, key->y, nullptr);
}

void orvik_dsa_private_key_init(dsa_private_key *key) { mpz_init(key->x); }

void orvik_dsa_private_key_clear(dsa_private_key *key) { mpz_clear(key->x); }
