// SPDX-License-Identifier: MIT
// keyvex's kinds of object and their converters: each kind is one row of
// object_kinds, with its PEM marker, its type option and the converter
// that reads the key into the library's records and writes its
// S-expression.
//
// A converter takes the `length` bytes at data, which may lie inside the
// buffer, and leaves the key's S-expression alone in the buffer. It answers
// positive on success; 0 after the kind's message when the data is no
// valid key; -1 after a message when the key is of an algorithm or kind
// that is not converted (the run ends there as for a failure).
#ifndef TOOLS_KEYVEX_KEY_CONVERT_HPP
#define TOOLS_KEYVEX_KEY_CONVERT_HPP

#include <array>
#include <cstdint>

#include "orvik/buffer.hpp"

// The kinds of object converted; object_type{} (0) is no type: PEM mode, or
// an unsupported marker. The values double as the option codes that select
// them.
enum object_type {
  RSA_PRIVATE_KEY = 512,
  RSA_PUBLIC_KEY = 513,
  DSA_PRIVATE_KEY = 514,
  GENERAL_PUBLIC_KEY = 515,
  GENERAL_PRIVATE_KEY = 516,
  OPENSSH_PRIVATE_KEY = 517,
  OPENSSH_PUBLIC_KEY = 518,
  EC_PRIVATE_KEY = 519,
};

int convert_rsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_rsa_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_dsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
// A SubjectPublicKeyInfo; -1 for an algorithm other than RSA, DSA, EC and
// EdDSA, or a curve not read here.
int convert_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
// A PKCS #8 PrivateKeyInfo; -1 as for convert_public_key.
int convert_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
// A SEC 1 ECPrivateKey; -1 for a curve not read here.
int convert_ec_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
// An OpenSSH private key container (openssh-key-v1); -1 for a
// security-key kind or a type not known.
int convert_openssh_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
// One OpenSSH public key line, "TYPE BASE64 [COMMENT]", without its line
// break; -1 for a security-key kind or a TYPE not known.
int convert_openssh_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);

// Prints "Encrypted keys are not supported; decrypt the key first." and
// gives 0: a key that only its passphrase opens, in any form.
int refuse_encrypted_key();

using object_converter = int (*)(orvik_buffer *buffer, uint32_t length, const uint8_t *data);

// How an input of the kind holds its objects in raw mode: one object in
// DER (or its base64 text with -b), or text lines of one object each.
enum object_input {
  OBJECT_DER = 0,
  OBJECT_LINES = 1,
};

// One kind of object.
struct object_kind {
  object_type type;
  // The marker of its PEM blocks, or null when it is read only with its
  // option.
  const char *marker;
  // Its type option without the leading "--", and the option's line in
  // the usage text; null when it has none.
  const char *option;
  const char *help;
  object_input input;
  object_converter convert;
};

inline constexpr std::array<object_kind, 8> object_kinds{{
    {RSA_PRIVATE_KEY, "RSA PRIVATE KEY", "private-rsa-key",
     "Each input is one PKCS #1 RSAPrivateKey in DER.", OBJECT_DER, convert_rsa_private_key},
    {RSA_PUBLIC_KEY, "RSA PUBLIC KEY", "public-rsa-key",
     "Each input is one PKCS #1 RSAPublicKey in DER.", OBJECT_DER, convert_rsa_public_key},
    {DSA_PRIVATE_KEY, "DSA PRIVATE KEY", "private-dsa-key",
     "Each input is one DSA private key in DER.", OBJECT_DER, convert_dsa_private_key},
    {GENERAL_PUBLIC_KEY, "PUBLIC KEY", "public-key-info",
     "Each input is one X.509 SubjectPublicKeyInfo in DER.", OBJECT_DER, convert_public_key},
    {GENERAL_PRIVATE_KEY, "PRIVATE KEY", "private-key",
     "Each input is one PKCS #8 PrivateKeyInfo in DER.", OBJECT_DER, convert_private_key},
    {EC_PRIVATE_KEY, "EC PRIVATE KEY", "private-ec-key",
     "Each input is one SEC 1 ECPrivateKey in DER.", OBJECT_DER, convert_ec_private_key},
    {OPENSSH_PRIVATE_KEY, "OPENSSH PRIVATE KEY", nullptr, nullptr, OBJECT_DER,
     convert_openssh_private_key},
    {OPENSSH_PUBLIC_KEY, nullptr, "openssh-public-key",
     "Each input is OpenSSH public key lines (a .pub file).", OBJECT_LINES,
     convert_openssh_public_key},
}};

// The row of the type, or null for a type that has none.
const object_kind *find_object_kind(object_type type);

// The type whose marker the `length` bytes at marker equal exactly, whole
// and case included, or 0.
object_type classify_marker(uint32_t length, const uint8_t *marker);

// Whether the `length` bytes at marker are the marker of an encrypted
// PKCS #8 key, "ENCRYPTED PRIVATE KEY".
bool is_encrypted_key_marker(uint32_t length, const uint8_t *marker);

#endif
