// SPDX-License-Identifier: MIT
// Integers to and from octet strings; contracts in bignum.hpp.
#include "bignum.hpp"

#include <span>

// A negative x is written as the complement of -x - 1, which is not
// negative and has the same number of significant bits; this keeps both
// directions to one unsigned conversion.
size_t orvik_mpz_sizeinbase_256_s(mpz_srcptr x) {
  mpz_t m;
  mpz_init(m);
  if (mpz_sgn(x) < 0)
    mpz_com(m, x);
  else
    mpz_set(m, x);
  size_t bits = mpz_sgn(m) == 0 ? 0 : mpz_sizeinbase(m, 2);
  mpz_clear(m);
  // One more bit for the sign, rounded up to whole octets.
  return bits / 8 + 1;
}

void orvik_mpz_get_str_256(size_t length, uint8_t *dst, mpz_srcptr x) {
  mpz_t m;
  mpz_init(m);
  bool negative = mpz_sgn(x) < 0;
  if (negative)
    mpz_com(m, x);
  else
    mpz_set(m, x);
  std::span<uint8_t> out(dst, length);
  size_t count = mpz_sgn(m) == 0 ? 0 : (mpz_sizeinbase(m, 2) + 7) / 8;
  for (size_t k = 0; k < length - count; k++) out[k] = 0;
  if (count) mpz_export(out.data() + (length - count), nullptr, 1, 1, 1, 0, m);
  if (negative)
    for (uint8_t &b : out) b = static_cast<uint8_t>(~b);
  mpz_clear(m);
}

int orvik_asn1_der_get_bignum(const asn1_der_iterator *i, mpz_ptr x, unsigned max_bits) {
  if (!i->data || i->type != ASN1_INTEGER || i->length == 0) return 0;
  std::span<const uint8_t> v(i->data, i->length);
  // Minimal encoding: the first nine bits are never all equal.
  if (v.size() > 1 && ((v[0] == 0 && !(v[1] & 0x80)) || (v[0] == 0xff && (v[1] & 0x80))))
    return 0;
  // Refuse oversized values before converting them.
  if (max_bits && (v.size() - 1) * 8 > max_bits) return 0;
  mpz_import(x, v.size(), 1, 1, 1, 0, v.data());
  if (v[0] & 0x80) {
    mpz_t offset;
    mpz_init(offset);
    mpz_setbit(offset, v.size() * 8);
    mpz_sub(x, x, offset);
    mpz_clear(offset);
  }
  if (max_bits && mpz_sgn(x) != 0 && mpz_sizeinbase(x, 2) > max_bits) return 0;
  return 1;
}
