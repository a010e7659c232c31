// DSA key records; contracts in dsa.hpp.
#include "dsa.hpp"

void orvik_dsa_public_key_init(dsa_public_key *key) {
  mpz_init(key->p);
  mpz_init(key->q);
  mpz_init(key->g);
  mpz_init(key->y);
}

void orvik_dsa_public_key_clear(dsa_public_key *key) {
  mpz_clear(key->p);
  mpz_clear(key->q);
  mpz_clear(key->g);
  mpz_clear(key->y);
}

void orvik_dsa_private_key_init(dsa_private_key *key) { mpz_init(key->x); }

void orvik_dsa_private_key_clear(dsa_private_key *key) { mpz_clear(key->x); }
