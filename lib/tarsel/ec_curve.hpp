// SPDX-License-Identifier: MIT
// The named elliptic curves whose keys tarsel reads: the short Weierstrass
// curves y^2 = x^3 + a x + b over GF(p) of SEC 2 (NIST P-256, P-384, P-521
// and secp256k1) and RFC 5639 (brainpoolP256r1, P384r1, P512r1), and the
// Edwards curves a x^2 + y^2 = 1 + d x^2 y^2 of RFC 8032 (Ed25519 with
// a = -1, Ed448 with a = 1). The parameters are constant tables written as
// hexadecimal text, read into GNU MP integers where they are used.
#ifndef TARSEL_EC_CURVE_HPP
#define TARSEL_EC_CURVE_HPP

#include <cstdint>

enum ec_curve_form {
  EC_WEIERSTRASS = 0,
  EC_EDWARDS = 1,
};

// The largest sizes over all curves: P-521's coordinates of 66 bytes, and
// Ed448's keys and points of 57.
constexpr unsigned EC_MAX_FIELD_BYTES = 66;
constexpr unsigned EC_MAX_POINT_BYTES = 1 + 2 * EC_MAX_FIELD_BYTES;
constexpr unsigned EC_MAX_EDDSA_BYTES = 57;

struct ec_curve {
  // The curve's name in the key S-expressions: "NIST P-256", ..., "Ed448".
  const char *name;
  ec_curve_form form;
  unsigned field_bits;   // bits of p
  unsigned field_bytes;  // octets of p: a Weierstrass coordinate's length
  unsigned order_bytes;  // octets of n: a Weierstrass private key's length
  // Edwards curves: the length of a private key and of a point's encoding
  // (32 or 57); 0 for Weierstrass curves.
  unsigned eddsa_bytes;
  // The steps of a scalar multiplication by a secret: the bits of n for a
  // Weierstrass curve, of the clamped scalar for an Edwards curve.
  unsigned ladder_bits;
  unsigned cofactor;
  int edwards_a;  // -1 or 1 for Edwards curves, 0 for Weierstrass ones
  // In hexadecimal: the prime, the coefficients (a and b for Weierstrass
  // curves, d for Edwards curves; the others null), the base point and its
  // prime order.
  const char *p, *a, *b, *d, *gx, *gy, *n;
  // The content bytes of the curve's OBJECT IDENTIFIER: the namedCurve of
  // a Weierstrass key (RFC 5480), the algorithm of an Edwards key (RFC 8410).
  uint32_t oid_length;
  const uint8_t *oid;
};

enum ec_curve_id {
  EC_NIST_P256 = 0,
  EC_NIST_P384 = 1,
  EC_NIST_P521 = 2,
  EC_SECP256K1 = 3,
  EC_BRAINPOOL_P256R1 = 4,
  EC_BRAINPOOL_P384R1 = 5,
  EC_BRAINPOOL_P512R1 = 6,
  EC_ED25519 = 7,
  EC_ED448 = 8,
  EC_CURVE_COUNT = 9,
};

// The curve of the given id.
const ec_curve *orvik_ec_curve(ec_curve_id id);

// The curve of the given form whose identifier is the `length` content
// bytes at oid, or null: a Weierstrass key's namedCurve is looked up with
// EC_WEIERSTRASS, an Edwards key's algorithm with EC_EDWARDS, so that
// neither is taken for the other.
const ec_curve *orvik_ec_curve_from_oid(ec_curve_form form, uint32_t length, const uint8_t *oid);

#endif
