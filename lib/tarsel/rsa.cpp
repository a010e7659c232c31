// SPDX-License-Identifier: MIT
// RSA key records; contracts in rsa.hpp.
#include "rsa.hpp"

// The lists of mpz_inits and mpz_clears end with a null pointer.

void orvik_rsa_public_key_init(rsa_public_key *key) {
  key->size = 0;
  mpz_inits(key->n, key->e, nullptr);
}

void orvik_rsa_public_key_clear(rsa_public_key *key) { mpz_clears(key->n, key->e, nullptr); }

void orvik_rsa_private_key_init(rsa_private_key *key) {
  key->size = 0;
  mpz_inits(key->d, key->p, key->q, key->a, key->b, key->c, nullptr);
}

void orvik_rsa_private_key_clear(rsa_private_key *key) {
  mpz_clears(key->d, key->p, key->q, key->a, key->b, key->c, nullptr);
}
