// SPDX-License-Identifier: MIT
// Arithmetic modulo an odd prime p on elements of a fixed number of limbs,
// in Montgomery form (a stands for a R mod p, R = 2^(limbs * bits of a
// limb)), for the curve code. Every element lives in one block of limbs
// that the field allocates through GNU MP's memory functions and zeroes
// before it goes back, so that the values computed from a private key
// leave nothing behind. The operations take the same time for every value
// of the same size except where said; their inputs are reduced (below p)
// and so are their results, which may be one of the inputs.
#ifndef TARSEL_EC_FIELD_HPP
#define TARSEL_EC_FIELD_HPP

#include <gmp.h>

#include <cstddef>
#include <cstdint>

static_assert(GMP_NAIL_BITS == 0, "limbs with nail bits");

struct ec_field {
  mp_size_t n;      // limbs of an element
  mp_limb_t minv;   // -1/p modulo 2^GMP_NUMB_BITS
  mp_limb_t *p;     // the prime
  mp_limb_t *r2;    // R^2 mod p, for the conversion into Montgomery form
  mp_limb_t *one;   // R mod p, the 1 of Montgomery form
  mp_limb_t *pm2;   // p - 2, the exponent of an inverse
  mp_limb_t *u;     // scratch for an inverse
  mp_limb_t *t;     // scratch for a product: 2 n limbs
  // The block, of `size` limbs, and the limbs of it handed out so far.
  mp_limb_t *block;
  size_t size;
  size_t used;
};

// Sets up the field of the prime in hexadecimal, with room for `elements`
// more elements that orvik_ec_field_element hands out, all zero.
void orvik_ec_field_init(ec_field *f, const char *p_hex, size_t elements);
// Zeroes the whole block and gives it back.
void orvik_ec_field_clear(ec_field *f);

// The next `count` elements of the block, contiguous.
mp_limb_t *orvik_ec_field_element(ec_field *f, size_t count);

// r = a b, r = a^2, r = a + b, r = a - b.
void orvik_ec_field_mul(ec_field *f, mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b);
void orvik_ec_field_sqr(ec_field *f, mp_limb_t *r, const mp_limb_t *a);
void orvik_ec_field_add(ec_field *f, mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b);
void orvik_ec_field_sub(ec_field *f, mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b);
// r = 1/a as a^(p - 2), 0 for a = 0: the same squarings and products for
// every a, in the block's memory.
void orvik_ec_field_invert(ec_field *f, mp_limb_t *r, const mp_limb_t *a);

// Converts an integer 0 <= x < p into an element, and an element back.
// These take time by the integer's size.
void orvik_ec_field_from_mpz(ec_field *f, mp_limb_t *r, mpz_srcptr x);
void orvik_ec_field_to_mpz(ec_field *f, mpz_ptr x, const mp_limb_t *a);
// The same from the hexadecimal text of a curve's constant.
void orvik_ec_field_from_hex(ec_field *f, mp_limb_t *r, const char *hex);

// For the decoders, on public values: r = a square root of a modulo p, for
// p = 3 mod 4 (a^((p+1)/4)) or p = 5 mod 8 (a^((p+3)/8), times a root of -1
// where that squares to -a), a below p. False when a is not a square.
bool orvik_ec_sqrt_mod(mpz_ptr r, mpz_srcptr a, mpz_srcptr p);
// Writes x big-endian into exactly `size` bytes at dst, x < 256^size.
void orvik_ec_put_coordinate(uint8_t *dst, unsigned size, mpz_srcptr x);

#endif
