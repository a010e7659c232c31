// RSA key records; contracts in rsa.hpp.
#include "rsa.hpp"

void orvik_rsa_public_key_init(rsa_public_key *key) {
  key->size = 0;
  mpz_init(key->n);
  mpz_init(key->e);
}

void orvik_rsa_public_key_clear(rsa_public_key *key) {
  mpz_clear(key->n);
  mpz_clear(key->e);
}

void orvik_rsa_private_key_init(rsa_private_key *key) {
  key->size = 0;
  mpz_init(key->d);
  mpz_init(key->p);
  mpz_init(key->q);
  mpz_init(key->a);
  mpz_init(key->b);
  mpz_init(key->c);
}

void orvik_rsa_private_key_clear(rsa_private_key *key) {
  mpz_clear(key->d);
  mpz_clear(key->p);
  mpz_clear(key->q);
  mpz_clear(key->a);
  mpz_clear(key->b);
  mpz_clear(key->c);
}
