// SPDX-License-Identifier: MIT
// RSA key records (PKCS #1, RFC 8017) and the checks of their values.
#ifndef TARSEL_RSA_HPP
#define TARSEL_RSA_HPP

#include <gmp.h>

struct rsa_public_key {
  // Octets of the modulus.
  unsigned size;
  mpz_t n;  // modulus
  mpz_t e;  // public exponent
};

struct rsa_private_key {
  // Octets of the modulus, as in the public key.
  unsigned size;
  mpz_t d;  // private exponent
  mpz_t p;  // the two primes
  mpz_t q;
  mpz_t a;  // d mod (p - 1)
  mpz_t b;  // d mod (q - 1)
  mpz_t c;  // q^-1 mod p
};

// Set up a record with size 0 and every integer 0, and release its integers.
void orvik_rsa_public_key_init(rsa_public_key *key);
void orvik_rsa_public_key_clear(rsa_public_key *key);
void orvik_rsa_private_key_init(rsa_private_key *key);
void orvik_rsa_private_key_clear(rsa_private_key *key);

// Whether n and e make a public key: both positive, e odd. Sets size to
// the octets of n. Nonzero when they do.
int orvik_rsa_public_key_check(rsa_public_key *pub);

// Whether the private values belong to the public key: p > 1, q > 1,
// n = p q, a = d mod (p - 1), b = d mod (q - 1), c q = 1 (mod p) and
// d e = 1 (mod lcm(p - 1, q - 1)). The primes are not tested for
// primality. Nonzero when they do.
int orvik_rsa_private_key_check(const rsa_public_key *pub, const rsa_private_key *priv);

#endif
