// SPDX-License-Identifier: MIT
// RSA key records and their checks; contracts in rsa.hpp.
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

// The checks.

int orvik_rsa_public_key_check(rsa_public_key *pub) {
  if (mpz_sgn(pub->n) <= 0 || mpz_sgn(pub->e) <= 0 || mpz_even_p(pub->e)) return 0;
  pub->size = static_cast<unsigned>((mpz_sizeinbase(pub->n, 2) + 7) / 8);
  return 1;
}

int orvik_rsa_private_key_check(const rsa_public_key *pub, const rsa_private_key *priv) {
  // p and q of 1 would make the moduli below zero.
  if (mpz_cmp_ui(priv->p, 1) <= 0 || mpz_cmp_ui(priv->q, 1) <= 0) return 0;
  mpz_t t, m;
  mpz_init(t);
  mpz_init(m);
  mpz_mul(t, priv->p, priv->q);
  bool ok = mpz_cmp(t, pub->n) == 0;
  if (ok) {
    mpz_sub_ui(m, priv->p, 1);
    mpz_mod(t, priv->d, m);
    ok = mpz_cmp(t, priv->a) == 0;
  }
  if (ok) {
    mpz_sub_ui(m, priv->q, 1);
    mpz_mod(t, priv->d, m);
    ok = mpz_cmp(t, priv->b) == 0;
  }
  if (ok) {
    mpz_mul(t, priv->c, priv->q);
    mpz_mod(t, t, priv->p);
    ok = mpz_cmp_ui(t, 1) == 0;
  }
  if (ok) {
    // d inverts e modulo lcm(p - 1, q - 1); a d reduced modulo
    // (p - 1)(q - 1), a multiple of it, passes as well.
    mpz_sub_ui(t, priv->p, 1);
    mpz_sub_ui(m, priv->q, 1);
    mpz_lcm(m, t, m);
    mpz_mul(t, priv->d, pub->e);
    mpz_sub_ui(t, t, 1);
    ok = mpz_divisible_p(t, m);
  }
  mpz_clear(t);
  mpz_clear(m);
  return ok;
}
