// SPDX-License-Identifier: MIT
// Points of the short Weierstrass curves; contracts in ec_point.hpp.
//
// The ladder works in projective coordinates (X : Y : Z), x = X/Z and
// y = Y/Z, with the complete addition and doubling formulas of Renes,
// Costello and Batina ("Complete addition formulas for prime order
// elliptic curves", 2016, algorithms 1 and 3): they hold for every pair of
// points, the point at infinity (0 : 1 : 0) included, on a curve of odd
// order, which every curve here is (cofactor 1).
#include <cassert>
#include <cstring>

#include "ec_field.hpp"
#include "ec_ladder.hpp"
#include "ec_point.hpp"

namespace {

// The products by a that the curves' own a make cheaper: six per step of
// the ladder, a fifth of its multiplications.
enum a_kind { A_GENERAL, A_ZERO, A_MINUS_3 };

// The curve's constants and the formulas' temporaries, all in one field's
// block.
struct weierstrass {
  ec_field f;
  a_kind kind;
  mp_limb_t *a;     // a
  mp_limb_t *b3;    // 3 b
  mp_limb_t *zero;  // 0
  mp_limb_t *s;     // the temporary of a product by a
  mp_limb_t *t;     // six temporaries
  mp_limb_t *r;     // a result point, before it replaces an input
  mp_size_t n;
};

// Elements of the block besides the caller's: a, b3, zero, s, six
// temporaries and a point.
constexpr size_t CONSTANT_ELEMENTS = 4 + 6 + 3;

void weierstrass_init(weierstrass *w, const ec_curve *curve, size_t elements) {
  orvik_ec_field_init(&w->f, curve->p, CONSTANT_ELEMENTS + elements);
  w->n = w->f.n;
  w->a = orvik_ec_field_element(&w->f, 1);
  w->b3 = orvik_ec_field_element(&w->f, 1);
  w->zero = orvik_ec_field_element(&w->f, 1);
  w->s = orvik_ec_field_element(&w->f, 1);
  w->t = orvik_ec_field_element(&w->f, 6);
  w->r = orvik_ec_field_element(&w->f, 3);
  orvik_ec_field_from_hex(&w->f, w->a, curve->a);
  orvik_ec_field_from_hex(&w->f, w->b3, curve->b);
  orvik_ec_field_add(&w->f, w->t, w->b3, w->b3);
  orvik_ec_field_add(&w->f, w->b3, w->t, w->b3);
  mpz_t a, p;
  mpz_init_set_str(a, curve->a, 16);
  mpz_init_set_str(p, curve->p, 16);
  mpz_add_ui(a, a, 3);
  w->kind = mpz_cmp_ui(a, 3) == 0 ? A_ZERO : mpz_cmp(a, p) == 0 ? A_MINUS_3 : A_GENERAL;
  mpz_clears(a, p, nullptr);
}

// r = a x; r may be x.
void mul_a(weierstrass *w, mp_limb_t *r, const mp_limb_t *x) {
  ec_field *f = &w->f;
  switch (w->kind) {
    case A_ZERO:
      mpn_zero(r, w->n);
      break;
    case A_MINUS_3:
      orvik_ec_field_add(f, w->s, x, x);
      orvik_ec_field_add(f, w->s, w->s, x);
      orvik_ec_field_sub(f, r, w->zero, w->s);
      break;
    case A_GENERAL:
      orvik_ec_field_mul(f, r, w->a, x);
      break;
  }
}

// r = p + q (algorithm 1). Each point is X, Y, Z in a row; r may be p or q.
void add(weierstrass *w, mp_limb_t *r, const mp_limb_t *p, const mp_limb_t *q) {
  ec_field *f = &w->f;
  mp_size_t n = w->n;
  const mp_limb_t *X1 = p, *Y1 = p + n, *Z1 = p + 2 * n;
  const mp_limb_t *X2 = q, *Y2 = q + n, *Z2 = q + 2 * n;
  mp_limb_t *t0 = w->t, *t1 = t0 + n, *t2 = t1 + n, *t3 = t2 + n, *t4 = t3 + n, *t5 = t4 + n;
  mp_limb_t *X3 = w->r, *Y3 = X3 + n, *Z3 = Y3 + n;
  orvik_ec_field_mul(f, t0, X1, X2);
  orvik_ec_field_mul(f, t1, Y1, Y2);
  orvik_ec_field_mul(f, t2, Z1, Z2);
  orvik_ec_field_add(f, t3, X1, Y1);
  orvik_ec_field_add(f, t4, X2, Y2);
  orvik_ec_field_mul(f, t3, t3, t4);
  orvik_ec_field_add(f, t4, t0, t1);
  orvik_ec_field_sub(f, t3, t3, t4);
  orvik_ec_field_add(f, t4, X1, Z1);
  orvik_ec_field_add(f, t5, X2, Z2);
  orvik_ec_field_mul(f, t4, t4, t5);
  orvik_ec_field_add(f, t5, t0, t2);
  orvik_ec_field_sub(f, t4, t4, t5);
  orvik_ec_field_add(f, t5, Y1, Z1);
  orvik_ec_field_add(f, X3, Y2, Z2);
  orvik_ec_field_mul(f, t5, t5, X3);
  orvik_ec_field_add(f, X3, t1, t2);
  orvik_ec_field_sub(f, t5, t5, X3);
  mul_a(w, Z3, t4);
  orvik_ec_field_mul(f, X3, w->b3, t2);
  orvik_ec_field_add(f, Z3, X3, Z3);
  orvik_ec_field_sub(f, X3, t1, Z3);
  orvik_ec_field_add(f, Z3, t1, Z3);
  orvik_ec_field_mul(f, Y3, X3, Z3);
  orvik_ec_field_add(f, t1, t0, t0);
  orvik_ec_field_add(f, t1, t1, t0);
  mul_a(w, t2, t2);
  orvik_ec_field_mul(f, t4, w->b3, t4);
  orvik_ec_field_add(f, t1, t1, t2);
  orvik_ec_field_sub(f, t2, t0, t2);
  mul_a(w, t2, t2);
  orvik_ec_field_add(f, t4, t4, t2);
  orvik_ec_field_mul(f, t0, t1, t4);
  orvik_ec_field_add(f, Y3, Y3, t0);
  orvik_ec_field_mul(f, t0, t5, t4);
  orvik_ec_field_mul(f, X3, t3, X3);
  orvik_ec_field_sub(f, X3, X3, t0);
  orvik_ec_field_mul(f, t0, t3, t1);
  orvik_ec_field_mul(f, Z3, t5, Z3);
  orvik_ec_field_add(f, Z3, Z3, t0);
  mpn_copyi(r, w->r, 3 * n);
}

// r = 2 p (algorithm 3); r may be p.
void dbl(weierstrass *w, mp_limb_t *r, const mp_limb_t *p) {
  ec_field *f = &w->f;
  mp_size_t n = w->n;
  const mp_limb_t *X = p, *Y = p + n, *Z = p + 2 * n;
  mp_limb_t *t0 = w->t, *t1 = t0 + n, *t2 = t1 + n, *t3 = t2 + n;
  mp_limb_t *X3 = w->r, *Y3 = X3 + n, *Z3 = Y3 + n;
  orvik_ec_field_sqr(f, t0, X);
  orvik_ec_field_sqr(f, t1, Y);
  orvik_ec_field_sqr(f, t2, Z);
  orvik_ec_field_mul(f, t3, X, Y);
  orvik_ec_field_add(f, t3, t3, t3);
  orvik_ec_field_mul(f, Z3, X, Z);
  orvik_ec_field_add(f, Z3, Z3, Z3);
  mul_a(w, X3, Z3);
  orvik_ec_field_mul(f, Y3, w->b3, t2);
  orvik_ec_field_add(f, Y3, X3, Y3);
  orvik_ec_field_sub(f, X3, t1, Y3);
  orvik_ec_field_add(f, Y3, t1, Y3);
  orvik_ec_field_mul(f, Y3, X3, Y3);
  orvik_ec_field_mul(f, X3, t3, X3);
  orvik_ec_field_mul(f, Z3, w->b3, Z3);
  mul_a(w, t2, t2);
  orvik_ec_field_sub(f, t3, t0, t2);
  mul_a(w, t3, t3);
  orvik_ec_field_add(f, t3, t3, Z3);
  orvik_ec_field_add(f, Z3, t0, t0);
  orvik_ec_field_add(f, t0, Z3, t0);
  orvik_ec_field_add(f, t0, t0, t2);
  orvik_ec_field_mul(f, t0, t0, t3);
  orvik_ec_field_add(f, Y3, Y3, t0);
  orvik_ec_field_mul(f, t2, Y, Z);
  orvik_ec_field_add(f, t2, t2, t2);
  orvik_ec_field_mul(f, t0, t2, t3);
  orvik_ec_field_sub(f, X3, X3, t0);
  orvik_ec_field_mul(f, Z3, t2, t1);
  orvik_ec_field_add(f, Z3, Z3, Z3);
  orvik_ec_field_add(f, Z3, Z3, Z3);
  mpn_copyi(r, w->r, 3 * n);
}

// x^3 + a x + b mod p.
void curve_rhs(mpz_ptr r, const ec_curve *curve, mpz_srcptr x, mpz_srcptr p) {
  mpz_t c;
  mpz_init_set_str(c, curve->a, 16);
  mpz_mul(r, x, x);
  mpz_add(r, r, c);
  mpz_mul(r, r, x);
  mpz_set_str(c, curve->b, 16);
  mpz_add(r, r, c);
  mpz_mod(r, r, p);
  mpz_clear(c);
}

}  // namespace

bool orvik_ec_sqrt_mod(mpz_ptr r, mpz_srcptr a, mpz_srcptr p) {
  mpz_t e, t;
  mpz_inits(e, t, nullptr);
  bool three_mod_4 = mpz_fdiv_ui(p, 4) == 3;
  assert(three_mod_4 || mpz_fdiv_ui(p, 8) == 5);
  mpz_add_ui(e, p, three_mod_4 ? 1 : 3);
  mpz_fdiv_q_2exp(e, e, three_mod_4 ? 2 : 3);
  mpz_powm(r, a, e, p);
  mpz_mul(t, r, r);
  mpz_mod(t, t, p);
  if (!three_mod_4 && mpz_cmp(t, a) != 0) {
    // 2^((p-1)/4) squares to -1.
    mpz_sub_ui(e, p, 1);
    mpz_fdiv_q_2exp(e, e, 2);
    mpz_set_ui(t, 2);
    mpz_powm(t, t, e, p);
    mpz_mul(r, r, t);
    mpz_mod(r, r, p);
    mpz_mul(t, r, r);
    mpz_mod(t, t, p);
  }
  bool ok = mpz_cmp(t, a) == 0;
  mpz_clears(e, t, nullptr);
  return ok;
}

ec_key_status orvik_ec_point_decode(const ec_curve *curve, uint32_t length, const uint8_t *data,
                                    mpz_ptr x, mpz_ptr y) {
  if (length == 0) return EC_KEY_BAD_LENGTH;
  unsigned size = curve->field_bytes;
  uint8_t form = data[0];
  if (form == 0x00 && length == 1) return EC_KEY_INFINITY;
  bool compressed = form == 0x02 || form == 0x03;
  if (!compressed && form != 0x04) return EC_KEY_BAD_FORM;
  if (length != 1 + (compressed ? 1 : 2) * size) return EC_KEY_BAD_LENGTH;

  mpz_t p, rhs, t;
  mpz_inits(p, rhs, t, nullptr);
  mpz_set_str(p, curve->p, 16);
  mpz_import(x, size, 1, 1, 0, 0, data + 1);
  ec_key_status status = EC_KEY_VALID;
  if (compressed) {
    if (mpz_cmp(x, p) >= 0) {
      status = EC_KEY_COORDINATE_RANGE;
    } else {
      curve_rhs(rhs, curve, x, p);
      if (!orvik_ec_sqrt_mod(y, rhs, p)) {
        status = EC_KEY_NO_SQUARE_ROOT;
      } else if (mpz_odd_p(y) != (form & 1)) {
        // y = 0 has no partner of the other parity; no curve of odd order
        // has such a point.
        if (mpz_sgn(y) == 0) status = EC_KEY_NO_SQUARE_ROOT;
        mpz_sub(y, p, y);
      }
    }
  } else {
    mpz_import(y, size, 1, 1, 0, 0, data + 1 + size);
    if (mpz_cmp(x, p) >= 0 || mpz_cmp(y, p) >= 0) {
      status = EC_KEY_COORDINATE_RANGE;
    } else {
      curve_rhs(rhs, curve, x, p);
      mpz_mul(t, y, y);
      mpz_mod(t, t, p);
      if (mpz_cmp(t, rhs) != 0) status = EC_KEY_NOT_ON_CURVE;
    }
  }
  mpz_clears(p, rhs, t, nullptr);
  return status;
}

void orvik_ec_put_coordinate(uint8_t *dst, unsigned size, mpz_srcptr x) {
  size_t count = mpz_sgn(x) == 0 ? 0 : (mpz_sizeinbase(x, 2) + 7) / 8;
  assert(count <= size);
  std::memset(dst, 0, size - count);
  if (count) mpz_export(dst + (size - count), nullptr, 1, 1, 0, 0, x);
}

void orvik_ec_point_encode(const ec_curve *curve, mpz_srcptr x, mpz_srcptr y, uint8_t *dst) {
  dst[0] = 0x04;
  orvik_ec_put_coordinate(dst + 1, curve->field_bytes, x);
  orvik_ec_put_coordinate(dst + 1 + curve->field_bytes, curve->field_bytes, y);
}

bool orvik_ec_mul_base(const ec_curve *curve, mpz_srcptr k, mpz_ptr x, mpz_ptr y) {
  weierstrass w;
  // The scalar and the ladder's two points.
  weierstrass_init(&w, curve, 1 + 3 + 3);
  ec_field *f = &w.f;
  mp_size_t n = w.n;
  mp_limb_t *scalar = orvik_ec_field_element(f, 1);
  mp_limb_t *r0 = orvik_ec_field_element(f, 3);
  mp_limb_t *r1 = orvik_ec_field_element(f, 3);
  assert(mpz_sgn(k) >= 0 && mpz_size(k) <= static_cast<size_t>(n) &&
         curve->ladder_bits <= n * GMP_NUMB_BITS);
  if (mpz_size(k)) mpn_copyi(scalar, mpz_limbs_read(k), static_cast<mp_size_t>(mpz_size(k)));
  // r0 = (0 : 1 : 0), r1 = G.
  mpn_copyi(r0 + n, f->one, n);
  orvik_ec_field_from_hex(f, r1, curve->gx);
  orvik_ec_field_from_hex(f, r1 + n, curve->gy);
  mpn_copyi(r1 + 2 * n, f->one, n);
  orvik_ec_ladder(scalar, curve->ladder_bits, r0, r1, 3 * n, [&w](mp_limb_t *a, mp_limb_t *b) {
    add(&w, b, a, b);
    dbl(&w, a, a);
  });

  // x = X/Z and y = Y/Z, Z of the point at infinity 0.
  bool finite = !mpn_zero_p(r0 + 2 * n, n);
  orvik_ec_field_invert(f, r1 + 2 * n, r0 + 2 * n);
  orvik_ec_field_mul(f, r1, r0, r1 + 2 * n);
  orvik_ec_field_mul(f, r1 + n, r0 + n, r1 + 2 * n);
  orvik_ec_field_to_mpz(f, x, r1);
  orvik_ec_field_to_mpz(f, y, r1 + n);
  orvik_ec_field_clear(f);
  return finite;
}
