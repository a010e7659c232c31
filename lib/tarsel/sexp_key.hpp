// SPDX-License-Identifier: MIT
// RSA, DSA and elliptic-curve keys written as canonical S-expressions.
//
// Each writer appends one expression, length-prefixed strings and no white
// space, to the buffer:
//   (public-key (NAME (n N)(e E)))                                  RSA public
//   (private-key (NAME (n N)(e E)(d D)(p P)(q Q)(a A)(b B)(c C)))   RSA private
//   (public-key (NAME (p P)(q Q)(g G)(y Y)))                        DSA public
//   (private-key (NAME (p P)(q Q)(g G)(y Y)(x X)))                  DSA private
//   (public-key (NAME (curve CURVE)(q Q)))                          EC public
//   (private-key (NAME (curve CURVE)(q Q)(d D)))                    EC private
//   (public-key (NAME (curve CURVE)(flags eddsa)(q Q)))             Edwards public
//   (private-key (NAME (curve CURVE)(flags eddsa)(q Q)(d D)))       Edwards private
// (shown here with blanks for reading). NAME is the given algorithm name, or
// with null "rsa-pkcs1-sha1" for RSA, "dsa" for DSA and "ecc" for elliptic
// curves. Every integer is its shortest big-endian two's-complement octet
// string; CURVE is the curve's name, Q the public key's encoding (for a
// Weierstrass curve the uncompressed point at the field's full length),
// and an Edwards D the private key's bytes as they are. The result is 1
// on success and 0 when the buffer cannot grow; the buffer then holds what
// it held before the call. The buffer grows through orvik_buffer_grow_wiping,
// so a block it moves from keeps no copy of a private key.
#ifndef TARSEL_SEXP_KEY_HPP
#define TARSEL_SEXP_KEY_HPP

#include "dsa.hpp"
#include "ec_key.hpp"
#include "orvik/buffer.hpp"
#include "rsa.hpp"

// Writes the private key when priv is given, else the public key alone.
int orvik_rsa_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const rsa_public_key *pub, const rsa_private_key *priv);
int orvik_dsa_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const dsa_public_key *pub, const dsa_private_key *priv);
// pub must hold a key, and priv, when given, the key of the same curve.
int orvik_ecc_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const ec_public_key *pub, const ec_private_key *priv);

#endif
