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

// The identifiers of elliptic-curve keys: id-ecPublicKey
// (1.2.840.10045.2.1); the Edwards curves' are in their curve tables.
constexpr std::array<uint8_t, 7> id_ec_public_key{0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};

namespace {

// The Edwards curve whose algorithm identifier i stands on, or null.
const ec_curve *eddsa_curve(const asn1_der_iterator *i) {
  return orvik_ec_curve_from_oid(EC_EDWARDS, i->length, i->data);
}

}  // namespace

pkcs8_key_type orvik_pkcs8_key_type(uint32_t length, const uint8_t *data) {
  private_key_info info;
  if (!read_private_key_info(length, data, &info)) return PKCS8_INVALID;
  if (orvik_asn1_der_is_identifier(&info.algorithm, orvik_id_rsa_encryption)) return PKCS8_RSA;
  if (orvik_asn1_der_is_identifier(&info.algorithm, orvik_id_dsa)) return PKCS8_DSA;
  if (orvik_ec_is_spki_algorithm(&info.algorithm)) return PKCS8_EC;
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

// Elliptic-curve and Edwards keys.

namespace {

// ECPrivateKey's explicit tags.
constexpr asn1_type EC_PARAMETERS_TAG =
    static_cast<asn1_type>(ASN1_CLASS_CONTEXT_SPECIFIC | ASN1_TYPE_CONSTRUCTED | 0);
constexpr asn1_type EC_PUBLIC_KEY_TAG =
    static_cast<asn1_type>(ASN1_CLASS_CONTEXT_SPECIFIC | ASN1_TYPE_CONSTRUCTED | 1);

// The Weierstrass curve that the ECParameters at i name.
ec_der_result named_curve(const asn1_der_iterator *i, const ec_curve **curve) {
  if (i->type == ASN1_IDENTIFIER) {
    *curve = orvik_ec_curve_from_oid(EC_WEIERSTRASS, i->length, i->data);
    return *curve ? EC_DER_VALID : EC_DER_UNSUPPORTED_CURVE;
  }
  // specifiedCurve and implicitCurve: curves that the key itself spells
  // out, or that it leaves to its context.
  if (i->type == ASN1_SEQUENCE || (i->type == ASN1_NULL && i->length == 0))
    return EC_DER_UNSUPPORTED_CURVE;
  return EC_DER_INVALID;
}

// The bytes of a BIT STRING with no unused bits, after its first octet.
bool bit_string_bytes(const asn1_der_iterator *i, uint32_t *length, const uint8_t **data) {
  if (i->length < 1 || i->data[0] != 0) return false;
  *length = i->length - 1;
  *data = i->data + 1;
  return true;
}

// The private key's check, then the given point's, if any, against it.
ec_der_result ec_keypair(ec_public_key *pub, ec_private_key *priv, const ec_curve *curve,
                         uint32_t length, const uint8_t *data, uint32_t point_length,
                         const uint8_t *point) {
  if (orvik_ec_keypair_from_private(pub, priv, curve, length, data) != EC_KEY_VALID)
    return EC_DER_INVALID;
  if (point && orvik_ec_public_key_matches(pub, point_length, point) != EC_KEY_VALID)
    return EC_DER_INVALID;
  return EC_DER_VALID;
}

// An ECPrivateKey; `curve`, when given, is the curve that its [0] must
// name where present, else [0] is required. `outer_point`, when given, is
// a public key from around the structure, which must be the key's too.
ec_der_result read_ec_private_key(ec_public_key *pub, ec_private_key *priv, const ec_curve *curve,
                                  uint32_t length, const uint8_t *data, uint32_t outer_length,
                                  const uint8_t *outer_point) {
  asn1_der_iterator i, inner;
  uint32_t version;
  if (!(orvik_asn1_der_iterator_first(&i, length, data) == ASN1_ITERATOR_CONSTRUCTED &&
        i.type == ASN1_SEQUENCE &&
        orvik_asn1_der_decode_constructed_last(&i) == ASN1_ITERATOR_PRIMITIVE &&
        orvik_asn1_der_get_uint32(&i, &version) && version == 1 &&
        orvik_asn1_der_iterator_next(&i) == ASN1_ITERATOR_PRIMITIVE &&
        i.type == ASN1_OCTETSTRING && i.length > 0))
    return EC_DER_INVALID;
  uint32_t d_length = i.length;
  const uint8_t *d = i.data;
  asn1_iterator_result r = orvik_asn1_der_iterator_next(&i);
  if (r == ASN1_ITERATOR_CONSTRUCTED && i.type == EC_PARAMETERS_TAG) {
    const ec_curve *own = nullptr;
    if (orvik_asn1_der_decode_constructed(&i, &inner) == ASN1_ITERATOR_ERROR)
      return EC_DER_INVALID;
    ec_der_result named = named_curve(&inner, &own);
    if (orvik_asn1_der_iterator_next(&inner) != ASN1_ITERATOR_END) return EC_DER_INVALID;
    if (curve) {
      // The curve is named outside already: its own [0] must agree.
      if (own != curve) return EC_DER_INVALID;
    } else {
      if (named != EC_DER_VALID) return named;
      curve = own;
    }
    r = orvik_asn1_der_iterator_next(&i);
  }
  uint32_t point_length = 0;
  const uint8_t *point = nullptr;
  if (r == ASN1_ITERATOR_CONSTRUCTED && i.type == EC_PUBLIC_KEY_TAG) {
    if (!(orvik_asn1_der_decode_constructed(&i, &inner) == ASN1_ITERATOR_PRIMITIVE &&
          inner.type == ASN1_BITSTRING && bit_string_bytes(&inner, &point_length, &point) &&
          orvik_asn1_der_iterator_next(&inner) == ASN1_ITERATOR_END))
      return EC_DER_INVALID;
    r = orvik_asn1_der_iterator_next(&i);
  }
  if (r != ASN1_ITERATOR_END || !curve) return EC_DER_INVALID;
  ec_der_result res = ec_keypair(pub, priv, curve, d_length, d, point_length, point);
  if (res == EC_DER_VALID && outer_point &&
      orvik_ec_public_key_matches(pub, outer_length, outer_point) != EC_KEY_VALID)
    return EC_DER_INVALID;
  return res;
}

}  // namespace

ec_der_result orvik_pkcs8_ec_keypair_from_der(ec_public_key *pub, ec_private_key *priv,
                                              uint32_t length, const uint8_t *data) {
  private_key_info info;
  if (!read_private_key_info(length, data, &info)) return EC_DER_INVALID;
  // A OneAsymmetricKey's publicKey: the point in a BIT STRING.
  uint32_t outer_length = 0;
  const uint8_t *outer = nullptr;
  if (info.public_key.data && !bit_string_bytes(&info.public_key, &outer_length, &outer))
    return EC_DER_INVALID;
  asn1_der_iterator *a = &info.algorithm;
  if (const ec_curve *curve = eddsa_curve(a)) {
    // CurvePrivateKey ::= OCTET STRING, inside the privateKey.
    asn1_der_iterator k;
    if (!(orvik_asn1_der_iterator_next(a) == ASN1_ITERATOR_END &&
          orvik_asn1_der_iterator_first(&k, info.private_key.length, info.private_key.data) ==
              ASN1_ITERATOR_PRIMITIVE &&
          k.type == ASN1_OCTETSTRING && k.length == curve->eddsa_bytes))
      return EC_DER_INVALID;
    const uint8_t *key = k.data;
    if (!at_end(&k)) return EC_DER_INVALID;
    return ec_keypair(pub, priv, curve, curve->eddsa_bytes, key, outer_length, outer);
  }
  if (!orvik_asn1_der_is_identifier(a, id_ec_public_key)) return EC_DER_INVALID;
  const ec_curve *curve = nullptr;
  asn1_iterator_result r = orvik_asn1_der_iterator_next(a);
  if (r != ASN1_ITERATOR_PRIMITIVE && r != ASN1_ITERATOR_CONSTRUCTED) return EC_DER_INVALID;
  ec_der_result named = named_curve(a, &curve);
  if (orvik_asn1_der_iterator_next(a) != ASN1_ITERATOR_END) return EC_DER_INVALID;
  if (named != EC_DER_VALID) return named;
  return read_ec_private_key(pub, priv, curve, info.private_key.length, info.private_key.data,
                             outer_length, outer);
}

ec_der_result orvik_ec_private_key_from_der(ec_public_key *pub, ec_private_key *priv,
                                            uint32_t length, const uint8_t *data) {
  return read_ec_private_key(pub, priv, nullptr, length, data, 0, nullptr);
}

bool orvik_ec_is_spki_algorithm(const asn1_der_iterator *i) {
  return orvik_asn1_der_is_identifier(i, id_ec_public_key) || eddsa_curve(i) != nullptr;
}

ec_der_result orvik_ec_public_key_from_spki(ec_public_key *pub, asn1_der_iterator *algorithm,
                                            const asn1_der_iterator *bits) {
  const ec_curve *curve = eddsa_curve(algorithm);
  if (curve) {
    if (orvik_asn1_der_iterator_next(algorithm) != ASN1_ITERATOR_END) return EC_DER_INVALID;
  } else {
    asn1_iterator_result r = orvik_asn1_der_iterator_next(algorithm);
    if (r != ASN1_ITERATOR_PRIMITIVE && r != ASN1_ITERATOR_CONSTRUCTED) return EC_DER_INVALID;
    ec_der_result named = named_curve(algorithm, &curve);
    if (orvik_asn1_der_iterator_next(algorithm) != ASN1_ITERATOR_END) return EC_DER_INVALID;
    if (named != EC_DER_VALID) return named;
  }
  uint32_t length;
  const uint8_t *point;
  if (bits->type != ASN1_BITSTRING || !bit_string_bytes(bits, &length, &point)) return EC_DER_INVALID;
  return orvik_ec_public_key_from_bytes(pub, curve, length, point) == EC_KEY_VALID ? EC_DER_VALID
                                                                                   : EC_DER_INVALID;
}
