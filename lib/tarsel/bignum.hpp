// SPDX-License-Identifier: MIT
// Conversion between GNU MP integers and the big-endian two's-complement
// octet strings that DER INTEGERs and S-expression numbers use.
#ifndef TARSEL_BIGNUM_HPP
#define TARSEL_BIGNUM_HPP

#include <gmp.h>

#include <cstddef>
#include <cstdint>

#include "asn1.hpp"

// Octets in the shortest two's-complement form of x: a positive value whose
// top bit would be set gets a leading zero octet, and 0 takes one octet.
size_t orvik_mpz_sizeinbase_256_s(mpz_srcptr x);

// Writes x in two's complement into the `length` octets at dst, most
// significant first, extended with its sign; length must be at least
// orvik_mpz_sizeinbase_256_s(x).
void orvik_mpz_get_str_256(size_t length, uint8_t *dst, mpz_srcptr x);

// Reads the current element of i, an INTEGER in minimal encoding, into x.
// With max_bits nonzero, a value of more than max_bits bits (sign aside) is
// refused. 1 on success, else 0, x then holding an unspecified value.
int orvik_asn1_der_get_bignum(const asn1_der_iterator *i, mpz_ptr x, unsigned max_bits);

#endif
