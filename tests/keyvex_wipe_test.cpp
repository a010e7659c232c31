// SPDX-License-Identifier: MIT
// keyvex's conversion leaves no private value in memory it gives back. The
// buffer and GNU MP (through orvik_gmp_set_wiping_memory) both allocate
// through one hook, which at every release, and for the old block of every
// resize, looks in the block for any 16 bytes in a row of a key's private
// values: RSA d, p and q, DSA x, elliptic-curve d, Edwards private keys
// and their secret scalars, each as the big-endian bytes of the DER, the
// OpenSSH container and the S-expression and as GNU MP's limbs.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "keyvex/keyvex.hpp"
#include "orvik/buffer.hpp"
#include "pem_text.hpp"
#include "stream_support.hpp"
#include "tarsel/ec_key.hpp"
#include "tarsel/gmp_memory.hpp"
#include "tarsel/sexp_key.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

std::string read_fixture(const std::string &name) {
  std::string path = std::string(ORVIK_FIXTURE_DIR) + "/keys/" + name;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string s;
  int c;
  while ((c = std::getc(f)) != EOF) s += static_cast<char>(c);
  std::fclose(f);
  return s;
}

// The value of the field `label` in a canonical S-expression of a key, as
// written: big-endian, with a leading zero byte when its top bit is set.
std::string sexp_field(const std::string &sexp, const std::string &label) {
  std::string head = "(" + std::to_string(label.size()) + ":" + label;
  size_t at = sexp.find(head);
  if (at == std::string::npos) return {};
  at += head.size();
  size_t colon = sexp.find(':', at);
  size_t length = std::stoul(sexp.substr(at, colon - at));
  return sexp.substr(colon + 1, length);
}

// The integer's bytes as GNU MP keeps them: limbs, least significant first,
// each in the machine's byte order.
std::string limb_image(const std::string &big_endian) {
  size_t first = big_endian.find_first_not_of('\0');
  std::string value = first == std::string::npos ? std::string() : big_endian.substr(first);
  std::string image;
  for (size_t end = value.size(); end > 0;) {
    size_t start = end >= sizeof(mp_limb_t) ? end - sizeof(mp_limb_t) : 0;
    mp_limb_t limb = 0;
    for (size_t k = start; k < end; k++) limb = limb << 8 | static_cast<uint8_t>(value[k]);
    image.append(reinterpret_cast<const char *>(&limb), sizeof limb);
    end = start;
  }
  return image;
}

constexpr size_t window = 16;

// The allocator under the buffer and GNU MP: tracks every live block's
// size, and scans a block when it is freed or left by a resize.
struct secret_scan {
  struct secret {
    std::string name, bytes;
  };
  std::vector<secret> secrets;
  std::map<const void *, size_t> live;
  std::vector<std::string> found;  // which secret, in a block of what size
  // Blocks of track_size bytes: filled with a pattern when taken, and
  // counted when taken and when handed back all zero.
  size_t track_size = 0;
  size_t tracked = 0, tracked_zeroed = 0;

  // Adds the value in both forms.
  void add(const std::string &name, const std::string &big_endian) {
    ASSERT_GE(big_endian.size(), window) << name;
    secrets.push_back({name + " (bytes)", big_endian});
    secrets.push_back({name + " (limbs)", limb_image(big_endian)});
  }

  // The names of the secrets of which some 16 bytes in a row are in the
  // `length` bytes at block.
  std::vector<std::string> look(const void *block, size_t length) const {
    std::vector<std::string> names;
    const char *b = static_cast<const char *>(block);
    for (const secret &s : secrets)
      for (size_t k = 0; k + window <= s.bytes.size(); k++)
        if (memmem(b, length, s.bytes.data() + k, window)) {
          names.push_back(s.name);
          break;
        }
    return names;
  }
};

void *scanning_realloc(void *ctx, void *block, size_t length) {
  auto *scan = static_cast<secret_scan *>(ctx);
  size_t old_length = 0;
  if (block) {
    auto it = scan->live.find(block);
    if (it == scan->live.end()) std::abort();
    old_length = it->second;
    scan->live.erase(it);
    for (const std::string &name : scan->look(block, old_length))
      scan->found.push_back(name + " in a released block of " + std::to_string(old_length));
    if (scan->track_size && old_length == scan->track_size && !length) {
      const char *b = static_cast<const char *>(block);
      scan->tracked_zeroed += std::all_of(b, b + old_length, [](char c) { return c == 0; });
    }
  }
  void *p = nullptr;
  if (length) {
    p = std::malloc(length);
    if (!p) std::abort();
    if (block) std::memcpy(p, block, old_length < length ? old_length : length);
    if (!block && scan->track_size && length == scan->track_size) {
      std::memset(p, 0xa5, length);
      scan->tracked++;
    }
    scan->live[p] = length;
  }
  std::free(block);
  return p;
}

class Wiping : public testing::Test {
 protected:
  secret_scan scan;
  orvik_buffer buffer;

  void SetUp() override {
    orvik_gmp_set_wiping_memory(&scan, scanning_realloc);
    orvik_buffer_init_realloc(&buffer, &scan, scanning_realloc);
  }
  // GNU MP back on its own functions; no block of either may be left.
  void TearDown() override {
    mp_set_memory_functions(nullptr, nullptr, nullptr);
    EXPECT_TRUE(scan.live.empty()) << scan.live.size() << " blocks not released";
  }

  // The private values of the key whose S-expression fixture is `name`.
  void add_secrets(const std::string &name) {
    std::string sexp = read_fixture(name);
    ASSERT_FALSE(sexp.empty()) << name;
    bool rsa = sexp.find("(14:rsa-pkcs1-sha1") != std::string::npos;
    for (const char *label : rsa ? std::vector<const char *>{"d", "p", "q"}
                                 : std::vector<const char *>{"x"}) {
      std::string value = sexp_field(sexp, label);
      ASSERT_FALSE(value.empty()) << name << " " << label;
      scan.add(name + " " + label, value);
    }
  }

  // The wiping release, as keyvex's run ends with it; the buffer must still
  // hold a secret before it (else the scan would prove nothing).
  void release_buffer() {
    EXPECT_FALSE(scan.look(buffer.contents, buffer.alloc).empty())
        << "no secret in the buffer before its release";
    orvik_buffer_clear_wiping(&buffer);
  }
};

// The needles match GNU MP's own memory: an integer imported from a
// private value is found in its limbs.
TEST_F(Wiping, LimbImageMatchesGnuMp) {
  add_secrets("rsa1024.sexp");
  add_secrets("dsa1024.sexp");
  for (size_t k = 0; k < scan.secrets.size(); k += 2) {
    const std::string &value = scan.secrets[k].bytes;
    mpz_t x;
    mpz_init(x);
    mpz_import(x, value.size(), 1, 1, 0, 0, value.data());
    std::vector<std::string> names = scan.look(mpz_limbs_read(x), mpz_size(x) * sizeof(mp_limb_t));
    EXPECT_NE(std::find(names.begin(), names.end(), scan.secrets[k + 1].name), names.end())
        << scan.secrets[k + 1].name;
    mpz_clear(x);
  }
  EXPECT_TRUE(scan.found.empty()) << scan.found.front();
}

// A block that GNU MP grows or shrinks moves, and the one it leaves is
// zeroed too.
TEST_F(Wiping, GnuMpBlocksThatMoveLeaveNoSecret) {
  add_secrets("rsa1024.sexp");
  const std::string &d = scan.secrets[0].bytes;
  mpz_t x, y;
  mpz_init(x);
  mpz_init(y);
  mpz_import(x, d.size(), 1, 1, 0, 0, d.data());
  mpz_set(y, x);
  size_t bits = mpz_sizeinbase(x, 2);
  mpz_realloc2(x, 4 * bits);
  mpz_realloc2(x, bits);
  EXPECT_EQ(mpz_cmp(x, y), 0);
  mpz_clear(x);
  mpz_clear(y);
  for (const std::string &where : scan.found) ADD_FAILURE() << where;
}

void *no_memory(void *, void *block, size_t length) {
  if (!length) std::free(block);
  return nullptr;
}

// GNU MP cannot go on without the memory it asks for.
TEST(WipingDeathTest, AllocatorWithoutMemoryAborts) {
  EXPECT_EXIT(
      {
        orvik_gmp_set_wiping_memory(nullptr, no_memory);
        mpz_t x;
        mpz_init_set_ui(x, 1);
      },
      testing::KilledBySignal(SIGABRT), "");
}

// Whole inputs through convert_file, as the program reads them.
TEST_F(Wiping, ConvertedInputsLeaveNoSecret) {
  struct Case {
    const char *input;
    object_type type;
    int base64;
    std::vector<const char *> keys;  // the expected output, in order
    const char *err;
  } cases[] = {
      {"rsa512.pem", object_type{}, 0, {"rsa512.sexp"}, ""},
      {"rsa1024.pem", object_type{}, 0, {"rsa1024.sexp"}, ""},
      {"dsa1024.pem", object_type{}, 0, {"dsa1024.sexp"}, ""},
      // Keys of two sizes, a certificate skipped between them: the buffer
      // grows for the second key over what is left of the first.
      {"multi.pem",
       object_type{},
       0,
       {"rsa512.sexp", "rsa1024.sexp"},
       "Ignoring unsupported object type `CERTIFICATE'.\n"},
      // Raw DER grows the buffer while it holds the key's bytes.
      {"rsa512.der", RSA_PRIVATE_KEY, 0, {"rsa512.sexp"}, ""},
      {"rsa512.b64", RSA_PRIVATE_KEY, 1, {"rsa512.sexp"}, ""},
      {"dsa1024.der", DSA_PRIVATE_KEY, 0, {"dsa1024.sexp"}, ""},
      // OpenSSH containers: the RSA exponents computed from d, the DSA
      // key's power.
      {"ssh-rsa.key", object_type{}, 0, {"ssh-rsa.sexp"}, ""},
      {"ssh-dsa.key", object_type{}, 0, {"ssh-dsa.sexp"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    scan.secrets.clear();
    std::string expected;
    for (const char *key : c.keys) {
      add_secrets(key);
      expected += read_fixture(key);
    }
    FILE *f = file_holding(read_fixture(c.input));
    CaptureStdout();
    CaptureStderr();
    int ok = convert_file(&buffer, f, c.type, c.base64);
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    std::fclose(f);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(out, expected);
    release_buffer();
    for (const std::string &where : scan.found) ADD_FAILURE() << where;
    scan.found.clear();
  }
}

// The private value that `openssl pkey -text -noout` lists as "priv:" in
// a fixture's NAME.txt, as the bytes it prints.
std::string openssl_priv(const std::string &txt) {
  std::string listing = read_fixture(txt);
  size_t at = listing.find("priv:\n");
  if (at == std::string::npos) return {};
  std::string hex;
  for (size_t pos = at + 6; pos < listing.size() && listing[pos] == ' ';) {
    size_t end = listing.find('\n', pos);
    for (size_t k = pos; k < end; k++)
      if (std::isxdigit(static_cast<unsigned char>(listing[k]))) hex += listing[k];
    pos = end + 1;
  }
  std::string bytes;
  for (size_t k = 0; k + 1 < hex.size(); k += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
  return bytes;
}

// Elliptic-curve and Edwards keys through convert_file, in each form read:
// no block given back holds d or the Edwards private key.
TEST_F(Wiping, CurveKeysLeaveNoSecret) {
  const std::pair<const char *, const char *> cases[] = {
      {"ec-p256-1.p8.pem", "ec-p256-1.txt"},          {"ec-p521-1.sec1.pem", "ec-p521-1.txt"},
      {"ec-bp384-2.p8.pem", "ec-bp384-2.txt"},        {"ssh-ecdsa-384.key", "ssh-ecdsa-384.txt"},
      {"ed25519-1.p8.pem", "ed25519-1.txt"},          {"rfc8410-ed25519.p8.pem", "rfc8410-ed25519-v1.txt"},
      {"ed448-1-v2.p8.pem", "ed448-1.txt"},
  };
  for (const auto &[input, txt] : cases) {
    SCOPED_TRACE(input);
    scan.secrets.clear();
    std::string d = openssl_priv(txt);
    scan.add("d", d);
    FILE *f = file_holding(read_fixture(input));
    CaptureStdout();
    CaptureStderr();
    int ok = convert_file(&buffer, f, object_type{}, 0);
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    std::fclose(f);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find(d), std::string::npos) << "d in the output";
    release_buffer();
    for (const std::string &where : scan.found) ADD_FAILURE() << where;
    scan.found.clear();
  }
}

// Named files read through a stream buffer of keyvex's own: it comes from
// the buffer's allocator, is handed back zeroed once the file is closed,
// and no block holds the key's text, its DER or its integers, with one key
// and with two files in a row through the same buffer.
TEST_F(Wiping, NamedFilesLeaveNoKeyText) {
  const std::vector<std::vector<std::pair<const char *, const char *>>> runs = {
      {{"rsa1024.pem", "rsa1024.sexp"}},
      {{"rsa512.pem", "rsa512.sexp"}, {"dsa1024.pem", "dsa1024.sexp"}},
  };
  for (const auto &files : runs) {
    SCOPED_TRACE(files.front().first);
    scan.secrets.clear();
    std::string expected;
    for (const auto &[pem, sexp] : files) {
      add_secrets(sexp);
      std::string text = pem_body(read_fixture(pem));
      ASSERT_GE(text.size(), window);
      scan.secrets.push_back({std::string(pem) + " (text)", text});
      expected += read_fixture(sexp);
    }
    scan.track_size = NAMED_INPUT_BUFFER_SIZE;
    scan.tracked = scan.tracked_zeroed = 0;
    CaptureStdout();
    CaptureStderr();
    int ok = 1;
    for (const auto &[pem, sexp] : files)
      ok &= convert_named_file(&buffer, (std::string(ORVIK_FIXTURE_DIR) + "/keys/" + pem).c_str(),
                               object_type{}, 0);
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, expected);
    EXPECT_EQ(scan.tracked, files.size()) << "stream buffers taken from the allocator";
    EXPECT_EQ(scan.tracked_zeroed, files.size()) << "stream buffers handed back zeroed";
    release_buffer();
    for (const std::string &where : scan.found) ADD_FAILURE() << where;
    scan.found.clear();
  }
}

// The S-expression writer grows the buffer on its own when the DER lies
// outside it: every block it moves from already holds private values.
TEST_F(Wiping, WriterGrowingTheBufferLeavesNoSecret) {
  struct Case {
    const char *der, *sexp;
    int (*convert)(orvik_buffer *, uint32_t, const uint8_t *);
  } cases[] = {
      {"rsa512.der", "rsa512.sexp", convert_rsa_private_key},
      {"dsa1024.der", "dsa1024.sexp", convert_dsa_private_key},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.der);
    scan.secrets.clear();
    add_secrets(c.sexp);
    std::string der = read_fixture(c.der);
    ASSERT_GT(c.convert(&buffer, static_cast<uint32_t>(der.size()),
                        reinterpret_cast<const uint8_t *>(der.data())),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.contents), buffer.size),
              read_fixture(c.sexp));
    release_buffer();
    for (const std::string &where : scan.found) ADD_FAILURE() << where;
    scan.found.clear();
  }
}

std::string hex_bytes(const char *hex) {
  std::string b;
  for (; hex[0] && hex[1]; hex += 2) b += static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16));
  return b;
}

// The elliptic-curve and Edwards keys through tarsel's checks and writer:
// d, an Edwards private key and the scalar its hash gives leave no copy in
// the memory given back, the ladder's limbs included, and the private
// record holds no byte of its key once cleared.
TEST_F(Wiping, EcKeysLeaveNoSecret) {
  struct Case {
    ec_curve_id id;
    const char *key;
  } cases[] = {
      {EC_NIST_P256, "eb9658162fe1fd39879f3406abf73e24ba4d78e7e3f80125454e2fb6bdee0db5"},
      {EC_NIST_P521,
       "01e0a6e2315cfd17b0b894c0a8d8c8b4e45be7e4669b560d41a5f163bfb4b1035e5b056b3383b9ff0787ba1a"
       "5bda6a37d0d59c78d524031d7b41573686ac6726e25d"},
      {EC_ED25519, "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"},
      {EC_ED448,
       "6c82a562cb808d10d632be89c8513ebf6c929f34ddfa8c9f63c9960ef6e348a3528c8a3fcc2f044e39a3fc"
       "5b94492f8f032e7549a20098f95b"},
  };
  for (const Case &c : cases) {
    const ec_curve *curve = orvik_ec_curve(c.id);
    SCOPED_TRACE(curve->name);
    std::string key = hex_bytes(c.key);
    const uint8_t *data = reinterpret_cast<const uint8_t *>(key.data());
    scan.secrets.clear();
    scan.add("private key", key);
    if (curve->form == EC_EDWARDS) {
      mpz_t s;
      mpz_init(s);
      orvik_eddsa_scalar(curve, data, s);
      std::string scalar(curve->eddsa_bytes, '\0');
      size_t count;
      mpz_export(scalar.data(), &count, 1, 1, 0, 0, s);
      scalar.resize(count);
      mpz_clear(s);
      scan.add("secret scalar", scalar);
    }
    ec_public_key pub;
    ec_private_key priv;
    orvik_ec_public_key_init(&pub);
    orvik_ec_private_key_init(&priv);
    ASSERT_EQ(orvik_ec_keypair_from_private(&pub, &priv, curve, static_cast<uint32_t>(key.size()),
                                            data),
              EC_KEY_VALID);
    ASSERT_EQ(orvik_ecc_keypair_to_sexp(&buffer, nullptr, &pub, &priv), 1);
    orvik_ec_public_key_clear(&pub);
    orvik_ec_private_key_clear(&priv);
    EXPECT_TRUE(scan.look(&priv, sizeof priv).empty());
    release_buffer();
    for (const std::string &where : scan.found) ADD_FAILURE() << where;
    scan.found.clear();
  }
}

}  // namespace
