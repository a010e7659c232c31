// SPDX-License-Identifier: MIT
// DSA key records and their checks; contracts in dsa.hpp.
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

// The checks of a private key.

int orvik_dsa_private_params_check(const dsa_public_key *pub) {
  if (mpz_sizeinbase(pub->q, 2) > DSA_PRIVATE_MAX_Q_BITS ||
      mpz_sizeinbase(pub->p, 2) > DSA_PRIVATE_MAX_P_BITS)
    return 0;
  mpz_t t;
  mpz_init(t);
  mpz_sub_ui(t, pub->p, 1);
  bool ok = mpz_divisible_p(t, pub->q);
  mpz_clear(t);
  return ok;
}

void orvik_dsa_public_value(mpz_ptr y, const dsa_public_key *pub, const dsa_private_key *priv) {
  // mpz_powm, not mpz_powm_sec: the check runs once, in the process of the
  // user who holds the key, and the timing-safe power is several times
  // slower on large keys.
  mpz_powm(y, pub->g, priv->x, pub->p);
}

// The other values are already in their ranges, so p > g > 1.
int orvik_dsa_keypair_check(const dsa_public_key *pub, const dsa_private_key *priv) {
  if (!orvik_dsa_private_params_check(pub)) return 0;
  mpz_t t;
  mpz_init(t);
  orvik_dsa_public_value(t, pub, priv);
  bool ok = mpz_cmp(t, pub->y) == 0;
  mpz_clear(t);
  return ok;
}
