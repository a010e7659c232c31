// SPDX-License-Identifier: MIT
// OpenSSH keys: the public key blobs of ssh-rsa and ssh-dss (RFC 4253,
// section 6.6), ecdsa-sha2-nistp256/384/521 (RFC 5656, section 3.1) and
// ssh-ed25519 (RFC 8709, section 4), and the private key container that
// ssh-keygen writes, "openssh-key-v1", unencrypted:
//
//   "openssh-key-v1" 00, string cipher ("none"), string kdf ("none"),
//   string kdf options (empty), uint32 number of keys (1), string public
//   key blob, string private section; nothing after it.
//   The private section: uint32 check word, twice (equal), string type,
//   the type's fields, string comment, then padding 1, 2, 3, ... to a
//   multiple of 8 bytes (0 to 7 of them).
//
// The fields of each type, after its name: ssh-rsa mpint n, e, d, iqmp
// (q^-1 mod p), p, q; ssh-dss mpint p, q, g, y, x; ECDSA string curve
// ("nistp256", ...), string Q, mpint d; ssh-ed25519 string public key (32
// bytes), string private key (64: the seed, then the public key again).
// A public key blob holds string type, then ssh-rsa mpint e, n; ssh-dss p,
// q, g, y; ECDSA string curve, string Q; ssh-ed25519 string public key.
//
// Every value must be in its shortest form and every key pass the checks
// of its records (rsa.hpp, dsa.hpp). On failure the records hold
// unspecified values and must still be cleared by their owner.
#ifndef TARSEL_SSH_KEY_HPP
#define TARSEL_SSH_KEY_HPP

#include <cstdint>
#include <span>

#include "dsa.hpp"
#include "rsa.hpp"

enum ssh_key_kind {
  SSH_KEY_UNKNOWN = 0,
  SSH_KEY_RSA = 1,         // "ssh-rsa"
  SSH_KEY_DSS = 2,         // "ssh-dss"
  SSH_KEY_ECDSA_P256 = 3,  // "ecdsa-sha2-nistp256"
  SSH_KEY_ECDSA_P384 = 4,  // "ecdsa-sha2-nistp384"
  SSH_KEY_ECDSA_P521 = 5,  // "ecdsa-sha2-nistp521"
  SSH_KEY_ED25519 = 6,     // "ssh-ed25519"
  // The security-key kinds, "sk-ssh-ed25519@openssh.com" and
  // "sk-ecdsa-sha2-nistp256@openssh.com": the private key stays on the
  // token, and the file holds only a handle for it.
  SSH_KEY_SECURITY = 7,
};

// The kind whose name the bytes are, whole and exactly, or SSH_KEY_UNKNOWN.
ssh_key_kind orvik_ssh_key_kind(std::span<const uint8_t> name);

// Read a public key blob of the kind into the record, nothing after it in
// the blob. RSA: n and e positive, e odd, size set to the octets of n.
// DSA: all four positive, 1 < g < p and y < p. Nonzero on success.
int orvik_ssh_rsa_public_key_from_blob(rsa_public_key *pub, std::span<const uint8_t> blob);
int orvik_ssh_dss_public_key_from_blob(dsa_public_key *pub, std::span<const uint8_t> blob);

// An ECDSA or Ed25519 key as it lies in the data: the spans point into
// the blob or container they were read from.
struct ssh_ecdsa_key {
  ssh_key_kind kind;
  // The point: 04, then X and Y at the field's byte length.
  std::span<const uint8_t> q;
  // The private value d, positive and of at most the order's bits, in
  // big-endian bytes: its mpint's without the sign's zero byte, so at most
  // the order's byte length; empty for a public key.
  std::span<const uint8_t> d;
};
struct ssh_ed25519_key {
  std::span<const uint8_t> q;     // the public key, 32 bytes
  std::span<const uint8_t> seed;  // the private key, 32 bytes; empty for a public key
};

// Read a public key blob of the kind: the layout, the curve named as the
// type names it, and the lengths above. The point itself is not checked
// here. Nonzero on success.
int orvik_ssh_ecdsa_public_key_from_blob(ssh_ecdsa_key *key, std::span<const uint8_t> blob);
int orvik_ssh_ed25519_public_key_from_blob(ssh_ed25519_key *key, std::span<const uint8_t> blob);

enum openssh_container_result {
  OPENSSH_INVALID = 0,
  OPENSSH_PLAIN = 1,
  // A cipher other than "none": the private section is encrypted.
  OPENSSH_ENCRYPTED = 2,
};

// Where the parts of one container lie in its data.
struct openssh_private_key {
  ssh_key_kind kind;
  std::span<const uint8_t> type;         // the private key's type name
  std::span<const uint8_t> public_blob;  // the public key blob
  // The type's fields, after its name and before the comment.
  std::span<const uint8_t> fields;
};

// Reads the container in data: OPENSSH_ENCRYPTED as soon as the cipher is
// known not to be "none"; OPENSSH_PLAIN when the whole layout above holds
// (one key, check words equal, padding exact, nothing after the private
// section), the fields then being the right number of strings for the
// kind; else OPENSSH_INVALID. For a type of kind SSH_KEY_UNKNOWN or
// SSH_KEY_SECURITY, whose fields are not read here, OPENSSH_PLAIN already
// once its name is read, with fields the rest of the private section.
openssh_container_result orvik_openssh_private_key_read(openssh_private_key *key,
                                                        std::span<const uint8_t> data);

// Read the private key of a container that orvik_openssh_private_key_read
// gave as OPENSSH_PLAIN, of the kind, into the records, and require the
// public key blob to be the private key's own.
// RSA: n, e, d, iqmp, p and q positive; a and b computed from d, c is
// iqmp; the public and private checks of rsa.hpp. DSA: all five positive,
// 1 < g < p, y < p, x < q and the private checks of dsa.hpp.
// ECDSA: the curve as the type names it, the lengths above; Ed25519: the
// lengths above, the private string's second half equal to the public key.
// The points and the values' relation to them are not checked here.
// Nonzero on success.
int orvik_openssh_rsa_keypair(rsa_public_key *pub, rsa_private_key *priv,
                              const openssh_private_key *key);
int orvik_openssh_dss_keypair(dsa_public_key *pub, dsa_private_key *priv,
                              const openssh_private_key *key);
int orvik_openssh_ecdsa_key(ssh_ecdsa_key *ecdsa, const openssh_private_key *key);
int orvik_openssh_ed25519_key(ssh_ed25519_key *ed25519, const openssh_private_key *key);

#endif
