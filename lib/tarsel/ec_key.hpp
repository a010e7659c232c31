// SPDX-License-Identifier: MIT
// Elliptic-curve and Edwards key records, and the checks that fill them.
//
// A public key holds its curve and its point Q in the one encoding the
// writers use: uncompressed 04 || X || Y for a Weierstrass curve (SEC 1),
// whatever form it was read in, and RFC 8032's for an Edwards curve. A
// private key holds its curve and d: an integer 0 < d < n for a
// Weierstrass curve, for an Edwards curve the private key's bytes as
// given (32 or 57, leading zeros kept), from which RFC 8032 derives the
// secret scalar. Every setter checks what it is given (the statuses are in
// ec_point.hpp); on any status but EC_KEY_VALID the records hold
// unspecified values, and on every path they must be cleared by their
// owner.
#ifndef TARSEL_EC_KEY_HPP
#define TARSEL_EC_KEY_HPP

#include <gmp.h>

#include <cstdint>

#include "ec_curve.hpp"
#include "ec_point.hpp"

struct ec_public_key {
  const ec_curve *curve;  // null until a key is set
  unsigned length;        // bytes of q
  uint8_t q[EC_MAX_POINT_BYTES];
};

struct ec_private_key {
  const ec_curve *curve;  // null until a key is set
  mpz_t d;                // Weierstrass curves; 0 for Edwards curves
  unsigned length;        // Edwards curves: bytes of key; 0 otherwise
  uint8_t key[EC_MAX_EDDSA_BYTES];
};

// Set up an empty record, and release it; clearing a private key zeroes
// its bytes, and its integer goes back through GNU MP's memory functions.
void orvik_ec_public_key_init(ec_public_key *key);
void orvik_ec_public_key_clear(ec_public_key *key);
void orvik_ec_private_key_init(ec_private_key *key);
void orvik_ec_private_key_clear(ec_private_key *key);

// Sets pub from the encoded point of the `length` bytes at data on curve:
// for a Weierstrass curve uncompressed or compressed (decompressed here),
// never at infinity, its coordinates below p and on the curve; for an
// Edwards curve a valid RFC 8032 encoding, y below p, of a point that is
// neither the neutral element nor of any other small order.
ec_key_status orvik_ec_public_key_from_bytes(ec_public_key *pub, const ec_curve *curve,
                                             uint32_t length, const uint8_t *data);

// Sets priv from the private key of the `length` bytes at data on curve,
// and pub from the public key it gives: for a Weierstrass curve d
// big-endian in at most order_bytes bytes (fewer when its top bytes are
// zero), 0 < d < n, and Q = d G; for an Edwards curve exactly eddsa_bytes
// bytes, any value, and Q its public key by RFC 8032 (5.1.5, 5.2.5). The
// cost is one scalar multiplication of the curve's fixed number of steps,
// whatever the bytes.
ec_key_status orvik_ec_keypair_from_private(ec_public_key *pub, ec_private_key *priv,
                                            const ec_curve *curve, uint32_t length,
                                            const uint8_t *data);

// Whether the encoded point of the `length` bytes at data, read as
// orvik_ec_public_key_from_bytes reads it, is pub's point (in any of its
// encodings): EC_KEY_VALID, the point's own refusal, or EC_KEY_MISMATCH.
// pub must hold a key.
ec_key_status orvik_ec_public_key_matches(const ec_public_key *pub, uint32_t length,
                                          const uint8_t *data);

#endif
