// RSA and DSA keys from DER; contracts in der_key.hpp.
#include "der_key.hpp"

#include "bignum.hpp"

namespace {

// The current element of i as a positive integer.
bool get_positive(const asn1_der_iterator *i, mpz_ptr x, unsigned limit) {
  return orvik_asn1_der_get_bignum(i, x, limit) && mpz_sgn(x) > 0;
}

// Moves to the next element and reads it as a positive integer.
bool next_positive(asn1_der_iterator *i, mpz_ptr x, unsigned limit) {
  return orvik_asn1_der_iterator_next(i) == ASN1_ITERATOR_PRIMITIVE && get_positive(i, x, limit);
}

// Moves i inside its current element, a SEQUENCE that nothing follows, onto
// the first element there: a version INTEGER, which must be 0.
bool enter_versioned_sequence(asn1_der_iterator *i) {
  uint32_t version;
  return i->type == ASN1_SEQUENCE &&
         orvik_asn1_der_decode_constructed_last(i) == ASN1_ITERATOR_PRIMITIVE &&
         orvik_asn1_der_get_uint32(i, &version) && version == 0;
}

bool at_end(asn1_der_iterator *i) { return orvik_asn1_der_iterator_next(i) == ASN1_ITERATOR_END; }

// p, q and g from the integer at i and the two after it; i is left on g.
bool get_dsa_params(dsa_public_key *pub, unsigned limit, asn1_der_iterator *i) {
  return get_positive(i, pub->p, limit) && next_positive(i, pub->q, limit) &&
         next_positive(i, pub->g, limit) && mpz_cmp_ui(pub->g, 1) > 0 &&
         mpz_cmp(pub->g, pub->p) < 0;
}

bool rsa_private_consistent(const rsa_public_key *pub, const rsa_private_key *priv) {
  // p and q of 1 would make the moduli below zero.
  if (mpz_cmp_ui(priv->p, 1) <= 0 || mpz_cmp_ui(priv->q, 1) <= 0) return false;
  mpz_t t, m;
  mpz_init(t);
  mpz_init(m);
  mpz_mul(t, priv->p, priv->q);
  bool ok = mpz_cmp(t, pub->n) == 0;
  if (ok) {
    mpz_sub_ui(m, priv->p, 1);
    mpz_mod(t, priv->d, m);
    ok = mpz_cmp(t, priv->a) == 0;
  }
  if (ok) {
    mpz_sub_ui(m, priv->q, 1);
    mpz_mod(t, priv->d, m);
    ok = mpz_cmp(t, priv->b) == 0;
  }
  if (ok) {
    mpz_mul(t, priv->c, priv->q);
    mpz_mod(t, t, priv->p);
    ok = mpz_cmp_ui(t, 1) == 0;
  }
  if (ok) {
    // d inverts e modulo lcm(p - 1, q - 1); a d reduced modulo
    // (p - 1)(q - 1), a multiple of it, passes as well.
    mpz_sub_ui(t, priv->p, 1);
    mpz_sub_ui(m, priv->q, 1);
    mpz_lcm(m, t, m);
    mpz_mul(t, priv->d, pub->e);
    mpz_sub_ui(t, t, 1);
    ok = mpz_divisible_p(t, m);
  }
  mpz_clear(t);
  mpz_clear(m);
  return ok;
}

// q divides p - 1, and y is g^x mod p. The other values are already in
// their ranges, so p > g > 1.
bool dsa_private_consistent(const dsa_public_key *pub, const dsa_private_key *priv) {
  mpz_t t;
  mpz_init(t);
  mpz_sub_ui(t, pub->p, 1);
  bool ok = mpz_divisible_p(t, pub->q);
  if (ok) {
    // mpz_powm, not mpz_powm_sec: the check runs once, in the process of the
    // user who holds the key, and the timing-safe power is several times
    // slower on large keys (more than five times at 100,000 bits).
    mpz_powm(t, pub->g, priv->x, pub->p);
    ok = mpz_cmp(t, pub->y) == 0;
  }
  mpz_clear(t);
  return ok;
}

bool rsa_public_valid(rsa_public_key *pub) {
  if (mpz_sgn(pub->n) <= 0 || mpz_sgn(pub->e) <= 0 || mpz_even_p(pub->e)) return false;
  pub->size = static_cast<unsigned>((mpz_sizeinbase(pub->n, 2) + 7) / 8);
  return true;
}

}  // namespace

int orvik_rsa_public_key_from_der_iterator(rsa_public_key *pub, unsigned limit,
                                           const asn1_der_iterator *i) {
  asn1_der_iterator j;
  return i->type == ASN1_SEQUENCE &&
         orvik_asn1_der_decode_constructed(i, &j) == ASN1_ITERATOR_PRIMITIVE &&
         get_positive(&j, pub->n, limit) && next_positive(&j, pub->e, limit) && at_end(&j) &&
         rsa_public_valid(pub);
}

int orvik_rsa_keypair_from_der(rsa_public_key *pub, rsa_private_key *priv, unsigned limit,
                               uint32_t length, const uint8_t *data) {
  asn1_der_iterator i;
  if (orvik_asn1_der_iterator_first(&i, length, data) != ASN1_ITERATOR_CONSTRUCTED) return 0;
  if (!priv) return orvik_rsa_public_key_from_der_iterator(pub, limit, &i) && at_end(&i);

  // Only version 0, two primes, exists without otherPrimeInfos after c.
  if (!(enter_versioned_sequence(&i) && next_positive(&i, pub->n, limit) &&
        next_positive(&i, pub->e, limit) && next_positive(&i, priv->d, limit) &&
        next_positive(&i, priv->p, limit) && next_positive(&i, priv->q, limit) &&
        next_positive(&i, priv->a, limit) && next_positive(&i, priv->b, limit) &&
        next_positive(&i, priv->c, limit) && at_end(&i)))
    return 0;
  if (!rsa_public_valid(pub) || !rsa_private_consistent(pub, priv)) return 0;
  priv->size = pub->size;
  return 1;
}

int orvik_dsa_params_from_der_iterator(dsa_public_key *pub, unsigned limit,
                                       asn1_der_iterator *i) {
  return get_dsa_params(pub, limit, i) && at_end(i);
}

int orvik_dsa_public_key_from_der_iterator(dsa_public_key *pub, unsigned limit,
                                           const asn1_der_iterator *i) {
  return get_positive(i, pub->y, limit) && mpz_cmp(pub->y, pub->p) < 0;
}

int orvik_openssl_provate_key_from_der(dsa_public_key *pub, dsa_private_key *priv,
                                       unsigned limit, uint32_t length, const uint8_t *data) {
  asn1_der_iterator i;
  return orvik_asn1_der_iterator_first(&i, length, data) == ASN1_ITERATOR_CONSTRUCTED &&
         enter_versioned_sequence(&i) && orvik_asn1_der_iterator_next(&i) == ASN1_ITERATOR_PRIMITIVE &&
         get_dsa_params(pub, limit, &i) && orvik_asn1_der_iterator_next(&i) == ASN1_ITERATOR_PRIMITIVE &&
         orvik_dsa_public_key_from_der_iterator(pub, limit, &i) &&
         next_positive(&i, priv->x, limit) && mpz_cmp(priv->x, pub->q) < 0 && at_end(&i) &&
         dsa_private_consistent(pub, priv);
}
