// SPDX-License-Identifier: MIT
// OpenSSH keys; contracts in ssh_key.hpp.
#include "ssh_key.hpp"

#include <array>
#include <cstring>

#include "ssh_wire.hpp"

namespace {

// One kind of key: its name, the number of strings of its private fields,
// and for ECDSA the curve's name, the field's byte length and the order's
// bit length.
struct ssh_kind_info {
  ssh_key_kind kind;
  const char *name;
  // The container reader skips this many strings to find where the fields end. 0 marks a kind
  // whose fields it does not read.
  unsigned fields;
  // Null for every kind but ECDSA, which is how ecdsa_kind tells them apart.
  const char *curve;
  unsigned coordinate_bytes;
  unsigned order_bits;
};

// Searched both by name and by kind. SSH_KEY_SECURITY has two names, so a search by kind gives the
// first of its rows; they differ in the name alone. The P-521 coordinate takes 66 bytes because
// 521 bits fill 65 bytes and one bit more.
constexpr std::array<ssh_kind_info, 8> ssh_kinds{{
    {SSH_KEY_RSA, "ssh-rsa", 6, nullptr, 0, 0},
    {SSH_KEY_DSS, "ssh-dss", 5, nullptr, 0, 0},
    {SSH_KEY_ECDSA_P256, "ecdsa-sha2-nistp256", 3, "nistp256", 32, 256},
    {SSH_KEY_ECDSA_P384, "ecdsa-sha2-nistp384", 3, "nistp384", 48, 384},
    {SSH_KEY_ECDSA_P521, "ecdsa-sha2-nistp521", 3, "nistp521", 66, 521},
    {SSH_KEY_ED25519, "ssh-ed25519", 2, nullptr, 0, 0},
    {SSH_KEY_SECURITY, "sk-ssh-ed25519@openssh.com", 0, nullptr, 0, 0},
    {SSH_KEY_SECURITY, "sk-ecdsa-sha2-nistp256@openssh.com", 0, nullptr, 0, 0},
}};

constexpr size_t ED25519_KEY_BYTES = 32;

// SSH_KEY_UNKNOWN has no row, so it gives null and callers must test for that.
const ssh_kind_info *kind_info(ssh_key_kind kind) {
  for (const ssh_kind_info &k : ssh_kinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The text that starts a container, its zero byte included.
constexpr std::array<uint8_t, 15> openssh_magic{'o', 'p', 'e', 'n', 's', 's', 'h', '-',
                                                'k', 'e', 'y', '-', 'v', '1', 0};
// The block size of the cipher "none", to which the private section is
// padded.
constexpr size_t NONE_BLOCK_SIZE = 8;

// The next mpint, a positive integer.
bool get_positive(ssh_wire_reader *r, mpz_ptr x) {
  // A max_bits of 0 sets no limit on the size. The sign test then refuses zero and negative
  // values, which the mpint format itself allows.
  return orvik_ssh_wire_get_mpint(r, x, 0) && mpz_sgn(x) > 0;
}

// The next string, which must be the text.
bool get_name(ssh_wire_reader *r, const char *text) {
  std::span<const uint8_t> s;
  return orvik_ssh_wire_get_string(r, &s) && orvik_ssh_wire_is(s, text);
}

bool same_bytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A blob's start: the kind's name, which the reader then stands after.
bool enter_blob(ssh_wire_reader *r, std::span<const uint8_t> blob, ssh_key_kind kind) {
  // Sets the reader up itself, so callers pass an uninitialised one and go on reading right after
  // the name.
  orvik_ssh_wire_init(r, blob);
  const ssh_kind_info *k = kind_info(kind);
  return k && get_name(r, k->name);
}

// The next string, which must be the point of the ECDSA kind k: 04, then X
// and Y at the field's byte length.
bool get_ecdsa_point(ssh_wire_reader *r, const ssh_kind_info *k, std::span<const uint8_t> *q) {
  // The length is 65 bytes for P-256, 97 for P-384 and 133 for P-521. It is tested before the
  // first byte is looked at, so an empty string is refused without being indexed.
  return orvik_ssh_wire_get_string(r, q) && q->size() == 1 + 2 * k->coordinate_bytes &&
         (*q)[0] == 0x04;
}

// The ECDSA kind of the key, or null.
const ssh_kind_info *ecdsa_kind(ssh_key_kind kind) {
  const ssh_kind_info *k = kind_info(kind);
  return k && k->curve ? k : nullptr;
}

}  // namespace

ssh_key_kind orvik_ssh_key_kind(std::span<const uint8_t> name) {
  for (const ssh_kind_info &k : ssh_kinds)
    if (orvik_ssh_wire_is(name, k.name)) return k.kind;
  return SSH_KEY_UNKNOWN;
}

int orvik_ssh_rsa_public_key_from_blob(rsa_public_key *pub, std::span<const uint8_t> blob) {
  ssh_wire_reader r;
  // The blob holds e before n, the reverse of the private fields. The check comes last because it
  // needs both values, and it is what sets pub->size.
  return enter_blob(&r, blob, SSH_KEY_RSA) && get_positive(&r, pub->e) &&
         get_positive(&r, pub->n) && orvik_ssh_wire_at_end(&r) &&
         orvik_rsa_public_key_check(pub);
}

int orvik_ssh_dss_public_key_from_blob(dsa_public_key *pub, std::span<const uint8_t> blob) {
  ssh_wire_reader r;
  return enter_blob(&r, blob, SSH_KEY_DSS) && get_positive(&r, pub->p) &&
         get_positive(&r, pub->q) && get_positive(&r, pub->g) && get_positive(&r, pub->y) &&
         orvik_ssh_wire_at_end(&r) && mpz_cmp_ui(pub->g, 1) > 0 && mpz_cmp(pub->g, pub->p) < 0 &&
         mpz_cmp(pub->y, pub->p) < 0;
}

int orvik_ssh_ecdsa_public_key_from_blob(ssh_ecdsa_key *key, std::span<const uint8_t> blob) {
  ssh_wire_reader r;
  orvik_ssh_wire_init(&r, blob);
  std::span<const uint8_t> type;
  if (!orvik_ssh_wire_get_string(&r, &type)) return 0;
  // The type is read here rather than through enter_blob because any of the three ECDSA kinds will
  // do; the row found then fixes the curve name and point length that must follow.
  const ssh_kind_info *k = ecdsa_kind(orvik_ssh_key_kind(type));
  if (!k) return 0;
  key->kind = k->kind;
  key->d = {};
  return get_name(&r, k->curve) && get_ecdsa_point(&r, k, &key->q) && orvik_ssh_wire_at_end(&r);
}

int orvik_ssh_ed25519_public_key_from_blob(ssh_ed25519_key *key, std::span<const uint8_t> blob) {
  ssh_wire_reader r;
  key->seed = {};
  return enter_blob(&r, blob, SSH_KEY_ED25519) && orvik_ssh_wire_get_string(&r, &key->q) &&
         key->q.size() == ED25519_KEY_BYTES && orvik_ssh_wire_at_end(&r);
}

openssh_container_result orvik_openssh_private_key_read(openssh_private_key *key,
                                                        std::span<const uint8_t> data) {
  if (data.size() < openssh_magic.size() ||
      std::memcmp(data.data(), openssh_magic.data(), openssh_magic.size()) != 0)
    return OPENSSH_INVALID;
  ssh_wire_reader r;
  orvik_ssh_wire_init(&r, data);
  // The magic has no length in front of it, so the reader is moved past it by hand.
  r.pos = openssh_magic.size();
  std::span<const uint8_t> cipher, kdf, kdf_options, section;
  if (!orvik_ssh_wire_get_string(&r, &cipher)) return OPENSSH_INVALID;
  // Decided before anything else is read, so a container with another cipher gives
  // OPENSSH_ENCRYPTED even if the rest of it is malformed.
  if (!orvik_ssh_wire_is(cipher, "none")) return OPENSSH_ENCRYPTED;
  uint32_t keys;
  // The reads follow the layout's order, each relying on the one before. An empty section passes
  // the block size test but fails below, where the check words are read.
  if (!(orvik_ssh_wire_get_string(&r, &kdf) && orvik_ssh_wire_is(kdf, "none") &&
        orvik_ssh_wire_get_string(&r, &kdf_options) && kdf_options.empty() &&
        orvik_ssh_wire_get_uint32(&r, &keys) && keys == 1 &&
        orvik_ssh_wire_get_string(&r, &key->public_blob) &&
        orvik_ssh_wire_get_string(&r, &section) && orvik_ssh_wire_at_end(&r) &&
        section.size() % NONE_BLOCK_SIZE == 0))
    return OPENSSH_INVALID;

  ssh_wire_reader s;
  orvik_ssh_wire_init(&s, section);
  uint32_t check, check_again;
  if (!(orvik_ssh_wire_get_uint32(&s, &check) && orvik_ssh_wire_get_uint32(&s, &check_again) &&
        check == check_again && orvik_ssh_wire_get_string(&s, &key->type)))
    return OPENSSH_INVALID;
  key->kind = orvik_ssh_key_kind(key->type);
  // An offset within the section, just after the type name, because s reads the section and not
  // the whole container.
  size_t start = s.pos;
  const ssh_kind_info *k = kind_info(key->kind);
  // Without a known number of fields the comment and padding cannot be told apart from them, so
  // all of the rest is handed over unchecked.
  if (!k || k->fields == 0) {
    key->fields = section.subspan(start);
    return OPENSSH_PLAIN;
  }
  std::span<const uint8_t> field, comment;
  // An mpint has the same length prefix as a string, so every field can be stepped over without
  // knowing its type.
  for (unsigned n = 0; n < k->fields; n++)
    if (!orvik_ssh_wire_get_string(&s, &field)) return OPENSSH_INVALID;
  key->fields = section.subspan(start, s.pos - start);
  if (!orvik_ssh_wire_get_string(&s, &comment)) return OPENSSH_INVALID;
  // The padding: 1, 2, 3, ... up to the end, fewer than a block.
  std::span<const uint8_t> padding = section.subspan(s.pos);
  // With the section a multiple of 8, this limit leaves one possible padding: if the comment ends
  // at byte 45, the bytes 1, 2, 3 must follow to reach 48.
  if (padding.size() >= NONE_BLOCK_SIZE) return OPENSSH_INVALID;
  for (size_t n = 0; n < padding.size(); n++)
    if (padding[n] != n + 1) return OPENSSH_INVALID;
  return OPENSSH_PLAIN;
}

int orvik_openssh_rsa_keypair(rsa_public_key *pub, rsa_private_key *priv,
                              const openssh_private_key *key) {
  ssh_wire_reader r;
  orvik_ssh_wire_init(&r, key->fields);
  if (!(key->kind == SSH_KEY_RSA && get_positive(&r, pub->n) && get_positive(&r, pub->e) &&
        get_positive(&r, priv->d) && get_positive(&r, priv->c) && get_positive(&r, priv->p) &&
        get_positive(&r, priv->q) && orvik_ssh_wire_at_end(&r)))
    return 0;
  // p and q of 1 would make the moduli below zero.
  if (mpz_cmp_ui(priv->p, 1) <= 0 || mpz_cmp_ui(priv->q, 1) <= 0) return 0;
  // priv->a first holds p - 1 as the modulus and is then overwritten with the remainder, which GNU
  // MP allows. With p = 11 and d = 27 it goes from 10 to 7. priv->b is made the same way from q.
  mpz_sub_ui(priv->a, priv->p, 1);
  mpz_mod(priv->a, priv->d, priv->a);
  mpz_sub_ui(priv->b, priv->q, 1);
  mpz_mod(priv->b, priv->d, priv->b);
  // The public check runs first since it sets the size copied below. As a and b were just computed
  // from d, the private check here really tests n, c and the relation of d to e.
  if (!orvik_rsa_public_key_check(pub) || !orvik_rsa_private_key_check(pub, priv)) return 0;
  priv->size = pub->size;
  rsa_public_key other;
  orvik_rsa_public_key_init(&other);
  // The blob is compared by value, not by bytes, because its fields stand in another order. other
  // is set up only after the early returns, so one clear is enough.
  bool ok = orvik_ssh_rsa_public_key_from_blob(&other, key->public_blob) &&
            mpz_cmp(other.n, pub->n) == 0 && mpz_cmp(other.e, pub->e) == 0;
  orvik_rsa_public_key_clear(&other);
  return ok;
}

int orvik_openssh_dss_keypair(dsa_public_key *pub, dsa_private_key *priv,
                              const openssh_private_key *key) {
  ssh_wire_reader r;
  orvik_ssh_wire_init(&r, key->fields);
  if (!(key->kind == SSH_KEY_DSS && get_positive(&r, pub->p) && get_positive(&r, pub->q) &&
        get_positive(&r, pub->g) && get_positive(&r, pub->y) && get_positive(&r, priv->x) &&
        orvik_ssh_wire_at_end(&r) && mpz_cmp_ui(pub->g, 1) > 0 && mpz_cmp(pub->g, pub->p) < 0 &&
        mpz_cmp(pub->y, pub->p) < 0 && mpz_cmp(priv->x, pub->q) < 0))
    return 0;
  // The public key is compared first: the power of the private check is
  // the expensive part.
  dsa_public_key other;
  orvik_dsa_public_key_init(&other);
  bool ok = orvik_ssh_dss_public_key_from_blob(&other, key->public_blob) &&
            mpz_cmp(other.p, pub->p) == 0 && mpz_cmp(other.q, pub->q) == 0 &&
            mpz_cmp(other.g, pub->g) == 0 && mpz_cmp(other.y, pub->y) == 0;
  orvik_dsa_public_key_clear(&other);
  return ok && orvik_dsa_keypair_check(pub, priv);
}

int orvik_openssh_ecdsa_key(ssh_ecdsa_key *ecdsa, const openssh_private_key *key) {
  const ssh_kind_info *k = ecdsa_kind(key->kind);
  if (!k) return 0;
  ecdsa->kind = k->kind;
  ssh_wire_reader r;
  orvik_ssh_wire_init(&r, key->fields);
  // The curve is named twice, in the type and again in the fields, and the two must agree.
  if (!(get_name(&r, k->curve) && get_ecdsa_point(&r, k, &ecdsa->q))) return 0;
  size_t start = r.pos;
  mpz_t d;
  mpz_init(d);
  // The integer serves only to check the form, sign and bit length; the result is the span of
  // bytes taken below.
  bool ok = orvik_ssh_wire_get_mpint(&r, d, k->order_bits) && mpz_sgn(d) > 0 &&
            orvik_ssh_wire_at_end(&r);
  mpz_clear(d);
  if (!ok) return 0;
  // The mpint's bytes, after its length, without the zero byte that keeps
  // a value with its top bit set positive.
  ecdsa->d = key->fields.subspan(start + 4);
  // d is positive, so there is a first byte to look at, and the shortest form allows at most one
  // leading zero. For d = 128 the mpint is 00 00 00 02 00 80: skipping the length leaves 00 80,
  // and this leaves 80.
  if (ecdsa->d[0] == 0) ecdsa->d = ecdsa->d.subspan(1);
  ssh_ecdsa_key from_blob;
  // The kinds are compared too, so a blob for another curve is refused.
  return orvik_ssh_ecdsa_public_key_from_blob(&from_blob, key->public_blob) &&
         from_blob.kind == ecdsa->kind && same_bytes(from_blob.q, ecdsa->q);
}

int orvik_openssh_ed25519_key(ssh_ed25519_key *ed25519, const openssh_private_key *key) {
  ssh_wire_reader r;
  orvik_ssh_wire_init(&r, key->fields);
  std::span<const uint8_t> secret;
  // The public key appears three times in a container: as its own field, as the second half of the
  // secret, and in the public blob. The first two are compared here, the last one below.
  if (!(key->kind == SSH_KEY_ED25519 && orvik_ssh_wire_get_string(&r, &ed25519->q) &&
        ed25519->q.size() == ED25519_KEY_BYTES && orvik_ssh_wire_get_string(&r, &secret) &&
        secret.size() == 2 * ED25519_KEY_BYTES && orvik_ssh_wire_at_end(&r) &&
        same_bytes(secret.subspan(ED25519_KEY_BYTES), ed25519->q)))
    return 0;
  // Like q, a view into the container's data and not a copy, so that data must outlive the record.
  ed25519->seed = secret.first(ED25519_KEY_BYTES);
  ssh_ed25519_key from_blob;
  return orvik_ssh_ed25519_public_key_from_blob(&from_blob, key->public_blob) &&
         same_bytes(from_blob.q, ed25519->q);
}
