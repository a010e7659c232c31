// SPDX-License-Identifier: MIT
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

}  // namespace

int orvik_rsa_public_key_from_der_iterator(rsa_public_key *pub, unsigned limit,
                                           const asn1_der_iterator *i) {
  asn1_der_iterator j;
  return i->type == ASN1_SEQUENCE &&
         orvik_asn1_der_decode_constructed(i, &j) == ASN1_ITERATOR_PRIMITIVE &&
         get_positive(&j, pub->n, limit) && next_positive(&j, pub->e, limit) && at_end(&j) &&
         orvik_rsa_public_key_check(pub);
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
  if (!orvik_rsa_public_key_check(pub) || !orvik_rsa_private_key_check(pub, priv)) return 0;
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
         orvik_dsa_keypair_check(pub, priv);
}

// PKCS #8 private keys.

namespace {

// The optional fields' tags: [0] IMPLICIT SET and [1] IMPLICIT BIT STRING.
constexpr asn1_type PKCS8_ATTRIBUTES =
    static_cast<asn1_type>(ASN1_CLASS_CONTEXT_SPECIFIC | ASN1_TYPE_CONSTRUCTED | 0);
constexpr asn1_type PKCS8_PUBLIC_KEY = static_cast<asn1_type>(ASN1_CLASS_CONTEXT_SPECIFIC | 1);

// Where the fields of one PrivateKeyInfo lie.
struct private_key_info {
  // On the algorithm's identifier; the parameters, if any, follow it.
  asn1_der_iterator algorithm;
  // On the privateKey OCTET STRING.
  asn1_der_iterator private_key;
  // On the publicKey, or with null data when there is none.
  asn1_der_iterator public_key;
};

// Reads the PrivateKeyInfo's structure, down to its fields, into *info.
bool read_private_key_info(uint32_t length, const uint8_t *data, private_key_info *info) {
  asn1_der_iterator i;
  uint32_t version;
  if (!(orvik_asn1_der_iterator_first(&i, length, data) == ASN1_ITERATOR_CONSTRUCTED &&
        i.type == ASN1_SEQUENCE &&
        orvik_asn1_der_decode_constructed_last(&i) == ASN1_ITERATOR_PRIMITIVE &&
        orvik_asn1_der_get_uint32(&i, &version) && version <= 1 &&
        orvik_asn1_der_iterator_next(&i) == ASN1_ITERATOR_CONSTRUCTED && i.type == ASN1_SEQUENCE &&
        orvik_asn1_der_decode_constructed(&i, &info->algorithm) == ASN1_ITERATOR_PRIMITIVE &&
        info->algorithm.type == ASN1_IDENTIFIER &&
        orvik_asn1_der_iterator_next(&i) == ASN1_ITERATOR_PRIMITIVE &&
        i.type == ASN1_OCTETSTRING))
    return false;
  info->private_key = i;
  info->public_key = asn1_der_iterator{};
  asn1_iterator_result r = orvik_asn1_der_iterator_next(&i);
  if (r == ASN1_ITERATOR_CONSTRUCTED && i.type == PKCS8_ATTRIBUTES)
    r = orvik_asn1_der_iterator_next(&i);
  // Only a OneAsymmetricKey, version 1, may carry its public key.
  if (r == ASN1_ITERATOR_PRIMITIVE && i.type == PKCS8_PUBLIC_KEY && version == 1) {
    info->public_key = i;
    r = orvik_asn1_der_iterator_next(&i);
  }
  return r == ASN1_ITERATOR_END;
}

// Sets j on the first element of the DER inside the publicKey at i, a BIT
// STRING of whole octets under its context tag.
bool enter_public_key(const asn1_der_iterator *i, asn1_der_iterator *j) {
  if (i->length < 1 || i->data[0] != 0) return false;
  asn1_iterator_result r = orvik_asn1_der_iterator_first(j, i->length - 1, i->data + 1);
  return r == ASN1_ITERATOR_PRIMITIVE || r == ASN1_ITERATOR_CONSTRUCTED;
}

// The publicKey at i, an RSAPublicKey, is pub's.
bool rsa_public_key_matches(const rsa_public_key *pub, const asn1_der_iterator *i) {
  asn1_der_iterator j;
  if (!enter_public_key(i, &j)) return false;
  rsa_public_key other;
  orvik_rsa_public_key_init(&other);
  bool ok = orvik_rsa_public_key_from_der_iterator(&other, 0, &j) && at_end(&j) &&
            mpz_cmp(other.n, pub->n) == 0 && mpz_cmp(other.e, pub->e) == 0;
  orvik_rsa_public_key_clear(&other);
  return ok;
}

// The publicKey at i, an INTEGER, is pub's y.
bool dsa_public_value_matches(const dsa_public_key *pub, const asn1_der_iterator *i) {
  asn1_der_iterator j;
  if (!enter_public_key(i, &j)) return false;
  mpz_t y;
  mpz_init(y);
  bool ok = get_positive(&j, y, 0) && at_end(&j) && mpz_cmp(y, pub->y) == 0;
  mpz_clear(y);
  return ok;
}

}  // namespace

pkcs8_key_type orvik_pkcs8_key_type(uint32_t length, const uint8_t *data) {
  private_key_info info;
  if (!read_private_key_info(length, data, &info)) return PKCS8_INVALID;
  if (orvik_asn1_der_is_identifier(&info.algorithm, orvik_id_rsa_encryption)) return PKCS8_RSA;
  if (orvik_asn1_der_is_identifier(&info.algorithm, orvik_id_dsa)) return PKCS8_DSA;
  return PKCS8_UNSUPPORTED;
}

int orvik_pkcs8_rsa_keypair_from_der(rsa_public_key *pub, rsa_private_key *priv,
                                     unsigned limit, uint32_t length, const uint8_t *data) {
  private_key_info info;
  if (!read_private_key_info(length, data, &info) ||
      !orvik_asn1_der_is_identifier(&info.algorithm, orvik_id_rsa_encryption))
    return 0;
  // The parameters: one empty NULL, or none.
  asn1_der_iterator *a = &info.algorithm;
  asn1_iterator_result r = orvik_asn1_der_iterator_next(a);
  if (r == ASN1_ITERATOR_PRIMITIVE && a->type == ASN1_NULL && a->length == 0)
    r = orvik_asn1_der_iterator_next(a);
  return r == ASN1_ITERATOR_END &&
         orvik_rsa_keypair_from_der(pub, priv, limit, info.private_key.length,
                                    info.private_key.data) &&
         (!info.public_key.data || rsa_public_key_matches(pub, &info.public_key));
}

int orvik_pkcs8_dsa_keypair_from_der(dsa_public_key *pub, dsa_private_key *priv,
                                     unsigned limit, uint32_t length, const uint8_t *data) {
  private_key_info info;
  asn1_der_iterator x;
  asn1_der_iterator *a = &info.algorithm;
  if (!(read_private_key_info(length, data, &info) &&
        orvik_asn1_der_is_identifier(a, orvik_id_dsa) &&
        orvik_asn1_der_iterator_next(a) == ASN1_ITERATOR_CONSTRUCTED && a->type == ASN1_SEQUENCE &&
        orvik_asn1_der_decode_constructed_last(a) == ASN1_ITERATOR_PRIMITIVE &&
        orvik_dsa_params_from_der_iterator(pub, limit, a) &&
        orvik_asn1_der_iterator_first(&x, info.private_key.length, info.private_key.data) ==
            ASN1_ITERATOR_PRIMITIVE &&
        get_positive(&x, priv->x, limit) && mpz_cmp(priv->x, pub->q) < 0 && at_end(&x) &&
        orvik_dsa_private_params_check(pub)))
    return 0;
  orvik_dsa_public_value(pub->y, pub, priv);
  // With p not tested for primality, g^x may be 0 modulo p; the traditional
  // layout could not hold such a y.
  return mpz_sgn(pub->y) > 0 &&
         (!info.public_key.data || dsa_public_value_matches(pub, &info.public_key));
}
