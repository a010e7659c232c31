// SPDX-License-Identifier: MIT
// The receiving side: every elliptic-curve and Edwards key that keyvex
// converts is handed to libgcrypt, which reads this S-expression form. The
// private key passes its key check; a signature made with it verifies with
// the converted public key, and fails once a byte of that key's Q is
// changed; for a Weierstrass curve the key check also refuses the private
// key with that Q. A build without libgcrypt skips the test and says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_tool.hpp"

#ifdef ORVIK_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace {

#ifdef ORVIK_HAVE_GCRYPT

std::string convert(const std::vector<std::string> &args) {
  tool_call call;
  call.program = "keyvex";
  call.args = args;
  tool_result r = run_tool(call);
  EXPECT_EQ(r.status, 0) << args.back() << ": " << r.err;
  return r.out;
}

struct sexp_guard {
  gcry_sexp_t s = nullptr;
  ~sexp_guard() { gcry_sexp_release(s); }
};

// libgcrypt's reading of a canonical expression.
bool scan(sexp_guard *g, const std::string &text) {
  return gcry_sexp_sscan(&g->s, nullptr, text.data(), text.size()) == 0;
}

// The expression with one byte in the middle of Q's value changed (past
// the prefix byte of a Weierstrass point).
std::string with_q_changed(std::string sexp) {
  size_t at = sexp.find("(1:q");
  EXPECT_NE(at, std::string::npos);
  size_t colon = sexp.find(':', at + 4);
  size_t length = std::stoul(sexp.substr(at + 4, colon - at - 4));
  sexp[colon + 1 + length / 2] ^= 0x01;
  return sexp;
}

// Ed448 signs with SHAKE256, the other Edwards curve with SHA-512, and an
// ECDSA key signs a raw 32-byte value.
bool signature_verifies(const std::string &priv, const std::string &pub, bool edwards) {
  bool ed448 = priv.find("(5:curve5:Ed448)") != std::string::npos;
  sexp_guard skey, pkey, data, sig;
  if (!scan(&skey, priv) || !scan(&pkey, pub)) return false;
  const std::string message = "the receiving side reads what keyvex writes";
  gcry_error_t err = edwards ? gcry_sexp_build(&data.s, nullptr,
                                               ed448 ? "(data (flags eddsa) (hash-algo shake256) (value %b))"
                                                     : "(data (flags eddsa) (hash-algo sha512) (value %b))",
                                               static_cast<int>(message.size()), message.data())
                             : gcry_sexp_build(&data.s, nullptr, "(data (flags raw) (value %b))",
                                               32, message.data());
  if (err || gcry_pk_sign(&sig.s, data.s, skey.s)) return false;
  return gcry_pk_verify(sig.s, data.s, pkey.s) == 0;
}

class Gcrypt : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(gcry_check_version(nullptr), nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
};

TEST_F(Gcrypt, ReadsSignsAndVerifiesEveryConvertedKey) {
  struct Case {
    std::vector<std::string> priv, pub;  // keyvex's arguments
    bool edwards;
  };
  std::vector<Case> cases;
  auto key = [](const std::string &name) { return fixture_path("keys/" + name); };
  for (const char *curve : {"p256", "p384", "p521", "secp256k1", "bp256", "bp384", "bp512"}) {
    std::string base = std::string("ec-") + curve;
    cases.push_back({{key(base + "-1.p8.pem")}, {key(base + "-1.spki.pem")}, false});
    cases.push_back({{key(base + "-2.sec1.pem")}, {key(base + "-2.spki-compressed.pem")}, false});
  }
  for (const char *size : {"256", "384", "521"})
    cases.push_back({{key(std::string("ssh-ecdsa-") + size + ".key")},
                     {"--openssh-public-key", key(std::string("ssh-ecdsa-") + size + ".key.pub")},
                     false});
  cases.push_back({{key("ed25519-1.p8.pem")}, {key("ed25519-1.spki.pem")}, true});
  cases.push_back({{key("ed25519-1-v2.p8.pem")}, {key("ed25519-1.spki.pem")}, true});
  cases.push_back({{key("ed448-1.p8.pem")}, {key("ed448-1.spki.pem")}, true});
  cases.push_back({{key("ssh-ed25519.key")}, {"--openssh-public-key", key("ssh-ed25519.key.pub")},
                   true});
  for (const Case &c : cases) {
    const std::string &what = c.priv.back();
    std::string priv = convert(c.priv), pub = convert(c.pub);
    sexp_guard skey;
    ASSERT_TRUE(scan(&skey, priv)) << what;
    EXPECT_EQ(gcry_pk_testkey(skey.s), 0u) << what;
    EXPECT_TRUE(signature_verifies(priv, pub, c.edwards)) << what;
    EXPECT_FALSE(signature_verifies(priv, with_q_changed(pub), c.edwards)) << what;
    // libgcrypt compares a Weierstrass key's Q with d, not an Edwards
    // key's: for those the signature above is the check.
    if (!c.edwards) {
      sexp_guard changed;
      ASSERT_TRUE(scan(&changed, with_q_changed(priv))) << what;
      EXPECT_NE(gcry_pk_testkey(changed.s), 0u) << what;
    }
  }
}

#else

TEST(Gcrypt, ReadsSignsAndVerifiesEveryConvertedKey) {
  GTEST_SKIP() << "libgcrypt not found: install it (Debian: apt-get install libgcrypt20-dev) "
                  "to test the converted keys on the receiving side.";
}

#endif

}  // namespace
