// RSA and DSA keys read from DER.
//
// RSA keys are the RSAPublicKey and RSAPrivateKey structures of PKCS #1
// (RFC 8017, appendix A.1); DSA keys are the Dss-Parms of RFC 3279 and the
// private key layout SEQUENCE { version 0, p, q, g, y, x }. Every key value
// must be a positive INTEGER in minimal encoding, and a key is accepted only
// when its values are consistent (see each reader). `limit`, when nonzero,
// is the largest size in bits accepted for any of the key's integers; 0 sets
// no bound. On failure the records hold unspecified values and must still
// be cleared by their owner.
#ifndef TARSEL_DER_KEY_HPP
#define TARSEL_DER_KEY_HPP

#include <cstdint>

#include "asn1.hpp"
#include "dsa.hpp"
#include "rsa.hpp"

// Reads an RSAPublicKey, SEQUENCE { n, e }, from the element at i, which is
// left where it stands. Requires n > 0 and e odd and positive. Sets size to
// the octets of n.
int orvik_rsa_public_key_from_der_iterator(rsa_public_key *pub, unsigned limit,
                                           const asn1_der_iterator *i);

// Reads the `length` bytes at data, which must hold one structure and
// nothing after it: an RSAPrivateKey when priv is given, filling both
// records, else an RSAPublicKey. A private key must have version 0 (two
// primes) and satisfy p > 1, q > 1, n = p q, a = d mod (p - 1),
// b = d mod (q - 1), c q = 1 (mod p) and d e = 1 (mod lcm(p - 1, q - 1)).
// The primes are not tested for primality. Nonzero on success.
int orvik_rsa_keypair_from_der(rsa_public_key *pub, rsa_private_key *priv, unsigned limit,
                               uint32_t length, const uint8_t *data);

// Reads p, q and g from the INTEGER at i and the two elements after it,
// which must end the run (the contents of a Dss-Parms). Requires
// 1 < g < p. Nonzero on success.
int orvik_dsa_params_from_der_iterator(dsa_public_key *pub, unsigned limit,
                                       asn1_der_iterator *i);

// Reads y from the INTEGER at i. The parameters must already be in pub:
// y must satisfy 0 < y < p. Nonzero on success.
int orvik_dsa_public_key_from_der_iterator(dsa_public_key *pub, unsigned limit,
                                           const asn1_der_iterator *i);

// Reads a DSA private key, SEQUENCE { version, p, q, g, y, x }, from the
// `length` bytes at data, which must hold nothing after it. Requires version
// 0, 1 < g < p, 0 < y < p, 0 < x < q, q dividing p - 1 and y = g^x mod p;
// p and q are not tested for primality. Nonzero on success. ("provate" is
// the name callers link against; it is kept as it is.)
int orvik_openssl_provate_key_from_der(dsa_public_key *pub, dsa_private_key *priv,
                                       unsigned limit, uint32_t length, const uint8_t *data);

#endif
