// SPDX-License-Identifier: MIT
// Points of the curves in ec_curve.hpp: their encodings, the checks of a
// point read from a key, and the multiples of the base point that a
// private key gives.
//
// A Weierstrass point is encoded as SEC 1 (section 2.3.3) says: 04 || X || Y
// uncompressed, 02 or 03 || X compressed (the first byte 02 + the low bit
// of y), each coordinate big-endian at the field's full length; the single
// byte 00 is the point at infinity. An Edwards point is encoded as RFC 8032
// says (sections 5.1.2 and 5.2.2): y little-endian in eddsa_bytes bytes,
// the low bit of x in the top bit of the last byte.
//
// The scalar multiplications by a secret run a Montgomery ladder of the
// curve's ladder_bits steps, whatever the scalar, with complete addition
// formulas (so the point at infinity, or the neutral element, needs no
// branch) and the swap of each step made by mask; all their temporaries
// lie in GNU MP's memory. The decoders work on public values and take
// time by them.
#ifndef TARSEL_EC_POINT_HPP
#define TARSEL_EC_POINT_HPP

#include <gmp.h>

#include <cstdint>

#include "ec_curve.hpp"

// What a check found; every value but EC_KEY_VALID refuses the key.
enum ec_key_status {
  EC_KEY_VALID = 0,
  // A private key or an encoded point of a length the curve does not have.
  EC_KEY_BAD_LENGTH = 1,
  // A Weierstrass point whose first byte is none of 02, 03 and 04: the
  // hybrid forms 06 and 07, 00 followed by more bytes, anything else.
  EC_KEY_BAD_FORM = 2,
  // The point at infinity (the byte 00), or the Edwards neutral element.
  EC_KEY_INFINITY = 3,
  // A coordinate not below p: x or y of a Weierstrass point, y of an
  // Edwards point.
  EC_KEY_COORDINATE_RANGE = 4,
  // An uncompressed Weierstrass point off the curve.
  EC_KEY_NOT_ON_CURVE = 5,
  // No point with this x (compressed Weierstrass) or this y (Edwards): the
  // square root that gives the other coordinate does not exist.
  EC_KEY_NO_SQUARE_ROOT = 6,
  // An Edwards point with x = 0 and the sign bit 1.
  EC_KEY_BAD_SIGN = 7,
  // An Edwards point of small order (a multiple of it by the cofactor is
  // the neutral element) other than the neutral element itself.
  EC_KEY_SMALL_ORDER = 8,
  // A Weierstrass private key d = 0 or d >= n.
  EC_KEY_PRIVATE_RANGE = 9,
  // The public key given is not the one the private key gives.
  EC_KEY_MISMATCH = 10,
};

// Reads the Weierstrass point of the `length` bytes at data into x and y,
// checking its form, its length, its coordinates' range and that it is on
// the curve; a compressed point is decompressed (one power, as every p here
// is 3 mod 4).
ec_key_status orvik_ec_point_decode(const ec_curve *curve, uint32_t length, const uint8_t *data,
                                    mpz_ptr x, mpz_ptr y);
// Writes the uncompressed encoding of the point (x, y), 1 + 2 field_bytes.
void orvik_ec_point_encode(const ec_curve *curve, mpz_srcptr x, mpz_srcptr y, uint8_t *dst);
// (x, y) = k G for 0 < k < n; false, x and y unspecified, when k G is the
// point at infinity (k a multiple of n).
bool orvik_ec_mul_base(const ec_curve *curve, mpz_srcptr k, mpz_ptr x, mpz_ptr y);

// Reads the Edwards point of the `length` bytes at data into x and y, as
// RFC 8032 decodes it (y below p, x recovered, x = 0 with the sign bit 1
// refused), and refuses the neutral element and every other point of small
// order.
ec_key_status orvik_eddsa_point_decode(const ec_curve *curve, uint32_t length,
                                       const uint8_t *data, mpz_ptr x, mpz_ptr y);
// The secret scalar of an Edwards private key of eddsa_bytes bytes, RFC
// 8032 sections 5.1.5 and 5.2.5: the first half of the key's hash (SHA-512
// for Ed25519, SHAKE256 to 114 bytes for Ed448), clamped, read
// little-endian.
void orvik_eddsa_scalar(const ec_curve *curve, const uint8_t *key, mpz_ptr s);
// Writes the encoding of s B, eddsa_bytes bytes, for a clamped scalar s.
void orvik_eddsa_mul_base(const ec_curve *curve, mpz_srcptr s, uint8_t *dst);

#endif
