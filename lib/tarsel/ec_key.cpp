// SPDX-License-Identifier: MIT
// Elliptic-curve key records; contracts in ec_key.hpp.
#include "ec_key.hpp"

#include <cassert>
#include <cstring>

#include "orvik/buffer.hpp"

// Fills key records from raw bytes and compares public keys, branching on the curve's form and
// leaving the point arithmetic to the decode, encode and multiply functions. A record must be
// initialised before a setter fills it, and its curve pointer is set only after every check has
// passed, so a freshly initialised record keeps a null curve when its key is refused. Public
// points end up in one encoding per curve, which lets the comparison work on bytes.
void orvik_ec_public_key_init(ec_public_key *key) {
  key->curve = nullptr;
  key->length = 0;
  std::memset(key->q, 0, sizeof key->q);
}

void orvik_ec_public_key_clear(ec_public_key *key) { orvik_ec_public_key_init(key); }

void orvik_ec_private_key_init(ec_private_key *key) {
  key->curve = nullptr;
  mpz_init(key->d);
  key->length = 0;
  std::memset(key->key, 0, sizeof key->key);
}

// Ends the life of the integer d, so the record needs orvik_ec_private_key_init before it is used
// or cleared again.
void orvik_ec_private_key_clear(ec_private_key *key) {
  mpz_clear(key->d);
  orvik_wipe(key->key, sizeof key->key);
  key->length = 0;
  key->curve = nullptr;
}

ec_key_status orvik_ec_public_key_from_bytes(ec_public_key *pub, const ec_curve *curve,
                                             uint32_t length, const uint8_t *data) {
  mpz_t x, y;
  mpz_inits(x, y, nullptr);
  ec_key_status status;
  if (curve->form == EC_WEIERSTRASS) {
    status = orvik_ec_point_decode(curve, length, data, x, y);
    if (status == EC_KEY_VALID) {
      // Re-encoding from the coordinates drops the input's form: with 32-byte fields, a compressed
      // point of 33 bytes is stored as 65.
      orvik_ec_point_encode(curve, x, y, pub->q);
      pub->length = 1 + 2 * curve->field_bytes;
    }
  } else {
    status = orvik_eddsa_point_decode(curve, length, data, x, y);
    // The encoding read is the only one of its point.
    if (status == EC_KEY_VALID) {
      std::memcpy(pub->q, data, length);
      pub->length = length;
    }
  }
  if (status == EC_KEY_VALID) pub->curve = curve;
  mpz_clears(x, y, nullptr);
  return status;
}

namespace {

ec_key_status weierstrass_keypair(ec_public_key *pub, ec_private_key *priv,
                                  const ec_curve *curve, uint32_t length, const uint8_t *data) {
  if (length == 0 || length > curve->order_bytes) return EC_KEY_BAD_LENGTH;
  mpz_t n, x, y;
  mpz_inits(n, x, y, nullptr);
  mpz_set_str(n, curve->n, 16);
  mpz_import(priv->d, length, 1, 1, 0, 0, data);
  // This status stands for all three refusals below: d = 0, d >= n and a product at infinity.
  ec_key_status status = EC_KEY_PRIVATE_RANGE;
  // The range tests come first because orvik_ec_mul_base requires 0 < k < n; && skips the
  // multiplication otherwise.
  if (mpz_sgn(priv->d) > 0 && mpz_cmp(priv->d, n) < 0 &&
      orvik_ec_mul_base(curve, priv->d, x, y)) {
    orvik_ec_point_encode(curve, x, y, pub->q);
    pub->length = 1 + 2 * curve->field_bytes;
    status = EC_KEY_VALID;
  }
  mpz_clears(n, x, y, nullptr);
  return status;
}

ec_key_status eddsa_keypair(ec_public_key *pub, ec_private_key *priv, const ec_curve *curve,
                            uint32_t length, const uint8_t *data) {
  if (length != curve->eddsa_bytes) return EC_KEY_BAD_LENGTH;
  mpz_t s;
  mpz_init(s);
  orvik_eddsa_scalar(curve, data, s);
  orvik_eddsa_mul_base(curve, s, pub->q);
  pub->length = length;
  // The input bytes are kept, not s, and priv->d stays as initialised.
  std::memcpy(priv->key, data, length);
  priv->length = length;
  mpz_clear(s);
  return EC_KEY_VALID;
}

}  // namespace

ec_key_status orvik_ec_keypair_from_private(ec_public_key *pub, ec_private_key *priv,
                                            const ec_curve *curve, uint32_t length,
                                            const uint8_t *data) {
  ec_key_status status = curve->form == EC_WEIERSTRASS
                             ? weierstrass_keypair(pub, priv, curve, length, data)
                             : eddsa_keypair(pub, priv, curve, length, data);
  if (status == EC_KEY_VALID) pub->curve = priv->curve = curve;
  return status;
}

ec_key_status orvik_ec_public_key_matches(const ec_public_key *pub, uint32_t length,
                                          const uint8_t *data) {
  assert(pub->curve);
  ec_public_key given;
  orvik_ec_public_key_init(&given);
  // Decoding into a second record brings the input to pub's encoding, so a compressed copy of the
  // same point still matches.
  ec_key_status status = orvik_ec_public_key_from_bytes(&given, pub->curve, length, data);
  // A refusal by the decoder passes through unchanged; only a valid but different point becomes a
  // mismatch.
  if (status == EC_KEY_VALID &&
      (given.length != pub->length || std::memcmp(given.q, pub->q, pub->length) != 0))
    status = EC_KEY_MISMATCH;
  orvik_ec_public_key_clear(&given);
  return status;
}
