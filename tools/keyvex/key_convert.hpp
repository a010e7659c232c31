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
};

int convert_rsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_rsa_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
int convert_dsa_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
// A SubjectPublicKeyInfo; -1 for an algorithm other than RSA and DSA.
int convert_public_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);
// A PKCS #8 PrivateKeyInfo; -1 for an algorithm other than RSA and DSA.
int convert_private_key(orvik_buffer *buffer, uint32_t length, const uint8_t *data);

using object_converter = int (*)(orvik_buffer *buffer, uint32_t length, const uint8_t *data);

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
  object_converter convert;
};

inline constexpr std::array<object_kind, 5> object_kinds{{
    {RSA_PRIVATE_KEY, "RSA PRIVATE KEY", "private-rsa-key",
     "Each input is one PKCS #1 RSAPrivateKey in DER.", convert_rsa_private_key},
    {RSA_PUBLIC_KEY, "RSA PUBLIC KEY", "public-rsa-key",
     "Each input is one PKCS #1 RSAPublicKey in DER.", convert_rsa_public_key},
    {DSA_PRIVATE_KEY, "DSA PRIVATE KEY", "private-dsa-key",
     "Each input is one DSA private key in DER.", convert_dsa_private_key},
    {GENERAL_PUBLIC_KEY, "PUBLIC KEY", "public-key-info",
     "Each input is one X.509 SubjectPublicKeyInfo in DER.", convert_public_key},
    {GENERAL_PRIVATE_KEY, "PRIVATE KEY", "private-key",
     "Each input is one PKCS #8 PrivateKeyInfo in DER.", convert_private_key},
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
