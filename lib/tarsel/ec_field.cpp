// SPDX-License-Identifier: MIT
// Montgomery arithmetic modulo p; contracts in ec_field.hpp.
#include "ec_field.hpp"

#include <cassert>
#include <cstring>

#include "orvik/buffer.hpp"

namespace {

// -1/p0 modulo 2^GMP_NUMB_BITS for odd p0: Newton's iteration doubles the
// correct low bits from the 3 that p0 itself has (p0 p0 = 1 mod 8).
mp_limb_t negative_inverse(mp_limb_t p0) {
  mp_limb_t x = p0;
  for (int k = 0; k < 6; k++) x *= 2 - p0 * x;
  return -x;
}

// The fixed elements and the product's scratch, before the caller's.
constexpr size_t FIXED_ELEMENTS = 5 + 2;

// r = a when pick, else r stays; both n limbs, in the same time either way.
void select(mp_limb_t pick, mp_limb_t *r, mp_limb_t *a, mp_size_t n) {
  mpn_cnd_swap(pick, r, a, n);
}

// r = t / R mod p for t < p R of 2 n limbs, which it overwrites (Montgomery
// reduction, one limb at a time). Each step clears t's lowest limb and
// keeps the carry out of the step in its place, to be added once at the
// end: the sum is below 2 p, and at most one subtraction of p follows.
void reduce(ec_field *f, mp_limb_t *r, mp_limb_t *t) {
  mp_size_t n = f->n;
  for (mp_size_t i = 0; i < n; i++) t[i] = mpn_addmul_1(t + i, f->p, n, t[i] * f->minv);
  mp_limb_t carry = mpn_add_n(r, t + n, t, n);
  // The sum is carry R + r; it is p or more when it carries, or else when
  // r - p does not borrow.
  mp_limb_t borrow = mpn_sub_n(t, r, f->p, n);
  select(carry == borrow, r, t, n);
}

}  // namespace

void orvik_ec_field_init(ec_field *f, const char *p_hex, size_t elements) {
  mpz_t p, x;
  mpz_init_set_str(p, p_hex, 16);
  assert(mpz_odd_p(p));
  mp_size_t n = static_cast<mp_size_t>(mpz_size(p));
  f->n = n;
  f->size = static_cast<size_t>(n) * (FIXED_ELEMENTS + elements);
  void *(*allocate)(size_t);
  mp_get_memory_functions(&allocate, nullptr, nullptr);
  f->block = static_cast<mp_limb_t *>(allocate(f->size * sizeof(mp_limb_t)));
  std::memset(f->block, 0, f->size * sizeof(mp_limb_t));
  f->used = 0;
  f->p = orvik_ec_field_element(f, 1);
  f->r2 = orvik_ec_field_element(f, 1);
  f->one = orvik_ec_field_element(f, 1);
  f->pm2 = orvik_ec_field_element(f, 1);
  f->u = orvik_ec_field_element(f, 1);
  f->t = orvik_ec_field_element(f, 2);
  mpn_copyi(f->p, mpz_limbs_read(p), n);
  mpn_sub_1(f->pm2, f->p, n, 2);
  f->minv = negative_inverse(f->p[0]);
  // R mod p and R^2 mod p.
  mpz_init(x);
  mpz_setbit(x, static_cast<mp_bitcnt_t>(n) * GMP_NUMB_BITS);
  mpz_mod(x, x, p);
  mpn_zero(f->one, n);
  mpn_copyi(f->one, mpz_limbs_read(x), static_cast<mp_size_t>(mpz_size(x)));
  mpz_mul(x, x, x);
  mpz_mod(x, x, p);
  mpn_zero(f->r2, n);
  mpn_copyi(f->r2, mpz_limbs_read(x), static_cast<mp_size_t>(mpz_size(x)));
  mpz_clear(x);
  mpz_clear(p);
}

void orvik_ec_field_clear(ec_field *f) {
  void (*release)(void *, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  orvik_wipe(f->block, f->size * sizeof(mp_limb_t));
  release(f->block, f->size * sizeof(mp_limb_t));
  f->block = nullptr;
  f->size = f->used = 0;
}

mp_limb_t *orvik_ec_field_element(ec_field *f, size_t count) {
  size_t limbs = count * static_cast<size_t>(f->n);
  assert(f->used + limbs <= f->size);
  mp_limb_t *r = f->block + f->used;
  f->used += limbs;
  return r;
}

void orvik_ec_field_mul(ec_field *f, mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b) {
  mpn_mul_n(f->t, a, b, f->n);
  reduce(f, r, f->t);
}

void orvik_ec_field_sqr(ec_field *f, mp_limb_t *r, const mp_limb_t *a) {
  mpn_sqr(f->t, a, f->n);
  reduce(f, r, f->t);
}

void orvik_ec_field_add(ec_field *f, mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b) {
  mp_size_t n = f->n;
  mp_limb_t carry = mpn_add_n(r, a, b, n);
  mp_limb_t borrow = mpn_sub_n(f->t, r, f->p, n);
  select(carry == borrow, r, f->t, n);
}

void orvik_ec_field_sub(ec_field *f, mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b) {
  mp_limb_t borrow = mpn_sub_n(r, a, b, f->n);
  mpn_cnd_add_n(borrow, r, r, f->p, f->n);
}

void orvik_ec_field_invert(ec_field *f, mp_limb_t *r, const mp_limb_t *a) {
  // Left to right over the bits of p - 2, which are public.
  mp_size_t n = f->n;
  mpn_copyi(f->u, f->one, n);
  for (mp_bitcnt_t bit = mpn_sizeinbase(f->pm2, n, 2); bit-- > 0;) {
    orvik_ec_field_sqr(f, f->u, f->u);
    if ((f->pm2[bit / GMP_NUMB_BITS] >> (bit % GMP_NUMB_BITS)) & 1)
      orvik_ec_field_mul(f, f->u, f->u, a);
  }
  mpn_copyi(r, f->u, n);
}

void orvik_ec_field_from_mpz(ec_field *f, mp_limb_t *r, mpz_srcptr x) {
  mp_size_t size = static_cast<mp_size_t>(mpz_size(x));
  assert(mpz_sgn(x) >= 0 && size <= f->n);
  mpn_zero(f->t, 2 * f->n);
  if (size) mpn_copyi(f->t, mpz_limbs_read(x), size);
  // x R^2 / R = x R.
  mpn_copyi(r, f->t, f->n);
  orvik_ec_field_mul(f, r, r, f->r2);
}

void orvik_ec_field_to_mpz(ec_field *f, mpz_ptr x, const mp_limb_t *a) {
  mp_size_t n = f->n;
  mpn_copyi(f->t, a, n);
  mpn_zero(f->t + n, n);
  mp_limb_t *dst = mpz_limbs_write(x, n);
  reduce(f, dst, f->t);
  mpz_limbs_finish(x, n);
}

void orvik_ec_field_from_hex(ec_field *f, mp_limb_t *r, const char *hex) {
  mpz_t x;
  mpz_init_set_str(x, hex, 16);
  orvik_ec_field_from_mpz(f, r, x);
  mpz_clear(x);
}
