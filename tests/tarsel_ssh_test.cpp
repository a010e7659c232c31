// SPDX-License-Identifier: MIT
// The SSH wire types and the OpenSSH key readers on toy keys and
// containers built here: each field's bounds and shortest form, every
// rule of the container, and the checks of each kind's values.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarsel/ssh_key.hpp"
#include "tarsel/ssh_wire.hpp"

namespace {

using bytes = std::vector<uint8_t>;

// The left operand is taken by value, so appending to it changes neither argument, and chains such
// as str(a) + str(b) + c build one buffer from left to right.
bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

// Big-endian, as the SSH wire format wants: 0x12345678 becomes 12 34 56 78.
bytes uint32(uint32_t x) {
  return {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16),
          static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)};
}

// A wire string is its length as a uint32 followed by the raw bytes, so "abc" takes 7 bytes and an
// empty one is four zero bytes.
bytes str(const bytes &b) { return uint32(static_cast<uint32_t>(b.size())) + b; }
bytes str(const std::string &s) { return str(text(s)); }

// An mpint in its shortest two's-complement form; 0 is the empty string.
bytes mpint(long v) {
  bytes b;
  // Takes the low byte and shifts until only the sign is left: 0 for a positive number, -1 for a
  // negative one. 3233 gives 0c a1; -128 gives 80 and stops at -1. The test for -1 is what ends
  // the loop for negative values, as shifting them right never reaches 0.
  while (v != 0 && v != -1) {
    b.insert(b.begin(), static_cast<uint8_t>(v & 0xff));
    v >>= 8;
  }
  if (v == -1) {
    // A negative number must have its top bit set. -1 itself skips the loop and leaves no bytes,
    // so it gets its one 0xff here; -128 already starts with 0x80 and needs nothing.
    if (b.empty() || !(b[0] & 0x80)) b.insert(b.begin(), 0xff);
  } else if (!b.empty() && (b[0] & 0x80)) {
    // A positive number whose top bit is set would read as negative, so 0x80 is written as 00 80.
    b.insert(b.begin(), 0);
  }
  return str(b);
}

// The mpints follow one another with no count before them, so the order of the list is the order
// of the fields on the wire.
bytes mpints(const std::vector<long> &values) {
  bytes out;
  for (long v : values) out = out + mpint(v);
  return out;
}

// The span borrows the vector's memory. A temporary passed here lives until the end of the full
// expression, which covers a call made in the same expression but no later use of what it
// returned.
std::span<const uint8_t> view(const bytes &b) { return {b.data(), b.size()}; }

TEST(SshWire, ReadsEachTypeWithinItsData) {
  // One shape serves the three tables below. For rows with ok 0 the value is not compared, so it
  // is left at 0.
  struct Case {
    const char *what;
    bytes data;
    int ok;
    long value;  // the uint32, the string's length or the mpint
  };
  const Case uint32s[] = {
      {"four bytes", {0x12, 0x34, 0x56, 0x78}, 1, 0x12345678},
      {"the largest", {0xff, 0xff, 0xff, 0xff}, 1, 0xffffffffL},
      {"three bytes", {0, 0, 1}, 0, 0},
      {"none", {}, 0, 0},
  };
  for (const Case &c : uint32s) {
    ssh_wire_reader r;
    orvik_ssh_wire_init(&r, view(c.data));
    uint32_t x = 0;
    EXPECT_EQ(orvik_ssh_wire_get_uint32(&r, &x), c.ok) << c.what;
    if (c.ok) {
      // The cast brings the signed table value to the type of x, so 0xffffffff is compared as
      // unsigned.
      EXPECT_EQ(x, static_cast<uint32_t>(c.value)) << c.what;
    }
    // A successful read moves on by exactly the four bytes of the number; a failed one must not
    // move at all, even with three bytes there.
    EXPECT_EQ(r.pos, c.ok ? 4u : 0u) << c.what;
  }
  // The length of 2^32 - 1 is there for the bounds check: in 32-bit arithmetic 4 + 0xffffffff
  // wraps to 3, which would seem to fit in the 7 bytes given. A byte after the string is no error
  // at this level; it is left for the next read.
  const Case strings[] = {
      {"empty", str(""), 1, 0},
      {"three bytes", str("abc"), 1, 3},
      {"a byte after it", str("abc") + bytes{0}, 1, 3},
      {"one byte short", uint32(4) + text("abc"), 0, 0},
      {"a length of 2^32 - 1", uint32(0xffffffff) + text("abc"), 0, 0},
      {"the length cut short", {0, 0, 0}, 0, 0},
  };
  for (const Case &c : strings) {
    ssh_wire_reader r;
    orvik_ssh_wire_init(&r, view(c.data));
    std::span<const uint8_t> s;
    EXPECT_EQ(orvik_ssh_wire_get_string(&r, &s), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(s.size(), static_cast<size_t>(c.value)) << c.what;
      // The string comes back as a view into the input just past its length, not as a copy, so the
      // input has to outlive it.
      EXPECT_EQ(s.data(), c.data.data() + 4) << c.what;
    }
    // A failed read leaves the position where it was.
    EXPECT_EQ(r.pos, c.ok ? 4u + c.value : 0u) << c.what;
  }
  // Every number has one accepted form. A leading 0 is allowed only before a byte with its top bit
  // set, and a leading 0xff only before one with it clear: ff 80 is -128 again, which 80 alone
  // already says. Zero is the empty string, so a single 0 byte is refused.
  const Case mpint_cases[] = {
      {"zero, the empty string", str(bytes{}), 1, 0},
      {"one", str(bytes{1}), 1, 1},
      {"0x80 with its zero byte", str(bytes{0, 0x80}), 1, 0x80},
      {"0x80 without it, negative", str(bytes{0x80}), 1, -128},
      {"minus one", str(bytes{0xff}), 1, -1},
      {"zero as a byte", str(bytes{0}), 0, 0},
      {"a leading zero byte", str(bytes{0, 1}), 0, 0},
      {"a leading 0xff byte", str(bytes{0xff, 0x80}), 0, 0},
      {"cut short", uint32(2) + bytes{1}, 0, 0},
  };
  for (const Case &c : mpint_cases) {
    ssh_wire_reader r;
    orvik_ssh_wire_init(&r, view(c.data));
    mpz_t x;
    mpz_init(x);
    // A bound of 0 does not mean zero bits: 0x80, of eight bits, passes with it.
    EXPECT_EQ(orvik_ssh_wire_get_mpint(&r, x, 0), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(mpz_get_si(x), c.value) << c.what;
    }
    // The accepted rows have nothing after the mpint, so success consumes the whole input, while a
    // refused form leaves the position at 0.
    EXPECT_EQ(r.pos, c.ok ? c.data.size() : 0u) << c.what;
    mpz_clear(x);
  }
  // The bound on bits: 2^16 - 1 has 16, 2^16 (three bytes) 17.
  for (const auto &[data, ok] : std::vector<std::pair<bytes, int>>{
           {str(bytes{0, 0xff, 0xff}), 1}, {str(bytes{1, 0, 0}), 0}, {str(bytes{1, 0, 0, 0, 0}), 0}}) {
    ssh_wire_reader r;
    orvik_ssh_wire_init(&r, view(data));
    mpz_t x;
    mpz_init(x);
    // The first two inputs both hold three bytes after the length, yet one passes and one fails:
    // the bound counts the bits of the value, and the sign byte of 00 ff ff adds none.
    EXPECT_EQ(orvik_ssh_wire_get_mpint(&r, x, 16), ok) << data.size();
    mpz_clear(x);
  }
}

// Toy keys: RSA n = 61 * 53 = 3233, e = 17, d = 2753, q^-1 mod p = 38; DSA
// p = 23, q = 11, g = 4, x = 3, y = 4^3 mod 23 = 18.
const bytes rsa_fields = mpints({3233, 17, 2753, 38, 61, 53});
// The public blob has e before n, the reverse of the private fields, so the two lists can't be
// shared.
const bytes rsa_blob = str("ssh-rsa") + mpints({17, 3233});
// p, q, g, y, x: the public blob's four numbers in the same order, then the private one. 4^3 = 64
// = 2 * 23 + 18 gives y.
const bytes dsa_fields = mpints({23, 11, 4, 18, 3});
const bytes dsa_blob = str("ssh-dss") + mpints({23, 11, 4, 18});
// ECDSA P-256 and Ed25519 keys of the right lengths; their values are not
// looked at here.
const bytes p256_point = bytes{4} + bytes(64, 0x11);
const bytes p256_fields = str("nistp256") + str(p256_point) + mpint(0x1234);
const bytes p256_blob = str("ecdsa-sha2-nistp256") + str("nistp256") + str(p256_point);
const bytes ed_public(32, 0x22);
// The private string is 64 bytes, the 32-byte seed followed by the public key again, so the public
// key stands twice in the fields and once more in the blob.
const bytes ed_fields = str(ed_public) + str(bytes(32, 0x33) + ed_public);
const bytes ed_blob = str("ssh-ed25519") + str(ed_public);

// The parts of a container, each changeable before it is put together.
struct container {
  // Converting the literal to a std::string stops at its terminating zero, so the zero byte that
  // belongs to the magic is added by hand.
  bytes magic = text("openssh-key-v1") + bytes{0};
  std::string cipher = "none", kdf = "none";
  bytes kdf_options;
  // Written as it stands and not derived from publics, so a case that changes the number of keys
  // has to change both.
  uint32_t count = 1;
  // The defaults make a valid RSA container, so a case needs to state only what it breaks.
  std::vector<bytes> publics{rsa_blob};
  uint32_t check = 0x5eed1234, check_again = 0x5eed1234;
  // Each key: string type, its fields, string comment.
  bytes keys = str("ssh-rsa") + rsa_fields + str("comment");
  bool exact_padding = true;
  bytes padding;  // used when exact_padding is false
  bytes trailing;

  bytes build() const {
    bytes section = uint32(check) + uint32(check_again) + keys;
    if (exact_padding) {
      // Pads with 1, 2, 3, ... up to a multiple of 8, and adds nothing if the size is one already.
      // The default section is 8 + 11 + 32 + 11 = 62 bytes, so it gets 1, 2 and ends at 64.
      for (uint8_t n = 1; section.size() % 8; n++) section.push_back(n);
    } else {
      section = section + padding;
    }
    bytes out = magic + str(cipher) + str(kdf) + str(kdf_options) + uint32(count);
    for (const bytes &p : publics) out = out + str(p);
    // The section is wrapped after padding, so its length covers the padding; trailing comes after
    // that length and lies outside the section.
    return out + str(section) + trailing;
  }
};

// Replaces the public blob and the private fields together, since the key readers compare the two.
// The type is put only before the private fields; blob must bring its own.
container of_kind(const std::string &type, const bytes &fields, const bytes &blob) {
  container c;
  c.publics = {blob};
  c.keys = str(type) + fields + str("comment");
  return c;
}

// Reads the private key of the container with the reader of its kind.
int read_key(const openssh_private_key &key) {
  rsa_public_key rsa_pub;
  rsa_private_key rsa_priv;
  dsa_public_key dsa_pub;
  dsa_private_key dsa_priv;
  ssh_ecdsa_key ecdsa;
  ssh_ed25519_key ed25519;
  int res = 0;
  switch (key.kind) {
    case SSH_KEY_RSA:
      orvik_rsa_public_key_init(&rsa_pub);
      orvik_rsa_private_key_init(&rsa_priv);
      res = orvik_openssh_rsa_keypair(&rsa_pub, &rsa_priv, &key);
      if (res) {
        // a = d mod 60, b = d mod 52, c = q^-1 mod p, p and q in order.
        EXPECT_EQ(mpz_get_ui(rsa_priv.a), 53u);
        EXPECT_EQ(mpz_get_ui(rsa_priv.b), 49u);
        EXPECT_EQ(mpz_get_ui(rsa_priv.c), 38u);
        EXPECT_EQ(mpz_get_ui(rsa_priv.p), 61u);
        // The size is that of n in bytes: 3233 has 12 bits, so 2.
        EXPECT_EQ(rsa_priv.size, 2u);
      }
      // Cleared on refusal too, so the reader has to leave both keys in a state that can be
      // cleared whatever it returns.
      orvik_rsa_public_key_clear(&rsa_pub);
      orvik_rsa_private_key_clear(&rsa_priv);
      break;
    case SSH_KEY_DSS:
      orvik_dsa_public_key_init(&dsa_pub);
      orvik_dsa_private_key_init(&dsa_priv);
      res = orvik_openssh_dss_keypair(&dsa_pub, &dsa_priv, &key);
      orvik_dsa_public_key_clear(&dsa_pub);
      orvik_dsa_private_key_clear(&dsa_priv);
      break;
    case SSH_KEY_ECDSA_P256:
    case SSH_KEY_ECDSA_P384:
    case SSH_KEY_ECDSA_P521:
      res = orvik_openssh_ecdsa_key(&ecdsa, &key);
      if (res) {
        // 65 bytes is the P-256 point, so a table row with an accepted P-384 or P-521 key would
        // need this check changed.
        EXPECT_EQ(ecdsa.q.size(), 65u);
        bytes d(ecdsa.d.begin(), ecdsa.d.end());
        // d is held without a sign byte and without filling up to the curve's size: 0x1234 stays
        // two bytes.
        EXPECT_TRUE(d == (bytes{0x12, 0x34}) || d == bytes(32, 0xee));
        res = d.size() == 2 ? 1 : 2;
      }
      break;
    case SSH_KEY_ED25519:
      res = orvik_openssh_ed25519_key(&ed25519, &key);
      if (res) {
        EXPECT_EQ(bytes(ed25519.seed.begin(), ed25519.seed.end()), bytes(32, 0x33));
      }
      break;
    case SSH_KEY_UNKNOWN:
    case SSH_KEY_SECURITY:
      // Reached only if a row gives one of these kinds a key of 0 or more; the rows for them use
      // -1, which skips this function.
      ADD_FAILURE() << "no reader";
  }
  return res;
}

TEST(OpensshContainer, EachRuleAndEachKindsChecks) {
  struct Case {
    const char *what;
    // Runs on a fresh default container for each row, so rows don't affect each other.
    std::function<void(container *)> change;
    openssh_container_result result;
    ssh_key_kind kind;  // when read
    int key;            // the kind's reader, when it has one: 0, or 1 (2 for the
                        // ECDSA key of 32 bytes 0xee)
  } cases[] = {
      {"RSA", [](container *) {}, OPENSSH_PLAIN, SSH_KEY_RSA, 1},
      {"DSA", [](container *c) { *c = of_kind("ssh-dss", dsa_fields, dsa_blob); }, OPENSSH_PLAIN,
       SSH_KEY_DSS, 1},
      {"ECDSA", [](container *c) { *c = of_kind("ecdsa-sha2-nistp256", p256_fields, p256_blob); },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 1},
      {"Ed25519", [](container *c) { *c = of_kind("ssh-ed25519", ed_fields, ed_blob); },
       OPENSSH_PLAIN, SSH_KEY_ED25519, 1},
      {"an empty comment", [](container *c) { c->keys = str("ssh-rsa") + rsa_fields + str(""); },
       OPENSSH_PLAIN, SSH_KEY_RSA, 1},
      // The container.
      {"another magic", [](container *c) { c->magic[13] = '2'; }, OPENSSH_INVALID, {}, 0},
      {"magic without its zero byte", [](container *c) { c->magic.pop_back(); }, OPENSSH_INVALID,
       {}, 0},
      {"encrypted", [](container *c) { c->cipher = "aes256-ctr"; c->kdf = "bcrypt"; },
       OPENSSH_ENCRYPTED, {}, 0},
      {"a kdf without a cipher", [](container *c) { c->kdf = "bcrypt"; }, OPENSSH_INVALID, {}, 0},
      {"kdf options without a kdf", [](container *c) { c->kdf_options = {0}; }, OPENSSH_INVALID,
       {}, 0},
      {"no key", [](container *c) { c->count = 0; c->publics.clear(); }, OPENSSH_INVALID, {}, 0},
      {"two keys",
       [](container *c) {
         // Count, blobs and private fields all agree on two keys, so what is refused is the number
         // of keys and not a mismatch.
         c->count = 2;
         c->publics.push_back(dsa_blob);
         c->keys = c->keys + str("ssh-dss") + dsa_fields + str("comment");
       },
       OPENSSH_INVALID, {}, 0},
      {"check words that differ", [](container *c) { c->check_again ^= 0x100; }, OPENSSH_INVALID,
       {}, 0},
      {"a byte after the private section", [](container *c) { c->trailing = {0}; },
       OPENSSH_INVALID, {}, 0},
      // The padding. RSA's section is 4 + 4 + 11 + 6 * 4 + 9 + ... bytes;
      // the exact padding is computed by build().
      {"padding that is no count",
       [](container *c) {
         c->exact_padding = false;
         // Only the size matters here: the check words take 8 bytes whatever their value, so zeros
         // do, and body is as long as the section build() makes before padding.
         bytes body = uint32(0) + uint32(0) + c->keys;
         for (uint8_t n = 1; (body.size() + c->padding.size()) % 8; n++) c->padding.push_back(n);
         // Keeps back() below from being called on an empty vector if the keys should ever end on
         // a multiple of 8.
         if (c->padding.empty()) c->padding = {1, 2, 3, 4, 5, 6, 7, 8};
         // The length stays right and one value goes wrong: for the 62-byte section 1, 2 becomes
         // 1, 0x42.
         c->padding.back() ^= 0x40;
       },
       OPENSSH_INVALID, {}, 0},
      {"a whole block of padding",
       [](container *c) {
         c->exact_padding = false;
         bytes body = uint32(0) + uint32(0) + c->keys;
         // Goes on until the size is a multiple of 8 and there are at least 8 padding bytes. From
         // 62 that is 1 to 10, ending at 72: values and alignment are right, but the padding is
         // longer than it needs to be.
         for (uint8_t n = 1; (body.size() + c->padding.size()) % 8 || c->padding.size() < 8; n++)
           c->padding.push_back(n);
       },
       OPENSSH_INVALID, {}, 0},
      {"one padding byte more: not a multiple of 8",
       [](container *c) {
         c->exact_padding = false;
         bytes body = uint32(0) + uint32(0) + c->keys;
         uint8_t n = 1;
         for (; (body.size() + c->padding.size()) % 8; n++) c->padding.push_back(n);
         // n has gone on counting, so the extra byte has the right value and only the size is
         // wrong: 1, 2, 3 after 62 bytes makes 65.
         c->padding.push_back(n);
       },
       OPENSSH_INVALID, {}, 0},
      // The fields.
      {"a field cut short", [](container *c) { c->keys = str("ssh-rsa") + mpints({3233, 17}); },
       OPENSSH_INVALID, {}, 0},
      {"a field's length past the section",
       [](container *c) { c->keys = str("ssh-rsa") + rsa_fields + uint32(1000) + text("comment"); },
       OPENSSH_INVALID, {}, 0},
      // The seventh string is taken as the comment, and the last as
      // padding.
      {"a field more", [](container *c) { c->keys = str("ssh-rsa") + rsa_fields + mpint(1) + str("c"); },
       OPENSSH_INVALID, {}, 0},
      {"a security key", [](container *c) { c->keys = str("sk-ssh-ed25519@openssh.com") + ed_fields; },
       OPENSSH_PLAIN, SSH_KEY_SECURITY, -1},
      {"a type not known", [](container *c) { c->keys = str("ssh-xmss@openssh.com") + ed_fields; },
       OPENSSH_PLAIN, SSH_KEY_UNKNOWN, -1},
      // The RSA key.
      {"RSA public blob with another n",
       [](container *c) { c->publics = {str("ssh-rsa") + mpints({17, 3235})}; }, OPENSSH_PLAIN,
       SSH_KEY_RSA, 0},
      {"RSA public blob with n and e swapped",
       [](container *c) { c->publics = {str("ssh-rsa") + mpints({3233, 17})}; }, OPENSSH_PLAIN,
       SSH_KEY_RSA, 0},
      {"RSA public blob of another type", [](container *c) { c->publics = {dsa_blob}; },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      {"RSA public blob with a byte after it", [](container *c) { c->publics = {rsa_blob + bytes{0}}; },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      {"RSA d that is not e's inverse",
       [](container *c) { c->keys = str("ssh-rsa") + mpints({3233, 17, 2755, 38, 61, 53}) + str("c"); },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      {"RSA iqmp that is not q's inverse",
       [](container *c) { c->keys = str("ssh-rsa") + mpints({3233, 17, 2753, 39, 61, 53}) + str("c"); },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      {"RSA p and q swapped: iqmp no longer the inverse",
       [](container *c) { c->keys = str("ssh-rsa") + mpints({3233, 17, 2753, 38, 53, 61}) + str("c"); },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      {"RSA p of 1",
       [](container *c) { c->keys = str("ssh-rsa") + mpints({3233, 17, 2753, 38, 1, 3233}) + str("c"); },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      {"RSA negative d",
       [](container *c) { c->keys = str("ssh-rsa") + mpints({3233, 17, -2753, 38, 61, 53}) + str("c"); },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      {"RSA n with a leading zero byte",
       [](container *c) {
         // Written by hand because mpint() never makes this longer form of 3233. The container
         // still reads as plain, so the form of the numbers is checked by the key's reader.
         c->keys = str("ssh-rsa") + str(bytes{0, 0x0c, 0xa1}) + mpints({17, 2753, 38, 61, 53}) + str("c");
       },
       OPENSSH_PLAIN, SSH_KEY_RSA, 0},
      // The DSA key.
      {"DSA x not below q",
       [](container *c) { *c = of_kind("ssh-dss", mpints({23, 11, 4, 18, 14}), dsa_blob); },
       OPENSSH_PLAIN, SSH_KEY_DSS, 0},
      {"DSA y that is not g^x",
       [](container *c) {
         *c = of_kind("ssh-dss", mpints({23, 11, 4, 19, 3}), str("ssh-dss") + mpints({23, 11, 4, 19}));
       },
       OPENSSH_PLAIN, SSH_KEY_DSS, 0},
      {"DSA public blob with another y",
       [](container *c) { *c = of_kind("ssh-dss", dsa_fields, str("ssh-dss") + mpints({23, 11, 4, 13})); },
       OPENSSH_PLAIN, SSH_KEY_DSS, 0},
      {"DSA g of 1",
       [](container *c) {
         *c = of_kind("ssh-dss", mpints({23, 11, 1, 1, 3}), str("ssh-dss") + mpints({23, 11, 1, 1}));
       },
       OPENSSH_PLAIN, SSH_KEY_DSS, 0},
      // The ECDSA key.
      {"ECDSA curve of another type",
       [](container *c) {
         *c = of_kind("ecdsa-sha2-nistp256", str("nistp384") + str(p256_point) + mpint(0x1234),
                      p256_blob);
       },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 0},
      {"ECDSA compressed point",
       [](container *c) {
         // The 33-byte form: a 2 and one coordinate. Fields and blob carry the same q here and in
         // the next case, so the refusal can't come from the two differing.
         bytes q = bytes{2} + bytes(32, 0x11);
         *c = of_kind("ecdsa-sha2-nistp256", str("nistp256") + str(q) + mpint(0x1234),
                      str("ecdsa-sha2-nistp256") + str("nistp256") + str(q));
       },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 0},
      {"ECDSA point a byte short",
       [](container *c) {
         bytes q = bytes{4} + bytes(63, 0x11);
         *c = of_kind("ecdsa-sha2-nistp256", str("nistp256") + str(q) + mpint(0x1234),
                      str("ecdsa-sha2-nistp256") + str("nistp256") + str(q));
       },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 0},
      {"ECDSA d with its top bit set: its sign byte dropped",
       [](container *c) {
         // 0xee has its top bit set, so the mpint needs a zero byte and takes 33 bytes; read_key()
         // returns 2 when d comes back as the 32 bytes alone.
         bytes d(32, 0xee);
         *c = of_kind("ecdsa-sha2-nistp256", str("nistp256") + str(p256_point) + str(bytes{0} + d),
                      p256_blob);
       },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 2},
      {"ECDSA d of 0",
       [](container *c) {
         *c = of_kind("ecdsa-sha2-nistp256", str("nistp256") + str(p256_point) + mpint(0), p256_blob);
       },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 0},
      {"ECDSA d of 257 bits",
       [](container *c) {
         // This is 2^256. It takes 33 bytes, as the accepted d above does with its sign byte, so
         // the length of the mpint alone can't decide.
         bytes d = bytes{1} + bytes(32, 0);
         *c = of_kind("ecdsa-sha2-nistp256", str("nistp256") + str(p256_point) + str(d), p256_blob);
       },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 0},
      {"ECDSA public blob with another point",
       [](container *c) {
         bytes q = p256_point;
         // Index 64 is the last of the 65 bytes; the length and the leading 4 stay right, leaving
         // the comparison with the private fields to catch it.
         q[64] ^= 1;
         *c = of_kind("ecdsa-sha2-nistp256", p256_fields,
                      str("ecdsa-sha2-nistp256") + str("nistp256") + str(q));
       },
       OPENSSH_PLAIN, SSH_KEY_ECDSA_P256, 0},
      // The Ed25519 key.
      {"Ed25519 private string's second half not the public key",
       [](container *c) {
         *c = of_kind("ssh-ed25519", str(ed_public) + str(bytes(64, 0x33)), ed_blob);
       },
       OPENSSH_PLAIN, SSH_KEY_ED25519, 0},
      {"Ed25519 public key of 31 bytes",
       [](container *c) {
         // The short key is used in all three places, so they agree and only the length is wrong.
         bytes q(31, 0x22);
         *c = of_kind("ssh-ed25519", str(q) + str(bytes(32, 0x33) + q),
                      str("ssh-ed25519") + str(q));
       },
       OPENSSH_PLAIN, SSH_KEY_ED25519, 0},
      {"Ed25519 public blob with another key",
       [](container *c) { *c = of_kind("ssh-ed25519", ed_fields, str("ssh-ed25519") + str(bytes(32, 0x23))); },
       OPENSSH_PLAIN, SSH_KEY_ED25519, 0},
  };
  for (const Case &c : cases) {
    container parts;
    c.change(&parts);
    // Kept in a named variable until read_key() is done, so the bytes are still there if key
    // refers to them.
    bytes data = parts.build();
    openssh_private_key key;
    // ASSERT and not EXPECT: after an unexpected result the contents of key can't be relied on by
    // the checks below.
    ASSERT_EQ(orvik_openssh_private_key_read(&key, view(data)), c.result) << c.what;
    if (c.result != OPENSSH_PLAIN) continue;
    EXPECT_EQ(key.kind, c.kind) << c.what;
    if (c.key >= 0) {
      EXPECT_EQ(read_key(key), c.key) << c.what;
    }
  }
}

// No prefix of a valid container is one, and a reader never reads past
// the data it was given (the sanitizer build sees it).
TEST(OpensshContainer, EveryPrefixIsInvalid) {
  for (const container &parts :
       {container{}, of_kind("ssh-ed25519", ed_fields, ed_blob),
        of_kind("ecdsa-sha2-nistp256", p256_fields, p256_blob)}) {
    bytes data = parts.build();
    // Stops one short of the full size, as the whole container is valid; 0 gives the empty input.
    for (size_t n = 0; n < data.size(); n++) {
      // Copied to a vector of its own, so a read past n leaves the allocation and a sanitizer can
      // report it. A shorter view of data would hide such a read among the bytes that follow.
      bytes prefix(data.begin(), data.begin() + n);
      openssh_private_key key;
      EXPECT_EQ(orvik_openssh_private_key_read(&key, view(prefix)), OPENSSH_INVALID) << n;
    }
  }
}

TEST(SshPublicBlob, EachKind) {
  rsa_public_key rsa;
  orvik_rsa_public_key_init(&rsa);
  EXPECT_TRUE(orvik_ssh_rsa_public_key_from_blob(&rsa, view(rsa_blob)));
  EXPECT_EQ(mpz_get_ui(rsa.n), 3233u);
  EXPECT_EQ(mpz_get_ui(rsa.e), 17u);
  // An even e can't be an RSA exponent; the next blob ends before n, and the last one has another
  // type's name. The same rsa is passed to them all, so a refusal must leave it fit for reuse and
  // for clearing.
  EXPECT_FALSE(orvik_ssh_rsa_public_key_from_blob(&rsa, view(str("ssh-rsa") + mpints({16, 3233}))));
  EXPECT_FALSE(orvik_ssh_rsa_public_key_from_blob(&rsa, view(str("ssh-rsa") + mpints({17}))));
  EXPECT_FALSE(orvik_ssh_rsa_public_key_from_blob(&rsa, view(dsa_blob)));
  orvik_rsa_public_key_clear(&rsa);

  dsa_public_key dsa;
  orvik_dsa_public_key_init(&dsa);
  EXPECT_TRUE(orvik_ssh_dss_public_key_from_blob(&dsa, view(dsa_blob)));
  // y equal to p, and in the next line g equal to p: both have to lie below it. The blob with a
  // byte after it holds good values and fails for not ending there.
  EXPECT_FALSE(orvik_ssh_dss_public_key_from_blob(&dsa, view(str("ssh-dss") + mpints({23, 11, 4, 23}))));
  EXPECT_FALSE(orvik_ssh_dss_public_key_from_blob(&dsa, view(str("ssh-dss") + mpints({23, 11, 23, 18}))));
  EXPECT_FALSE(orvik_ssh_dss_public_key_from_blob(&dsa, view(dsa_blob + bytes{0})));
  orvik_dsa_public_key_clear(&dsa);

  ssh_ecdsa_key ecdsa;
  EXPECT_TRUE(orvik_ssh_ecdsa_public_key_from_blob(&ecdsa, view(p256_blob)));
  EXPECT_EQ(ecdsa.kind, SSH_KEY_ECDSA_P256);
  // A public blob has no private value, and an empty d is how the key shows that.
  EXPECT_TRUE(ecdsa.d.empty());
  // 97 bytes: the byte 4 and two coordinates of 48.
  bytes p384_point = bytes{4} + bytes(96, 0x44);
  EXPECT_TRUE(orvik_ssh_ecdsa_public_key_from_blob(
      &ecdsa, view(str("ecdsa-sha2-nistp384") + str("nistp384") + str(p384_point))));
  EXPECT_EQ(ecdsa.kind, SSH_KEY_ECDSA_P384);
  // Both names say P-384 but the point has P-256's 65 bytes, so its length is checked against the
  // curve.
  EXPECT_FALSE(orvik_ssh_ecdsa_public_key_from_blob(
      &ecdsa, view(str("ecdsa-sha2-nistp384") + str("nistp384") + str(p256_point))));
  // The curve is named twice, in the type and in the string after it, and the two have to agree;
  // the point fits the second name.
  EXPECT_FALSE(orvik_ssh_ecdsa_public_key_from_blob(
      &ecdsa, view(str("ecdsa-sha2-nistp521") + str("nistp384") + str(p384_point))));

  ssh_ed25519_key ed;
  EXPECT_TRUE(orvik_ssh_ed25519_public_key_from_blob(&ed, view(ed_blob)));
  EXPECT_TRUE(ed.seed.empty());
  // One byte longer than the 32 of a key; the blob is well formed otherwise.
  EXPECT_FALSE(orvik_ssh_ed25519_public_key_from_blob(&ed, view(str("ssh-ed25519") + str(bytes(33, 0)))));
  EXPECT_FALSE(orvik_ssh_ed25519_public_key_from_blob(&ed, view(ed_blob + bytes{0})));

  // Checks that these names are known, not which kind each one gives; security keys count as known
  // although read_key() has no reader for them.
  for (const char *name : {"ssh-rsa", "ssh-dss", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                           "ecdsa-sha2-nistp521", "ssh-ed25519", "sk-ssh-ed25519@openssh.com",
                           "sk-ecdsa-sha2-nistp256@openssh.com"})
    EXPECT_NE(orvik_ssh_key_kind(view(text(name))), SSH_KEY_UNKNOWN) << name;
  // The whole name has to match, with its case: the certificate type starts with "ssh-rsa" and
  // another name differs by a space at the end, so comparing a prefix would accept both.
  for (const char *name : {"", "ssh-rsa-cert-v01@openssh.com", "SSH-RSA", "ssh-rsa ", "ecdsa-sha2-nistp224"})
    EXPECT_EQ(orvik_ssh_key_kind(view(text(name))), SSH_KEY_UNKNOWN) << name;
}

}  // namespace
