// SPDX-License-Identifier: MIT
// RSA and DSA keys read from DER.
//
// RSA keys are the RSAPublicKey and RSAPrivateKey structures of PKCS #1
// (RFC 8017, appendix A.1); DSA keys are the Dss-Parms of RFC 3279 and the
// private key layout SEQUENCE { version 0, p, q, g, y, x }. Either private
// key may also come wrapped in a PKCS #8 PrivateKeyInfo (RFC 5208, and
// RFC 5958's OneAsymmetricKey). Every key value must be a positive INTEGER
// in minimal encoding, and a key is accepted only when its values are
// consistent (see each reader). `limit`, when nonzero, is the largest size
// in bits accepted for any of the key's integers; 0 sets no bound. On
// failure the records hold unspecified values and must still be cleared by
// their owner.
#ifndef TARSEL_DER_KEY_HPP
#define TARSEL_DER_KEY_HPP

#include <array>
#include <cstdint>

#include "asn1.hpp"
#include "dsa.hpp"
#include "ec_key.hpp"
#include "rsa.hpp"

// The algorithm identifiers of RSA and DSA keys, as the content bytes of
// their OBJECT IDENTIFIER: rsaEncryption (1.2.840.113549.1.1.1) and id-dsa
// (1.2.840.10040.4.1).
inline constexpr std::array<uint8_t, 9> orvik_id_rsa_encryption{0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                                0x0d, 0x01, 0x01, 0x01};
inline constexpr std::array<uint8_t, 7> orvik_id_dsa{0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x01};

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
// 0, 1 < g < p, 0 < y < p, 0 < x < q, q and p within the bounds of dsa.hpp, q
// dividing p - 1 and y = g^x mod p, the power taken last; p and q are not
// tested for primality. Nonzero on success. ("provate" is the name callers
// link against; it is kept as it is.)
int orvik_openssl_provate_key_from_der(dsa_public_key *pub, dsa_private_key *priv,
                                       unsigned limit, uint32_t length, const uint8_t *data);

// PKCS #8:
//   PrivateKeyInfo ::= SEQUENCE {
//     version              INTEGER (0, or 1 for a OneAsymmetricKey),
//     privateKeyAlgorithm  AlgorithmIdentifier,
//     privateKey           OCTET STRING,
//     attributes       [0] IMPLICIT SET OF Attribute OPTIONAL,
//     publicKey        [1] IMPLICIT BIT STRING OPTIONAL (version 1 only) }
// with nothing after it in the data. The attributes are skipped; a public
// key, when present, must be the one the private key gives (for RSA an
// RSAPublicKey, for DSA the INTEGER y, in a BIT STRING of whole octets).

// What the PrivateKeyInfo in the `length` bytes at data holds, judged by
// its structure and its algorithm's identifier alone: PKCS8_INVALID when
// the structure is malformed, PKCS8_UNSUPPORTED for an algorithm other
// than rsaEncryption, id-dsa and the three of PKCS8_EC (X25519, RSA-PSS,
// ...). The key
// itself is read, and checked, only by the readers below.
enum pkcs8_key_type {
  PKCS8_INVALID = 0,
  PKCS8_RSA = 1,
  PKCS8_DSA = 2,
  PKCS8_UNSUPPORTED = 3,
  // id-ecPublicKey (1.2.840.10045.2.1), id-Ed25519 (1.3.101.112) or
  // id-Ed448 (1.3.101.113).
  PKCS8_EC = 4,
};
pkcs8_key_type orvik_pkcs8_key_type(uint32_t length, const uint8_t *data);

// Reads a PrivateKeyInfo of rsaEncryption (1.2.840.113549.1.1.1) whose
// parameters are NULL or absent and whose privateKey holds an
// RSAPrivateKey, with the checks of orvik_rsa_keypair_from_der. Nonzero on
// success, both records then filled.
int orvik_pkcs8_rsa_keypair_from_der(rsa_public_key *pub, rsa_private_key *priv,
                                     unsigned limit, uint32_t length, const uint8_t *data);

// Reads a PrivateKeyInfo of id-dsa (1.2.840.10040.4.1) whose parameters are
// a Dss-Parms and whose privateKey holds INTEGER x, and computes the public
// value y = g^x mod p. Requires 1 < g < p, 0 < x < q, q and p within the
// bounds of dsa.hpp and q dividing p - 1, all before the power is taken. Nonzero
// on success, both records then filled.
int orvik_pkcs8_dsa_keypair_from_der(dsa_public_key *pub, dsa_private_key *priv,
                                     unsigned limit, uint32_t length, const uint8_t *data);

// Elliptic-curve and Edwards keys (RFC 5915, RFC 5480, RFC 8410), read
// into the records of ec_key.hpp with their checks:
//   ECPrivateKey ::= SEQUENCE { version INTEGER 1, privateKey OCTET STRING
//     (d, big-endian, at most the order's byte length), parameters [0]
//     EXPLICIT ECParameters OPTIONAL, publicKey [1] EXPLICIT BIT STRING
//     OPTIONAL }
// with ECParameters a namedCurve OBJECT IDENTIFIER of one of the curves of
// ec_curve.hpp. A public key, where one is given, must be the one the
// private key gives (in any encoding of the point); where none is, it is
// derived.
enum ec_der_result {
  EC_DER_INVALID = 0,
  EC_DER_VALID = 1,
  // A curve other than those of ec_curve.hpp, explicit parameters
  // (specifiedCurve) or implicitCurve (NULL).
  EC_DER_UNSUPPORTED_CURVE = 2,
};

// Reads a PrivateKeyInfo of PKCS8_EC: id-ecPublicKey with a namedCurve
// parameter and an ECPrivateKey whose own [0], where present, names the
// same curve; or id-Ed25519 or id-Ed448 without parameters and a
// privateKey holding an OCTET STRING of exactly the curve's 32 or 57
// bytes, with a version 1 key's publicKey, where present, the key's own.
ec_der_result orvik_pkcs8_ec_keypair_from_der(ec_public_key *pub, ec_private_key *priv,
                                              uint32_t length, const uint8_t *data);

// Reads an ECPrivateKey (SEC 1) from the `length` bytes at data, nothing
// after it; its [0] is required, as nothing else names the curve.
ec_der_result orvik_ec_private_key_from_der(ec_public_key *pub, ec_private_key *priv,
                                            uint32_t length, const uint8_t *data);

// Whether the identifier at i is one that orvik_ec_public_key_from_spki
// reads: id-ecPublicKey, id-Ed25519 or id-Ed448.
bool orvik_ec_is_spki_algorithm(const asn1_der_iterator *i);

// Reads the public key of a SubjectPublicKeyInfo: algorithm stands on its
// identifier, one that orvik_ec_is_spki_algorithm accepts, with the
// parameters after it (a namedCurve, or none for the Edwards curves) and
// nothing more; bits on the subjectPublicKey BIT STRING, which must have
// no unused bits and holds the point.
ec_der_result orvik_ec_public_key_from_spki(ec_public_key *pub, asn1_der_iterator *algorithm,
                                            const asn1_der_iterator *bits);

#endif
