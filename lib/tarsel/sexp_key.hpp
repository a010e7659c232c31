// SPDX-License-Identifier: MIT
// RSA and DSA keys written as canonical S-expressions.
//
// Each writer appends one expression, length-prefixed strings and no white
// space, to the buffer:
//   (public-key (NAME (n N)(e E)))                                  RSA public
//   (private-key (NAME (n N)(e E)(d D)(p P)(q Q)(a A)(b B)(c C)))   RSA private
//   (public-key (NAME (p P)(q Q)(g G)(y Y)))                        DSA public
//   (private-key (NAME (p P)(q Q)(g G)(y Y)(x X)))                  DSA private
// (shown here with blanks for reading). NAME is the given algorithm name, or
// with null "rsa-pkcs1-sha1" for RSA and "dsa" for DSA. Every integer is
// its shortest big-endian two's-complement octet string. The result is 1
// on success and 0 when the buffer cannot grow; the buffer then holds what
// it held before the call. The buffer grows through orvik_buffer_grow_wiping,
// so a block it moves from keeps no copy of a private key.
#ifndef TARSEL_SEXP_KEY_HPP
#define TARSEL_SEXP_KEY_HPP

#include "dsa.hpp"
#include "orvik/buffer.hpp"
#include "rsa.hpp"

// Writes the private key when priv is given, else the public key alone.
int orvik_rsa_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const rsa_public_key *pub, const rsa_private_key *priv);
int orvik_dsa_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const dsa_public_key *pub, const dsa_private_key *priv);

#endif
