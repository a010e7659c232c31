// SPDX-License-Identifier: MIT
// Points of the Edwards curves; contracts in ec_point.hpp.
//
// Ed25519 (a = -1) works in extended coordinates (X : Y : Z : T), x = X/Z,
// y = Y/Z, x y = T/Z, with the formulas of RFC 8032 section 5.1.4; Ed448
// (a = 1) in projective coordinates (X : Y : Z) with those of section
// 5.2.4. Both additions are complete, the neutral element (0, 1) and
// doubling included, so the ladder needs no branch.
#include <cassert>
#include <cstring>

#include "ec_field.hpp"
#include "ec_ladder.hpp"
#include "ec_point.hpp"
#include "orvik/buffer.hpp"
#include "orvik/sha2.hpp"
#include "orvik/sha3.hpp"

namespace {

struct edwards {
  ec_field f;
  bool twisted;  // a = -1, extended coordinates; else a = 1, projective
  mp_limb_t *d;  // 2 d for Ed25519's addition, d for Ed448's
  mp_limb_t *t;  // eight temporaries
  mp_limb_t *r;  // a result point, before it replaces an input
  mp_size_t n;
  mp_size_t point;  // limbs of a point
};

constexpr size_t CONSTANT_ELEMENTS = 1 + 8 + 4;

void edwards_init(edwards *e, const ec_curve *curve, size_t elements) {
  orvik_ec_field_init(&e->f, curve->p, CONSTANT_ELEMENTS + elements);
  e->n = e->f.n;
  e->twisted = curve->edwards_a < 0;
  e->point = (e->twisted ? 4 : 3) * e->n;
  e->d = orvik_ec_field_element(&e->f, 1);
  e->t = orvik_ec_field_element(&e->f, 8);
  e->r = orvik_ec_field_element(&e->f, 4);
  orvik_ec_field_from_hex(&e->f, e->d, curve->d);
  if (e->twisted) orvik_ec_field_add(&e->f, e->d, e->d, e->d);
}

// Sets the point p to the affine (x, y), x and y below p.
void set_affine(edwards *e, mp_limb_t *p, mpz_srcptr x, mpz_srcptr y) {
  mp_size_t n = e->n;
  orvik_ec_field_from_mpz(&e->f, p, x);
  orvik_ec_field_from_mpz(&e->f, p + n, y);
  mpn_copyi(p + 2 * n, e->f.one, n);
  if (e->twisted) orvik_ec_field_mul(&e->f, p + 3 * n, p, p + n);
}

// r = p + q; r may be p or q.
void add(edwards *e, mp_limb_t *r, const mp_limb_t *p, const mp_limb_t *q) {
  ec_field *f = &e->f;
  mp_size_t n = e->n;
  const mp_limb_t *X1 = p, *Y1 = p + n, *Z1 = p + 2 * n, *T1 = p + 3 * n;
  const mp_limb_t *X2 = q, *Y2 = q + n, *Z2 = q + 2 * n, *T2 = q + 3 * n;
  mp_limb_t *A = e->t, *B = A + n, *C = B + n, *D = C + n, *E = D + n, *F = E + n, *G = F + n,
            *H = G + n;
  mp_limb_t *X3 = e->r, *Y3 = X3 + n, *Z3 = Y3 + n, *T3 = Z3 + n;
  if (e->twisted) {
    orvik_ec_field_sub(f, A, Y1, X1);
    orvik_ec_field_sub(f, B, Y2, X2);
    orvik_ec_field_mul(f, A, A, B);
    orvik_ec_field_add(f, B, Y1, X1);
    orvik_ec_field_add(f, C, Y2, X2);
    orvik_ec_field_mul(f, B, B, C);
    orvik_ec_field_mul(f, C, T1, T2);
    orvik_ec_field_mul(f, C, C, e->d);
    orvik_ec_field_mul(f, D, Z1, Z2);
    orvik_ec_field_add(f, D, D, D);
    orvik_ec_field_sub(f, E, B, A);
    orvik_ec_field_sub(f, F, D, C);
    orvik_ec_field_add(f, G, D, C);
    orvik_ec_field_add(f, H, B, A);
    orvik_ec_field_mul(f, X3, E, F);
    orvik_ec_field_mul(f, Y3, G, H);
    orvik_ec_field_mul(f, T3, E, H);
    orvik_ec_field_mul(f, Z3, F, G);
  } else {
    orvik_ec_field_mul(f, A, Z1, Z2);
    orvik_ec_field_sqr(f, B, A);
    orvik_ec_field_mul(f, C, X1, X2);
    orvik_ec_field_mul(f, D, Y1, Y2);
    orvik_ec_field_mul(f, E, C, D);
    orvik_ec_field_mul(f, E, E, e->d);
    orvik_ec_field_sub(f, F, B, E);
    orvik_ec_field_add(f, G, B, E);
    orvik_ec_field_add(f, H, X1, Y1);
    orvik_ec_field_add(f, X3, X2, Y2);
    orvik_ec_field_mul(f, H, H, X3);
    orvik_ec_field_sub(f, H, H, C);
    orvik_ec_field_sub(f, H, H, D);
    orvik_ec_field_mul(f, X3, A, F);
    orvik_ec_field_mul(f, X3, X3, H);
    orvik_ec_field_sub(f, Y3, D, C);
    orvik_ec_field_mul(f, Y3, Y3, G);
    orvik_ec_field_mul(f, Y3, Y3, A);
    orvik_ec_field_mul(f, Z3, F, G);
  }
  mpn_copyi(r, e->r, e->point);
}

// r = 2 p; r may be p.
void dbl(edwards *e, mp_limb_t *r, const mp_limb_t *p) {
  ec_field *f = &e->f;
  mp_size_t n = e->n;
  const mp_limb_t *X1 = p, *Y1 = p + n, *Z1 = p + 2 * n;
  mp_limb_t *A = e->t, *B = A + n, *C = B + n, *D = C + n, *E = D + n, *F = E + n, *G = F + n,
            *H = G + n;
  mp_limb_t *X3 = e->r, *Y3 = X3 + n, *Z3 = Y3 + n, *T3 = Z3 + n;
  if (e->twisted) {
    orvik_ec_field_sqr(f, A, X1);
    orvik_ec_field_sqr(f, B, Y1);
    orvik_ec_field_sqr(f, C, Z1);
    orvik_ec_field_add(f, C, C, C);
    orvik_ec_field_add(f, H, A, B);
    orvik_ec_field_add(f, E, X1, Y1);
    orvik_ec_field_sqr(f, E, E);
    orvik_ec_field_sub(f, E, H, E);
    orvik_ec_field_sub(f, G, A, B);
    orvik_ec_field_add(f, F, C, G);
    orvik_ec_field_mul(f, X3, E, F);
    orvik_ec_field_mul(f, Y3, G, H);
    orvik_ec_field_mul(f, T3, E, H);
    orvik_ec_field_mul(f, Z3, F, G);
  } else {
    orvik_ec_field_add(f, B, X1, Y1);
    orvik_ec_field_sqr(f, B, B);
    orvik_ec_field_sqr(f, C, X1);
    orvik_ec_field_sqr(f, D, Y1);
    orvik_ec_field_add(f, E, C, D);
    orvik_ec_field_sqr(f, H, Z1);
    orvik_ec_field_add(f, H, H, H);
    orvik_ec_field_sub(f, A, E, H);  // J
    orvik_ec_field_sub(f, X3, B, E);
    orvik_ec_field_mul(f, X3, X3, A);
    orvik_ec_field_sub(f, Y3, C, D);
    orvik_ec_field_mul(f, Y3, Y3, E);
    orvik_ec_field_mul(f, Z3, E, A);
  }
  mpn_copyi(r, e->r, e->point);
}

// A point's affine coordinates; its Z is never 0 (the formulas are
// complete). The point's limbs are overwritten.
void get_affine(edwards *e, mp_limb_t *p, mpz_ptr x, mpz_ptr y) {
  ec_field *f = &e->f;
  mp_size_t n = e->n;
  mp_limb_t *X = p, *Y = p + n, *Z = p + 2 * n;
  assert(!mpn_zero_p(Z, n));
  orvik_ec_field_invert(f, Z, Z);
  orvik_ec_field_mul(f, X, X, Z);
  orvik_ec_field_mul(f, Y, Y, Z);
  orvik_ec_field_to_mpz(f, x, X);
  orvik_ec_field_to_mpz(f, y, Y);
}

// The RFC 8032 encoding of (x, y).
void encode(const ec_curve *curve, mpz_srcptr x, mpz_srcptr y, uint8_t *dst) {
  unsigned size = curve->eddsa_bytes;
  size_t count = mpz_sgn(y) == 0 ? 0 : (mpz_sizeinbase(y, 2) + 7) / 8;
  assert(count <= size);
  std::memset(dst, 0, size);
  if (count) mpz_export(dst, nullptr, -1, 1, 0, 0, y);
  if (mpz_odd_p(x)) dst[size - 1] |= 0x80;
}

// Whether (x, y), on the curve, has an order dividing the cofactor: its
// multiple by the cofactor (a power of 2) has x = 0, which only the
// neutral element has at that point (a point (0, -1) there would make the
// order twice the cofactor, which divides no order of the group).
bool small_order(const ec_curve *curve, mpz_srcptr x, mpz_srcptr y) {
  edwards e;
  edwards_init(&e, curve, 4);
  mp_limb_t *q = orvik_ec_field_element(&e.f, 4);
  set_affine(&e, q, x, y);
  for (unsigned h = curve->cofactor; h > 1; h /= 2) dbl(&e, q, q);
  bool zero = mpn_zero_p(q, e.n);
  orvik_ec_field_clear(&e.f);
  return zero;
}

}  // namespace

ec_key_status orvik_eddsa_point_decode(const ec_curve *curve, uint32_t length,
                                       const uint8_t *data, mpz_ptr x, mpz_ptr y) {
  unsigned size = curve->eddsa_bytes;
  if (length != size) return EC_KEY_BAD_LENGTH;
  bool sign = data[size - 1] >> 7;
  mpz_import(y, size, -1, 1, 0, 0, data);
  mpz_clrbit(y, 8 * size - 1);
  mpz_t p, u, v;
  mpz_inits(p, u, v, nullptr);
  mpz_set_str(p, curve->p, 16);
  ec_key_status status = EC_KEY_VALID;
  if (mpz_cmp(y, p) >= 0) {
    status = EC_KEY_COORDINATE_RANGE;
  } else {
    // x^2 = (y^2 - 1) / (d y^2 - a).
    mpz_set_str(v, curve->d, 16);
    mpz_mul(u, y, y);
    mpz_mul(v, v, u);
    mpz_sub_ui(u, u, 1);
    if (curve->edwards_a < 0)
      mpz_add_ui(v, v, 1);
    else
      mpz_sub_ui(v, v, 1);
    mpz_mod(u, u, p);
    mpz_mod(v, v, p);
    if (!mpz_invert(v, v, p)) {
      status = EC_KEY_NO_SQUARE_ROOT;
    } else {
      mpz_mul(u, u, v);
      mpz_mod(u, u, p);
      if (!orvik_ec_sqrt_mod(x, u, p)) {
        status = EC_KEY_NO_SQUARE_ROOT;
      } else if (mpz_sgn(x) == 0 && sign) {
        status = EC_KEY_BAD_SIGN;
      } else {
        if (mpz_odd_p(x) != sign) mpz_sub(x, p, x);
        if (mpz_sgn(x) == 0 && mpz_cmp_ui(y, 1) == 0)
          status = EC_KEY_INFINITY;
        else if (small_order(curve, x, y))
          status = EC_KEY_SMALL_ORDER;
      }
    }
  }
  mpz_clears(p, u, v, nullptr);
  return status;
}

void orvik_eddsa_scalar(const ec_curve *curve, const uint8_t *key, mpz_ptr s) {
  unsigned size = curve->eddsa_bytes;
  // The whole hash: 64 bytes of SHA-512, 114 of SHAKE256.
  uint8_t h[2 * EC_MAX_EDDSA_BYTES];
  if (curve->edwards_a < 0) {
    orvik_sha512_ctx ctx;
    orvik_sha512_init(&ctx);
    orvik_sha512_update(&ctx, size, key);
    orvik_sha512_digest(&ctx, ORVIK_SHA512_DIGEST_SIZE, h);
    orvik_wipe(&ctx, sizeof ctx);
    // The low three bits and the top bit cleared, the bit below it set.
    h[0] &= 0xf8;
    h[31] &= 0x7f;
    h[31] |= 0x40;
  } else {
    orvik_sha3_ctx ctx;
    orvik_sha3_init(&ctx);
    orvik_shake256_update(&ctx, size, key);
    orvik_shake256_output(&ctx, 2 * size, h);
    orvik_wipe(&ctx, sizeof ctx);
    // The low two bits cleared, the last byte 0, the top bit of the byte
    // before it set.
    h[0] &= 0xfc;
    h[56] = 0;
    h[55] |= 0x80;
  }
  mpz_import(s, size, -1, 1, 0, 0, h);
  orvik_wipe(h, sizeof h);
}

void orvik_eddsa_mul_base(const ec_curve *curve, mpz_srcptr s, uint8_t *dst) {
  edwards e;
  // The scalar and the ladder's two points.
  edwards_init(&e, curve, 1 + 4 + 4);
  ec_field *f = &e.f;
  mp_size_t n = e.n;
  mp_limb_t *scalar = orvik_ec_field_element(f, 1);
  mp_limb_t *r0 = orvik_ec_field_element(f, 4);
  mp_limb_t *r1 = orvik_ec_field_element(f, 4);
  assert(mpz_sgn(s) >= 0 && mpz_size(s) <= static_cast<size_t>(n) &&
         curve->ladder_bits <= n * GMP_NUMB_BITS);
  if (mpz_size(s)) mpn_copyi(scalar, mpz_limbs_read(s), static_cast<mp_size_t>(mpz_size(s)));
  mpz_t x, y;
  mpz_inits(x, y, nullptr);
  // r0 = (0, 1), r1 = B.
  set_affine(&e, r0, x, y);
  mpn_copyi(r0 + n, f->one, n);
  mpz_set_str(x, curve->gx, 16);
  mpz_set_str(y, curve->gy, 16);
  set_affine(&e, r1, x, y);
  orvik_ec_ladder(scalar, curve->ladder_bits, r0, r1, e.point, [&e](mp_limb_t *a, mp_limb_t *b) {
    add(&e, b, a, b);
    dbl(&e, a, a);
  });
  get_affine(&e, r0, x, y);
  encode(curve, x, y, dst);
  mpz_clears(x, y, nullptr);
  orvik_ec_field_clear(f);
}
