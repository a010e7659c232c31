// SPDX-License-Identifier: MIT
// Keys as canonical S-expressions; contracts in sexp_key.hpp.
#include "sexp_key.hpp"

#include <cstdio>
#include <cstring>
#include <span>

#include "bignum.hpp"

namespace {

// Room is made before anything is copied, so a failed growth returns false with the size still as
// it was. An empty span is skipped because its data pointer may be null, which memcpy does not
// accept even for zero bytes.
bool put_bytes(orvik_buffer *buffer, std::span<const uint8_t> bytes) {
  if (!orvik_buffer_grow_wiping(buffer, bytes.size())) return false;
  if (!bytes.empty()) std::memcpy(buffer->contents + buffer->size, bytes.data(), bytes.size());
  buffer->size += bytes.size();
  return true;
}

bool put_char(orvik_buffer *buffer, char c) {
  uint8_t b = static_cast<uint8_t>(c);
  return put_bytes(buffer, std::span<const uint8_t>(&b, 1));
}

// The decimal length and colon that start a canonical string.
bool put_length(orvik_buffer *buffer, size_t length) {
  // 24 characters hold the longest case of a 64-bit size_t: 20 digits, the colon and the final
  // null. snprintf's result leaves the null out, so a length of 3 appends just "3:".
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%zu:", length);
  return put_bytes(buffer, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(digits),
                                                    static_cast<size_t>(n)));
}

bool put_string(orvik_buffer *buffer, const char *s) {
  size_t length = std::strlen(s);
  return put_length(buffer, length) &&
         put_bytes(buffer,
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(s), length));
}

// The length has to be known first because it is written in front of the octets. 128, for example,
// takes two octets, 00 80, since a lone 80 would read as negative. The octets go straight into the
// buffer with no temporary copy, and contents is read only after the growth, which may have moved
// the block.
bool put_number(orvik_buffer *buffer, mpz_srcptr x) {
  size_t length = orvik_mpz_sizeinbase_256_s(x);
  if (!put_length(buffer, length) || !orvik_buffer_grow_wiping(buffer, length)) return false;
  orvik_mpz_get_str_256(length, buffer->contents + buffer->size, x);
  buffer->size += length;
  return true;
}

// One (label bytes) pair.
bool put_bytes_field(orvik_buffer *buffer, const char *label, std::span<const uint8_t> bytes) {
  return put_char(buffer, '(') && put_string(buffer, label) && put_length(buffer, bytes.size()) &&
         put_bytes(buffer, bytes) && put_char(buffer, ')');
}

// One (label string) pair.
bool put_string_field(orvik_buffer *buffer, const char *label, const char *s) {
  return put_char(buffer, '(') && put_string(buffer, label) && put_string(buffer, s) &&
         put_char(buffer, ')');
}

// One (label value) pair.
bool put_field(orvik_buffer *buffer, const char *label, mpz_srcptr x) {
  return put_char(buffer, '(') && put_string(buffer, label) && put_number(buffer, x) &&
         put_char(buffer, ')');
}

// "(public-key (name" or "(private-key (name".
bool put_head(orvik_buffer *buffer, bool is_private, const char *name) {
  // Leaves two parentheses open for put_tail to close. For a public DSA key with the default name
  // the bytes are "(10:public-key(3:dsa".
  return put_char(buffer, '(') && put_string(buffer, is_private ? "private-key" : "public-key") &&
         put_char(buffer, '(') && put_string(buffer, name);
}

bool put_tail(orvik_buffer *buffer) { return put_char(buffer, ')') && put_char(buffer, ')'); }

// Leaves the buffer as it was before a writer that failed part way.
int finish(orvik_buffer *buffer, size_t start, bool ok) {
  // Each small writer advances the size by itself, so a chain that stops half way leaves a partial
  // expression behind. Setting the size back drops it; a block that has grown meanwhile stays
  // grown.
  if (!ok) buffer->size = start;
  return ok ? 1 : 0;
}

}  // namespace

int orvik_rsa_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const rsa_public_key *pub, const rsa_private_key *priv) {
  // An offset rather than a pointer, since growing the buffer can move its contents.
  size_t start = buffer->size;
  // priv converts to bool here: a non-null pointer selects "private-key", and the same test below
  // decides whether the private fields follow.
  bool ok = put_head(buffer, priv, algorithm_name ? algorithm_name : "rsa-pkcs1-sha1") &&
            put_field(buffer, "n", pub->n) && put_field(buffer, "e", pub->e);
  if (ok && priv)
    ok = put_field(buffer, "d", priv->d) && put_field(buffer, "p", priv->p) &&
         put_field(buffer, "q", priv->q) && put_field(buffer, "a", priv->a) &&
         put_field(buffer, "b", priv->b) && put_field(buffer, "c", priv->c);
  // The tail is written while the arguments are evaluated, so a failure there is rolled back by
  // finish as well.
  return finish(buffer, start, ok && put_tail(buffer));
}

int orvik_dsa_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const dsa_public_key *pub, const dsa_private_key *priv) {
  size_t start = buffer->size;
  bool ok = put_head(buffer, priv, algorithm_name ? algorithm_name : "dsa") &&
            put_field(buffer, "p", pub->p) && put_field(buffer, "q", pub->q) &&
            put_field(buffer, "g", pub->g) && put_field(buffer, "y", pub->y);
  if (ok && priv) ok = put_field(buffer, "x", priv->x);
  return finish(buffer, start, ok && put_tail(buffer));
}

int orvik_ecc_keypair_to_sexp(orvik_buffer *buffer, const char *algorithm_name,
                              const ec_public_key *pub, const ec_private_key *priv) {
  size_t start = buffer->size;
  bool edwards = pub->curve->form == EC_EDWARDS;
  bool ok = put_head(buffer, priv, algorithm_name ? algorithm_name : "ecc") &&
            put_string_field(buffer, "curve", pub->curve->name) &&
            (!edwards || put_string_field(buffer, "flags", "eddsa")) &&
            put_bytes_field(buffer, "q", std::span<const uint8_t>(pub->q, pub->length));
  // An Edwards private key is a byte string of fixed length, so it is written as it is; the
  // integer form of put_field would drop or add leading zero octets. Other curves hold d as an
  // integer and use that form.
  if (ok && priv)
    ok = edwards ? put_bytes_field(buffer, "d", std::span<const uint8_t>(priv->key, priv->length))
                 : put_field(buffer, "d", priv->d);
  return finish(buffer, start, ok && put_tail(buffer));
}
