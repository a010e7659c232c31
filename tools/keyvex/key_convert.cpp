// SPDX-License-Identifier: MIT
// The converters and the table of kinds; contracts in key_convert.hpp.
//
// The DER readers of the library fill the key records, and its writers put
// the key's S-expression into the buffer.
#include "keyvex/key_convert.hpp"

#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include "common/misc.hpp"
#include "tarsel/asn1.hpp"
#include "tarsel/der_key.hpp"
#include "tarsel/ec_key.hpp"
#include "orvik/base64.hpp"
#include "tarsel/sexp_key.hpp"
#include "tarsel/ssh_key.hpp"
#include "tarsel/ssh_wire.hpp"

static_assert(RSA_PRIVATE_KEY == 512 && RSA_PUBLIC_KEY == 513 && DSA_PRIVATE_KEY == 514 &&
              GENERAL_PUBLIC_KEY == 515 && GENERAL_PRIVATE_KEY == 516 &&
              OPENSSH_PRIVATE_KEY == 517 && OPENSSH_PUBLIC_KEY == 518 && EC_PRIVATE_KEY == 519);

namespace {

// One algorithm's key records and the library's calls on them, for the
// direct converters.
template <typename Public, typename Private>
struct der_keypair {
  void (*public_init)(Public *);
  void (*public_clear)(Public *);
  void (*private_init)(Private *);
  void (*private_clear)(Private *);
  int (*from_der)(Public *, Private *, unsigned limit, uint32_t length, const uint8_t *data);
  int (*to_sexp)(orvik_buffer *, const char *algorithm_name, const Public *, const Private *);
};

using rsa_keypair_kind = der_keypair<rsa_public_key, rsa_private_key>;
using dsa_keypair_kind = der_keypair<dsa_public_key, dsa_private_key>;

// Each algorithm's records and writer, with the reader of one layout.
constexpr rsa_keypair_kind rsa_keys_read_by(decltype(rsa_keypair_kind::from_der) from_der) {
  return {orvik_rsa_public_key_init, orvik_rsa_public_key_clear,
          orvik_rsa_private_key_init, orvik_rsa_private_key_clear,
          from_der, orvik_rsa_keypair_to_sexp};
}
constexpr dsa_keypair_kind dsa_keys_read_by(decltype(dsa_keypair_kind::from_der) from_der) {
  return {orvik_dsa_public_key_init, orvik_dsa_public_key_clear,
          orvik_dsa_private_key_init, orvik_dsa_private_key_clear,
          from_der, orvik_dsa_keypair_to_sexp};
}

constexpr rsa_keypair_kind rsa_keypair = rsa_keys_read_by(orvik_rsa_keypair_from_der);
constexpr dsa_keypair_kind dsa_keypair = dsa_keys_read_by(orvik_openssl_provate_key_from_der);
// The same keys inside a PKCS #8 PrivateKeyInfo.
constexpr rsa_keypair_kind pkcs8_rsa_keypair = rsa_keys_read_by(orvik_pkcs8_rsa_keypair_from_der);
constexpr dsa_keypair_kind pkcs8_dsa_keypair = dsa_keys_read_by(orvik_pkcs8_dsa_keypair_from_der);

// Reads the DER key into the records, the private one only when
// with_private is set, and writes it over the buffer; prints `invalid` when
// the DER is no such key. The writer's result, or 0.
template <typename Public, typename Private>
int convert_der_keypair(orvik_buffer *buffer, const der_keypair<Public, Private> &kind,
                        bool with_private, const char *invalid, uint32_t length,
                        const uint8_t *data) {
  Public pub;
  Private priv;
  kind.public_init(&pub);
  if (with_private) kind.private_init(&priv);
  Private *p = with_private ? &priv : nullptr;
  int res = 0;
  if (kind.from_der(&pub, p, 0, length, data)) {
    orvik_buffer_reset(buffer);
    res = kind.to_sexp(buffer, nullptr, &pub, p);
  } else {
    werror("%s", invalid);
  }
  kind.public_clear(&pub);
  if (with_private) kind.private_clear(&priv);
  return res;
}

}  // namespace

int convert_rsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  return convert_der_keypair(buffer, rsa_keypair, true, "Invalid PKCS#1 private key.\n", length,
                             data);
}

int convert_rsa_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  return convert_der_keypair(buffer, rsa_keypair, false, "Invalid PKCS#1 public key.\n", length,
                             data);
}

int convert_dsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  return convert_der_keypair(buffer, dsa_keypair, true, "Invalid OpenSSL private key.\n", length,
                             data);
}

namespace {

// The private key that `read` finds in the DER, with its public key,
// written over the buffer. The writer's result; 0 after `invalid`, or -1
// after `unsupported` for a curve that is not read here.
int convert_ec_keypair(orvik_buffer *buffer,
                       ec_der_result (*read)(ec_public_key *, ec_private_key *, uint32_t,
                                             const uint8_t *),
                       const char *invalid, const char *unsupported, uint32_t length,
                       const uint8_t *data) {
  ec_public_key pub;
  ec_private_key priv;
  orvik_ec_public_key_init(&pub);
  orvik_ec_private_key_init(&priv);
  ec_der_result r = read(&pub, &priv, length, data);
  int res = 0;
  if (r == EC_DER_VALID) {
    orvik_buffer_reset(buffer);
    res = orvik_ecc_keypair_to_sexp(buffer, nullptr, &pub, &priv);
  }
  orvik_ec_public_key_clear(&pub);
  orvik_ec_private_key_clear(&priv);
  if (r == EC_DER_UNSUPPORTED_CURVE) {
    werror("%s", unsupported);
    return -1;
  }
  if (r == EC_DER_INVALID) werror("%s", invalid);
  return res;
}

}  // namespace

int convert_ec_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  return convert_ec_keypair(buffer, orvik_ec_private_key_from_der, "Invalid EC private key.\n",
                            "EC private key: Unsupported curve.\n", length, data);
}

// The algorithm is told from the PrivateKeyInfo's structure and identifier
// first, so that a key of another algorithm is reported as unsupported
// whatever its bytes, as in a SubjectPublicKeyInfo.
int convert_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  const char *invalid = "Invalid PKCS#8 private key.\n";
  switch (orvik_pkcs8_key_type(length, data)) {
    case PKCS8_RSA:
      return convert_der_keypair(buffer, pkcs8_rsa_keypair, true, invalid, length, data);
    case PKCS8_DSA:
      return convert_der_keypair(buffer, pkcs8_dsa_keypair, true, invalid, length, data);
    case PKCS8_EC:
      return convert_ec_keypair(buffer, orvik_pkcs8_ec_keypair_from_der, invalid,
                                "PKCS#8 private key: Unsupported curve.\n", length, data);
    case PKCS8_UNSUPPORTED:
      werror("PKCS#8 private key: Unsupported algorithm.\n");
      return -1;
    case PKCS8_INVALID:
      break;
  }
  werror("%s", invalid);
  return 0;
}

namespace {

// The DSA key of a SubjectPublicKeyInfo: the domain parameters follow the
// identifier at j, the public value is the element at i.
int convert_dsa_public_key_info(orvik_buffer *buffer, asn1_der_iterator *i, asn1_der_iterator *j) {
  int res = 0;
  if (orvik_asn1_der_iterator_next(j) == ASN1_ITERATOR_CONSTRUCTED &&
      orvik_asn1_der_decode_constructed_last(j) == ASN1_ITERATOR_PRIMITIVE) {
    dsa_public_key key;
    orvik_dsa_public_key_init(&key);
    if (orvik_dsa_params_from_der_iterator(&key, 0, j) &&
        orvik_dsa_public_key_from_der_iterator(&key, 0, i)) {
      orvik_buffer_reset(buffer);
      res = orvik_dsa_keypair_to_sexp(buffer, nullptr, &key, nullptr) > 0;
    }
    orvik_dsa_public_key_clear(&key);
  }
  if (!res) werror("SubjectPublicKeyInfo: Invalid DSA key.\n");
  return res;
}

// The RSA key of a SubjectPublicKeyInfo: the identifier at j must be
// followed by exactly one empty NULL, the RSAPublicKey is the element at i.
int convert_rsa_public_key_info(orvik_buffer *buffer, asn1_der_iterator *i, asn1_der_iterator *j) {
  int res = 0;
  if (orvik_asn1_der_iterator_next(j) == ASN1_ITERATOR_PRIMITIVE && j->type == ASN1_NULL &&
      j->length == 0 && orvik_asn1_der_iterator_next(j) == ASN1_ITERATOR_END) {
    rsa_public_key key;
    orvik_rsa_public_key_init(&key);
    if (orvik_rsa_public_key_from_der_iterator(&key, 0, i)) {
      orvik_buffer_reset(buffer);
      res = orvik_rsa_keypair_to_sexp(buffer, nullptr, &key, nullptr) > 0;
    }
    orvik_rsa_public_key_clear(&key);
  }
  if (!res) werror("SubjectPublicKeyInfo: Invalid RSA key.\n");
  return res;
}

// The elliptic-curve or Edwards key of a SubjectPublicKeyInfo: the curve
// follows the identifier at j, the point is the bit string at i.
int convert_ec_public_key_info(orvik_buffer *buffer, asn1_der_iterator *i, asn1_der_iterator *j) {
  ec_public_key key;
  orvik_ec_public_key_init(&key);
  ec_der_result r = orvik_ec_public_key_from_spki(&key, j, i);
  int res = 0;
  if (r == EC_DER_VALID) {
    orvik_buffer_reset(buffer);
    res = orvik_ecc_keypair_to_sexp(buffer, nullptr, &key, nullptr) > 0;
  }
  orvik_ec_public_key_clear(&key);
  if (r == EC_DER_UNSUPPORTED_CURVE) {
    werror("SubjectPublicKeyInfo: Unsupported curve.\n");
    return -1;
  }
  if (!res) werror("SubjectPublicKeyInfo: Invalid EC key.\n");
  return res;
}

}  // namespace

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier,
//                                     subjectPublicKey BIT STRING }
// AlgorithmIdentifier ::= SEQUENCE { algorithm OBJECT IDENTIFIER,
//                                    parameters ANY OPTIONAL }
// i walks the outer structure into the bit string, j the identifier.
//
// The algorithm is chosen before the bit string's contents are read as DER:
// only RSA and DSA keys are DER inside it. Other keys, such as an EC point,
// are arbitrary bytes, and reading them first would report some keys as
// invalid objects, depending on their bytes.
int convert_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  asn1_der_iterator i, j, after;
  bool valid = orvik_asn1_der_iterator_first(&i, length, data) == ASN1_ITERATOR_CONSTRUCTED &&
               i.type == ASN1_SEQUENCE &&
               orvik_asn1_der_decode_constructed_last(&i) == ASN1_ITERATOR_CONSTRUCTED &&
               i.type == ASN1_SEQUENCE &&
               orvik_asn1_der_decode_constructed(&i, &j) == ASN1_ITERATOR_PRIMITIVE &&
               j.type == ASN1_IDENTIFIER &&
               orvik_asn1_der_iterator_next(&i) == ASN1_ITERATOR_PRIMITIVE &&
               i.type == ASN1_BITSTRING;
  // Nothing may follow the bit string.
  after = i;
  valid = valid && orvik_asn1_der_iterator_next(&after) == ASN1_ITERATOR_END;
  bool dsa = valid && orvik_asn1_der_is_identifier(&j, orvik_id_dsa);
  bool rsa = valid && orvik_asn1_der_is_identifier(&j, orvik_id_rsa_encryption);
  bool ec = valid && orvik_ec_is_spki_algorithm(&j);
  if (valid && !dsa && !rsa && !ec) {
    werror("SubjectPublicKeyInfo: Unsupported algorithm.\n");
    return -1;
  }
  // An elliptic-curve point is no DER: the bit string holds it as it is.
  if (ec) return convert_ec_public_key_info(buffer, &i, &j);
  if (!valid || orvik_asn1_der_decode_bitstring_last(&i) == ASN1_ITERATOR_ERROR) {
    werror("SubjectPublicKeyInfo: Invalid object.\n");
    return 0;
  }
  return dsa ? convert_dsa_public_key_info(buffer, &i, &j)
             : convert_rsa_public_key_info(buffer, &i, &j);
}

int refuse_encrypted_key() {
  werror("Encrypted keys are not supported; decrypt the key first.\n");
  return 0;
}

// OpenSSH keys: the library reads the container or the public key blob,
// and the key goes through the same records and writers as its OpenSSL
// form, so both give the same bytes.

namespace {

// An ECDSA or Ed25519 key, private when its d or seed is given, public
// otherwise, read into the curve records and written over the buffer; 0
// when the point or the private value fails the curve's checks, or the
// point is not the one the private value gives.
int convert_ssh_curve_key(orvik_buffer *buffer, ec_curve_id id, std::span<const uint8_t> q,
                          std::span<const uint8_t> secret) {
  const ec_curve *curve = orvik_ec_curve(id);
  ec_public_key pub;
  ec_private_key priv;
  orvik_ec_public_key_init(&pub);
  orvik_ec_private_key_init(&priv);
  ec_key_status status;
  if (secret.empty()) {
    status = orvik_ec_public_key_from_bytes(&pub, curve, static_cast<uint32_t>(q.size()), q.data());
  } else {
    status = orvik_ec_keypair_from_private(&pub, &priv, curve,
                                           static_cast<uint32_t>(secret.size()), secret.data());
    if (status == EC_KEY_VALID)
      status = orvik_ec_public_key_matches(&pub, static_cast<uint32_t>(q.size()), q.data());
  }
  int res = 0;
  if (status == EC_KEY_VALID) {
    orvik_buffer_reset(buffer);
    res = orvik_ecc_keypair_to_sexp(buffer, nullptr, &pub, secret.empty() ? nullptr : &priv);
  }
  orvik_ec_public_key_clear(&pub);
  orvik_ec_private_key_clear(&priv);
  return res;
}

int convert_ssh_ecdsa_key(orvik_buffer *buffer, const ssh_ecdsa_key *key) {
  ec_curve_id id = key->kind == SSH_KEY_ECDSA_P256   ? EC_NIST_P256
                   : key->kind == SSH_KEY_ECDSA_P384 ? EC_NIST_P384
                                                     : EC_NIST_P521;
  return convert_ssh_curve_key(buffer, id, key->q, key->d);
}

int convert_ssh_ed25519_key(orvik_buffer *buffer, const ssh_ed25519_key *key) {
  return convert_ssh_curve_key(buffer, EC_ED25519, key->q, key->seed);
}

// -1 after the message for a kind that is not converted: the security-key
// kinds, whose private key never leaves the token, and names not known.
int refuse_ssh_kind(ssh_key_kind kind, std::span<const uint8_t> type) {
  if (kind == SSH_KEY_SECURITY) {
    werror("Security-key (sk-) keys are not supported.\n");
  } else {
    // No key type is longer: a long first word, such as a line's base64
    // without its type, is cut rather than printed whole. The `...' quotes
    // as in keyvex's other notices.
    constexpr size_t shown = 64;
    werror("Unsupported OpenSSH key type `%.*s'.\n",
           static_cast<int>(type.size() < shown ? type.size() : shown),
           reinterpret_cast<const char *>(type.data()));
  }
  return -1;
}

// One algorithm's records, read by `read` from what `from` gives, and
// written over the buffer; 0 when the reader refuses them.
template <typename Public, typename Private, typename From>
int convert_ssh_keypair(orvik_buffer *buffer, void (*public_init)(Public *),
                        void (*public_clear)(Public *), void (*private_init)(Private *),
                        void (*private_clear)(Private *),
                        int (*read)(Public *, Private *, From), From from,
                        int (*to_sexp)(orvik_buffer *, const char *, const Public *,
                                       const Private *)) {
  Public pub;
  Private priv;
  public_init(&pub);
  private_init(&priv);
  int res = 0;
  if (read(&pub, &priv, from)) {
    orvik_buffer_reset(buffer);
    res = to_sexp(buffer, nullptr, &pub, &priv);
  }
  public_clear(&pub);
  private_clear(&priv);
  return res;
}

}  // namespace

int convert_openssh_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  const char *invalid = "Invalid OpenSSH private key.\n";
  openssh_private_key key;
  switch (orvik_openssh_private_key_read(&key, std::span<const uint8_t>(data, length))) {
    case OPENSSH_INVALID:
      werror("%s", invalid);
      return 0;
    case OPENSSH_ENCRYPTED:
      return refuse_encrypted_key();
    case OPENSSH_PLAIN:
      break;
  }
  int res = 0;
  switch (key.kind) {
    case SSH_KEY_UNKNOWN:
    case SSH_KEY_SECURITY:
      return refuse_ssh_kind(key.kind, key.type);
    case SSH_KEY_RSA:
      res = convert_ssh_keypair(buffer, orvik_rsa_public_key_init, orvik_rsa_public_key_clear,
                                orvik_rsa_private_key_init, orvik_rsa_private_key_clear,
                                orvik_openssh_rsa_keypair, &std::as_const(key),
                                orvik_rsa_keypair_to_sexp);
      break;
    case SSH_KEY_DSS:
      res = convert_ssh_keypair(buffer, orvik_dsa_public_key_init, orvik_dsa_public_key_clear,
                                orvik_dsa_private_key_init, orvik_dsa_private_key_clear,
                                orvik_openssh_dss_keypair, &std::as_const(key),
                                orvik_dsa_keypair_to_sexp);
      break;
    case SSH_KEY_ECDSA_P256:
    case SSH_KEY_ECDSA_P384:
    case SSH_KEY_ECDSA_P521: {
      ssh_ecdsa_key ecdsa;
      if (orvik_openssh_ecdsa_key(&ecdsa, &key)) res = convert_ssh_ecdsa_key(buffer, &ecdsa);
      break;
    }
    case SSH_KEY_ED25519: {
      ssh_ed25519_key ed25519;
      if (orvik_openssh_ed25519_key(&ed25519, &key)) res = convert_ssh_ed25519_key(buffer, &ed25519);
      break;
    }
  }
  if (res == 0) werror("%s", invalid);
  return res;
}

namespace {

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

// The word that starts the `length` bytes at text, up to a blank or the end.
std::span<const uint8_t> first_word(uint32_t length, const uint8_t *text) {
  uint32_t n = 0;
  while (n < length && !is_blank(text[n])) n++;
  return {text, n};
}

// The bytes at data, `length` of them, where the buffer holds them, so
// that they can be decoded in place: where they lie when they are in the
// buffer already (a line the run has read), else copied into it. Null when
// the buffer cannot grow.
uint8_t *in_buffer(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  const uint8_t *begin = buffer->contents;
  if (begin && std::less_equal<const uint8_t *>()(begin, data) &&
      std::less_equal<const uint8_t *>()(data + length, begin + buffer->size))
    return buffer->contents + (data - begin);
  orvik_buffer_reset(buffer);
  if (!orvik_buffer_grow_wiping(buffer, length)) return nullptr;
  if (length) std::memcpy(buffer->contents, data, length);
  buffer->size = length;
  return buffer->contents;
}

// Decodes the base64 text of the blob in place: *blob becomes its bytes.
bool decode_blob(std::span<uint8_t> *blob) {
  base64_decode_ctx ctx;
  orvik_base64_decode_init(&ctx);
  uint32_t length = static_cast<uint32_t>(blob->size());
  if (!(orvik_base64_decode_update(&ctx, &length, blob->data(), length, blob->data()) &&
        orvik_base64_decode_final(&ctx)))
    return false;
  *blob = blob->first(length);
  return true;
}

// One public key of the kind from its blob, written over the buffer; 0
// when the blob is no such key.
int convert_ssh_public_blob(orvik_buffer *buffer, ssh_key_kind kind,
                            std::span<const uint8_t> blob) {
  int res = 0;
  switch (kind) {
    case SSH_KEY_RSA: {
      rsa_public_key pub;
      orvik_rsa_public_key_init(&pub);
      if (orvik_ssh_rsa_public_key_from_blob(&pub, blob)) {
        orvik_buffer_reset(buffer);
        res = orvik_rsa_keypair_to_sexp(buffer, nullptr, &pub, nullptr);
      }
      orvik_rsa_public_key_clear(&pub);
      break;
    }
    case SSH_KEY_DSS: {
      dsa_public_key pub;
      orvik_dsa_public_key_init(&pub);
      if (orvik_ssh_dss_public_key_from_blob(&pub, blob)) {
        orvik_buffer_reset(buffer);
        res = orvik_dsa_keypair_to_sexp(buffer, nullptr, &pub, nullptr);
      }
      orvik_dsa_public_key_clear(&pub);
      break;
    }
    case SSH_KEY_ECDSA_P256:
    case SSH_KEY_ECDSA_P384:
    case SSH_KEY_ECDSA_P521: {
      ssh_ecdsa_key ecdsa;
      if (orvik_ssh_ecdsa_public_key_from_blob(&ecdsa, blob) && ecdsa.kind == kind)
        res = convert_ssh_ecdsa_key(buffer, &ecdsa);
      break;
    }
    case SSH_KEY_ED25519: {
      ssh_ed25519_key ed25519;
      if (orvik_ssh_ed25519_public_key_from_blob(&ed25519, blob))
        res = convert_ssh_ed25519_key(buffer, &ed25519);
      break;
    }
    case SSH_KEY_UNKNOWN:
    case SSH_KEY_SECURITY:
      break;
  }
  return res;
}

}  // namespace

// TYPE BASE64 [COMMENT]: TYPE names the kind, and must be the blob's own
// type; the comment, anything after the second blank, is passed over.
int convert_openssh_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data) {
  const char *invalid = "Invalid OpenSSH public key.\n";
  std::span<const uint8_t> type = first_word(length, data);
  ssh_key_kind kind = orvik_ssh_key_kind(type);
  if (kind == SSH_KEY_UNKNOWN || kind == SSH_KEY_SECURITY) return refuse_ssh_kind(kind, type);
  uint32_t start = static_cast<uint32_t>(type.size());
  while (start < length && is_blank(data[start])) start++;
  std::span<const uint8_t> text = first_word(length - start, data + start);
  uint8_t *at = text.empty() ? nullptr : in_buffer(buffer, static_cast<uint32_t>(text.size()), text.data());
  std::span<uint8_t> blob;
  if (at) blob = std::span<uint8_t>(at, text.size());
  ssh_wire_reader r;
  std::span<const uint8_t> blob_type;
  int res = 0;
  if (at && decode_blob(&blob)) {
    orvik_ssh_wire_init(&r, blob);
    // The type word lies before the blob and is left as it was.
    if (orvik_ssh_wire_get_string(&r, &blob_type) && blob_type.size() == type.size() &&
        std::memcmp(blob_type.data(), type.data(), type.size()) == 0)
      res = convert_ssh_public_blob(buffer, kind, blob);
  }
  if (res == 0) werror("%s", invalid);
  return res;
}

// The table of kinds.

namespace {

// The marker of an encrypted PKCS #8 key (RFC 5958's
// EncryptedPrivateKeyInfo), what openssl writes for a key with a
// passphrase unless asked for the legacy form.
constexpr const char *encrypted_key_marker = "ENCRYPTED PRIVATE KEY";

// Whether the `length` bytes at marker are the text, whole and exactly.
bool is_marker(uint32_t length, const uint8_t *marker, const char *text) {
  return std::strlen(text) == length && std::memcmp(text, marker, length) == 0;
}

}  // namespace

const object_kind *find_object_kind(object_type type) {
  for (const object_kind &k : object_kinds)
    if (k.type == type) return &k;
  return nullptr;
}

object_type classify_marker(uint32_t length, const uint8_t *marker) {
  for (const object_kind &k : object_kinds)
    if (k.marker && is_marker(length, marker, k.marker)) return k.type;
  return object_type{};
}

bool is_encrypted_key_marker(uint32_t length, const uint8_t *marker) {
  return is_marker(length, marker, encrypted_key_marker);
}
