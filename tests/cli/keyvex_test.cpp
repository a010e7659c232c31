// SPDX-License-Identifier: MIT
// keyvex as a program: PEM and raw inputs, every failure with its message
// and status, and the command line. Expected outputs are the fixture .sexp
// files, checked against openssl's numbers (see tests/fixtures/README).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../pem_text.hpp"
#include "run_tool.hpp"

namespace {

std::string key(const std::string &name) { return fixture_path("keys/" + name); }
std::string key_bytes(const std::string &name) {
  std::string s = read_file_bytes(key(name));
  EXPECT_FALSE(s.empty()) << name;
  return s;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
  return s;
}

tool_result keyvex(const std::vector<std::string> &args, const std::string &input = "") {
  tool_call call;
  call.program = "keyvex";
  call.args = args;
  call.input = input;
  return run_tool(call);
}

void expect_result(const tool_result &r, const std::string &out, const std::string &err,
                   int status, const std::string &what) {
  EXPECT_EQ(r.out, out) << what;
  EXPECT_EQ(r.err, err) << what;
  EXPECT_EQ(r.status, status) << what;
}

// The integers of `openssl pkey -text -noout`'s listing (a fixture's
// NAME.txt), by field name, as the big-endian bytes it prints:
// "name:" followed by lines of hexadecimal pairs, or "name: 65537
// (0x10001)".
std::map<std::string, std::string> openssl_values(const std::string &listing) {
  std::map<std::string, std::string> values;
  std::map<std::string, std::string> hex;
  std::string name;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t end = listing.find('\n', pos);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] == ' ') {
      for (char c : line)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex[name] += c;
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    name = line.substr(0, colon);
    size_t x = line.find("(0x", colon);
    if (x != std::string::npos) {
      hex[name] = line.substr(x + 3, line.find(')', x) - x - 3);
      name.clear();
    }
  }
  for (auto &[field, digits] : hex) {
    if (digits.size() % 2) digits = "0" + digits;
    std::string v;
    for (size_t k = 0; k < digits.size(); k += 2)
      v += static_cast<char>(std::stoi(digits.substr(k, 2), nullptr, 16));
    values[field] = v;
  }
  return values;
}

// A canonical string, and a number as the writers write it: the shortest
// two's complement, a zero byte in front of a top bit that is set.
std::string canonical(const std::string &s) { return std::to_string(s.size()) + ":" + s; }
std::string number(std::string magnitude) {
  size_t first = magnitude.find_first_not_of('\0');
  magnitude = first == std::string::npos ? std::string() : magnitude.substr(first);
  if (magnitude.empty()) return canonical(std::string(1, '\0'));
  if (static_cast<unsigned char>(magnitude[0]) & 0x80) return canonical('\0' + magnitude);
  return canonical(magnitude);
}

// The S-expression of the key whose openssl listing is NAME.txt: RSA or
// DSA, private or public; each (label, field) in order.
std::string expected_sexp(const std::string &txt, bool is_private) {
  std::map<std::string, std::string> v = openssl_values(key_bytes(txt));
  bool rsa = v.count("modulus") != 0;
  std::vector<std::pair<const char *, const char *>> fields =
      rsa ? std::vector<std::pair<const char *, const char *>>{{"n", "modulus"},
                                                               {"e", "publicExponent"},
                                                               {"d", "privateExponent"},
                                                               {"p", "prime1"},
                                                               {"q", "prime2"},
                                                               {"a", "exponent1"},
                                                               {"b", "exponent2"},
                                                               {"c", "coefficient"}}
          : std::vector<std::pair<const char *, const char *>>{
                {"p", "P"}, {"q", "Q"}, {"g", "G"}, {"y", "pub"}, {"x", "priv"}};
  size_t count = is_private ? fields.size() : rsa ? 2 : 4;
  std::string out = "(" + canonical(is_private ? "private-key" : "public-key") + "(" +
                    canonical(rsa ? "rsa-pkcs1-sha1" : "dsa");
  for (size_t k = 0; k < count; k++) {
    EXPECT_TRUE(v.count(fields[k].second)) << txt << " " << fields[k].second;
    out += "(" + canonical(fields[k].first) + number(v[fields[k].second]) + ")";
  }
  return out + "))";
}

// The S-expression of the elliptic-curve or Edwards key whose openssl
// listing is `txt`, on the curve NAME: Q as listed (uncompressed, or the
// Edwards encoding), D a number for a Weierstrass curve and the private
// key's bytes as they are for an Edwards curve.
std::string expected_ecc_sexp(const std::string &txt, const std::string &curve, bool is_private) {
  std::map<std::string, std::string> v = openssl_values(key_bytes(txt));
  bool edwards = curve == "Ed25519" || curve == "Ed448";
  EXPECT_TRUE(v.count("pub")) << txt;
  std::string out = "(" + canonical(is_private ? "private-key" : "public-key") + "(" +
                    canonical("ecc") + "(" + canonical("curve") + canonical(curve) + ")";
  if (edwards) out += "(" + canonical("flags") + canonical("eddsa") + ")";
  out += "(" + canonical("q") + canonical(v["pub"]) + ")";
  if (is_private) {
    EXPECT_TRUE(v.count("priv")) << txt;
    out += "(" + canonical("d") + (edwards ? canonical(v["priv"]) : number(v["priv"])) + ")";
  }
  return out + "))";
}

// The base64 text of bytes, without line breaks.
std::string base64(const std::string &bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t k = 0; k < bytes.size(); k += 3) {
    uint32_t w = static_cast<uint8_t>(bytes[k]) << 16;
    if (k + 1 < bytes.size()) w |= static_cast<uint8_t>(bytes[k + 1]) << 8;
    if (k + 2 < bytes.size()) w |= static_cast<uint8_t>(bytes[k + 2]);
    out += digits[w >> 18];
    out += digits[(w >> 12) & 63];
    out += k + 1 < bytes.size() ? digits[(w >> 6) & 63] : '=';
    out += k + 2 < bytes.size() ? digits[w & 63] : '=';
  }
  return out;
}

// The bytes of base64 text (white space skipped).
std::string unbase64(const std::string &text) {
  std::string out;
  uint32_t w = 0;
  int bits = 0;
  for (char c : text) {
    const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char *at = c ? std::strchr(digits, c) : nullptr;
    if (!at) continue;
    w = w << 6 | static_cast<uint32_t>(at - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(w >> bits);
    }
  }
  return out;
}

// A PEM text on standard input, with the output and messages it gives.
struct pem_case {
  const char *what;
  std::string input;
  std::string out;
  std::string err;
};

TEST(KeyvexPem, ConvertsEachKind) {
  struct Case {
    const char *pem;
    const char *sexp;
  } cases[] = {
      {"rsa512.pem", "rsa512.sexp"},           {"rsa1024.pem", "rsa1024.sexp"},
      {"rsa512-pub.pem", "rsa512-pub.sexp"},   {"rsa512-spki.pem", "rsa512-spki.sexp"},
      {"dsa1024.pem", "dsa1024.sexp"},         {"dsa1024-spki.pem", "dsa1024-spki.sexp"},
  };
  for (const Case &c : cases) {
    std::string want = key_bytes(c.sexp);
    expect_result(keyvex({key(c.pem)}), want, "", 0, c.pem);
    expect_result(keyvex({}, key_bytes(c.pem)), want, "", 0, std::string(c.pem) + " on stdin");
  }
}

TEST(KeyvexPem, SkipsOtherBlocksAndText) {
  std::string want = key_bytes("rsa512.sexp") + key_bytes("rsa1024.sexp");
  const std::string notice = "Ignoring unsupported object type `CERTIFICATE'.\n";
  expect_result(keyvex({key("multi.pem")}), want, notice, 0, "multi.pem");
  std::string crlf = replace_all(key_bytes("multi.pem"), "\n", "\r\n");
  expect_result(keyvex({}, crlf), want, notice, 0, "CRLF");
  // --base-64 without a type changes nothing.
  expect_result(keyvex({"-b", key("multi.pem")}), want, notice, 0, "-b");
}

TEST(KeyvexPem, MarkersMatchWholeAndExactly) {
  std::string pem = key_bytes("rsa512.pem");
  std::string lower = replace_all(pem, "RSA PRIVATE KEY", "rsa private key");
  expect_result(keyvex({}, lower), "", "Ignoring unsupported object type `rsa private key'.\n", 0,
                "lower case");
  std::string doubled = replace_all(pem, "RSA PRIVATE KEY", "RSA  PRIVATE KEY");
  expect_result(keyvex({}, doubled), "", "Ignoring unsupported object type `RSA  PRIVATE KEY'.\n",
                0, "doubled blank");
}

TEST(KeyvexPem, Failures) {
  std::string pem = key_bytes("rsa512.pem");
  std::string sexp = key_bytes("rsa512.sexp");
  std::string end = "-----END RSA PRIVATE KEY-----\n";
  std::string body_start = "-----BEGIN RSA PRIVATE KEY-----\n";
  const pem_case cases[] = {
      {"END line in lower case", replace_all(pem, end, "-----END rsa private key-----\n"), "",
       "PEM END line doesn't match BEGIN.\n"},
      {"END line for another marker", replace_all(pem, end, "-----END DSA PRIVATE KEY-----\n"),
       "", "PEM END line doesn't match BEGIN.\n"},
      {"missing END line", replace_all(pem, end, ""), "", "PEM block without END line.\n"},
      {"last body line without line feed", replace_all(pem, "\n" + end, ""), "",
       "PEM block without END line.\n"},
      {"END line for another marker without line feed",
       replace_all(pem, end, "-----END DSA PRIVATE KEY-----"), "",
       "PEM END line doesn't match BEGIN.\n"},
      {"header line in the body",
       replace_all(pem, body_start, body_start + "Proc-Type: 4,ENCRYPTED\n"), "",
       "Encrypted keys are not supported; decrypt the key first.\n"},
      {"another header line in the body",
       replace_all(pem, body_start, body_start + "Proc-Type: 4,MIC-ONLY\n"), "",
       "Invalid base64 date.\n"},
      {"the encryption header after the first body line",
       replace_all(pem, body_start, body_start + "Comment: a key\nProc-Type: 4,ENCRYPTED\n"), "",
       "Invalid base64 date.\n"},
      {"body cut short", replace_all(pem, end, "QUJ\n" + end), "", "Invalid base64 date.\n"},
      {"unsupported block that is not base64",
       "-----BEGIN NOTE-----\nnot: base64\n-----END NOTE-----\n" + pem, "",
       "Invalid base64 date.\n"},
      {"invalid key data",
       "-----BEGIN RSA PRIVATE KEY-----\nMAMCAQA=\n-----END RSA PRIVATE KEY-----\n", "",
       "Invalid PKCS#1 private key.\n"},
      {"unsupported algorithm stops the input", key_bytes("x25519.spki.pem") + pem, "",
       "SubjectPublicKeyInfo: Unsupported algorithm.\n"},
      {"X25519 private key stops the input", key_bytes("x25519.p8.pem") + pem, "",
       "PKCS#8 private key: Unsupported algorithm.\n"},
      {"keys before a failure stay written", pem + replace_all(pem, end, ""), sexp,
       "PEM block without END line.\n"},
  };
  for (const pem_case &c : cases) expect_result(keyvex({}, c.input), c.out, c.err, 1, c.what);
}

// Keys whose values are each in range but disagree with one another (made
// from the fixtures by make-inconsistent.py), in a PEM file and as raw
// base64.
TEST(KeyvexKeys, RefusesInconsistentKeys) {
  struct Case {
    const char *pem;
    const char *option;
    const char *err;
  } cases[] = {
      {"rsa512-bad-d.pem", "--private-rsa-key", "Invalid PKCS#1 private key.\n"},
      {"dsa1024-bad-y.pem", "--private-dsa-key", "Invalid OpenSSL private key.\n"},
      {"dsa1024-bad-q.pem", "--private-dsa-key", "Invalid OpenSSL private key.\n"},
  };
  for (const Case &c : cases) {
    expect_result(keyvex({key(c.pem)}), "", c.err, 1, c.pem);
    expect_result(keyvex({c.option, "-b"}, pem_body(key_bytes(c.pem))), "", c.err, 1,
                  std::string(c.pem) + " " + c.option);
  }
}

// Each key in the PKCS #8 form gives exactly the bytes of its traditional
// form, in a PEM file, as raw DER and as raw base64. The first three are
// the keys of the .sexp fixtures; the others were made by openssl for this
// test alone.
TEST(KeyvexPkcs8, ConvertsAsTraditionalForm) {
  struct Case {
    const char *name;
    const char *sexp;  // the expected output, or null: the traditional form's
  } cases[] = {
      {"rsa512", "rsa512.sexp"}, {"rsa1024", "rsa1024.sexp"}, {"dsa1024", "dsa1024.sexp"},
      {"rsa1024-e3", nullptr},   {"rsa1537-e3", nullptr},     {"rsa2048", nullptr},
      {"rsa3072", nullptr},      {"rsa4096", nullptr},        {"dsa2048", nullptr},
      {"dsa3072", nullptr},
  };
  for (const Case &c : cases) {
    std::string name = c.name;
    tool_result traditional = keyvex({key(name + ".pem")});
    expect_result(traditional, traditional.out, "", 0, name + ".pem");
    ASSERT_NE(traditional.out, "") << name;
    if (c.sexp) {
      EXPECT_EQ(traditional.out, key_bytes(c.sexp)) << name;
    }
    const std::string &want = traditional.out;
    std::string pem = key_bytes(name + ".p8.pem");
    expect_result(keyvex({key(name + ".p8.pem")}), want, "", 0, name + ".p8.pem");
    expect_result(keyvex({"--private-key", key(name + ".p8.der")}), want, "", 0,
                  name + ".p8.der");
    expect_result(keyvex({"--private-key", "-b"}, pem_body(pem)), want, "", 0,
                  name + ".p8.pem's body with -b");
  }
}

// PrivateKeyInfo structures changed by hand (make-pkcs8-mutants.py) and of
// other algorithms (openssl), in a PEM file and as raw base64.
TEST(KeyvexPkcs8, ChangedAndOtherStructures) {
  const std::string invalid = "Invalid PKCS#8 private key.\n";
  const std::string unsupported = "PKCS#8 private key: Unsupported algorithm.\n";
  struct Case {
    const char *pem;
    const char *sexp;  // the output when converted
    std::string err;
    std::string out = "";  // the output when converted, without a .sexp file
  } cases[] = {
      {"p8-version-2.pem", nullptr, invalid},
      {"p8-unknown-oid.pem", nullptr, unsupported},
      {"p8-rsa-params.pem", nullptr, invalid},
      {"p8-cut-key.pem", nullptr, invalid},
      {"p8-truncated.pem", nullptr, invalid},
      {"p8-trailing.pem", nullptr, invalid},
      {"p8-v0-public-key.pem", nullptr, invalid},
      {"p8-v1-wrong-public-key.pem", nullptr, invalid},
      {"p8-dsa-x-q.pem", nullptr, invalid},
      {"p8-dsa-x-0.pem", nullptr, invalid},
      {"p8-dsa-no-params.pem", nullptr, invalid},
      {"ec.p8.pem", nullptr, "", expected_ecc_sexp("ec.txt", "NIST P-256", true)},
      {"ed25519.p8.pem", nullptr, "", expected_ecc_sexp("ed25519.txt", "Ed25519", true)},
      {"rsa-pss.p8.pem", nullptr, unsupported},
      {"x25519.p8.pem", nullptr, unsupported},
      {"p8-rsa-no-params.pem", "rsa512.sexp", ""},
      {"p8-attributes.pem", "rsa512.sexp", ""},
      {"p8-v1-public-key.pem", "rsa512.sexp", ""},
      {"p8-dsa-v1-public-key.pem", "dsa1024.sexp", ""},
  };
  for (const Case &c : cases) {
    std::string out = c.sexp ? key_bytes(c.sexp) : c.out;
    int status = out.empty() ? 1 : 0;
    expect_result(keyvex({key(c.pem)}), out, c.err, status, c.pem);
    expect_result(keyvex({"--private-key", "-b"}, pem_body(key_bytes(c.pem))), out, c.err,
                  status, std::string(c.pem) + " --private-key -b");
  }
  // An unsupported algorithm ends the input like an invalid key.
  expect_result(keyvex({}, key_bytes("x25519.p8.pem") + key_bytes("rsa512.pem")), "", unsupported,
                1, "X25519 key, then an RSA key");
}

// Keys of the three converted kinds in one input, with a certificate among
// them.
TEST(KeyvexPkcs8, MixedPemInput) {
  std::string input = "PKCS #1:\n" + key_bytes("rsa512.pem") + key_bytes("cert.pem") +
                      "PKCS #8:\n" + key_bytes("rsa1024.p8.pem") + key_bytes("dsa1024.p8.pem");
  expect_result(keyvex({}, input),
                key_bytes("rsa512.sexp") + key_bytes("rsa1024.sexp") + key_bytes("dsa1024.sexp"),
                "Ignoring unsupported object type `CERTIFICATE'.\n", 0, "mixed");
}

// Encrypted keys as openssl writes them: PKCS #8 ("ENCRYPTED PRIVATE KEY")
// and the legacy PEM encryption of the traditional forms. Each ends the run
// with status 1, keys before it written, keys after it not.
TEST(KeyvexPem, EncryptedKeys) {
  const std::string encrypted = "Encrypted keys are not supported; decrypt the key first.\n";
  std::string pem = key_bytes("rsa512.pem");
  std::string sexp = key_bytes("rsa512.sexp");
  for (const char *name :
       {"rsa512-enc.p8.pem", "rsa512-enc.pem", "dsa1024-enc.pem", "ec-p256-1-enc.sec1.pem"}) {
    std::string enc = key_bytes(name);
    expect_result(keyvex({key(name)}), "", encrypted, 1, name);
    expect_result(keyvex({}, pem + enc + pem), sexp, encrypted, 1, std::string(name) + " between keys");
    expect_result(keyvex({}, replace_all(enc, "\n", "\r\n")), "", encrypted, 1,
                  std::string(name) + " with CRLF");
  }
  // The header in a block of every converted kind; a block of another kind
  // keeps its own outcome: its body must be base64, headers or none.
  std::string legacy = key_bytes("rsa512-enc.pem");
  for (const char *marker :
       {"RSA PUBLIC KEY", "DSA PRIVATE KEY", "PUBLIC KEY", "PRIVATE KEY", "OPENSSH PRIVATE KEY"})
    expect_result(keyvex({}, replace_all(legacy, "RSA PRIVATE KEY", marker)), "", encrypted, 1,
                  marker);
  expect_result(keyvex({}, replace_all(legacy, "RSA PRIVATE KEY", "EC PRIVATE KEY")), "",
                encrypted, 1, "EC PRIVATE KEY");
  expect_result(keyvex({}, replace_all(legacy, "RSA PRIVATE KEY", "EC PARAMETERS")), "",
                "Invalid base64 date.\n", 1, "EC PARAMETERS");
}

// The input's last line may be the END line without its line feed, as a
// key pasted or written with printf often ends.
TEST(KeyvexPem, EndLineWithoutLineFeed) {
  std::string pem = key_bytes("rsa512.pem");
  std::string sexp = key_bytes("rsa512.sexp");
  std::string cut = pem.substr(0, pem.size() - 1);
  std::string crlf = replace_all(pem, "\n", "\r\n");
  const pem_case cases[] = {
      {"one key", cut, sexp, ""},
      {"CRLF line ends, the last line feed missing", crlf.substr(0, crlf.size() - 1), sexp, ""},
      {"blanks after the hyphens", cut + " \t", sexp, ""},
      {"after another key", pem + cut, sexp + sexp, ""},
      {"after a block of another type", key_bytes("cert.pem") + cut, sexp,
       "Ignoring unsupported object type `CERTIFICATE'.\n"},
  };
  for (const pem_case &c : cases) expect_result(keyvex({}, c.input), c.out, c.err, 0, c.what);
}

TEST(KeyvexPem, InputWithoutBlocks) {
  expect_result(keyvex({}, ""), "", "", 0, "empty");
  expect_result(keyvex({}, "just text\n-----BEGIN X-----"), "", "", 0, "text");
  // DER without a type option holds no BEGIN line.
  expect_result(keyvex({key("rsa512.der")}), "", "", 0, "DER");
}

TEST(KeyvexRaw, ConvertsEachType) {
  struct Case {
    const char *option;
    const char *der;
    const char *pem;  // the same object in PEM, whose body is its base64
    const char *sexp;
  } cases[] = {
      {"--private-rsa-key", "rsa512.der", "rsa512.pem", "rsa512.sexp"},
      {"--public-rsa-key", "rsa512-pub.der", "rsa512-pub.pem", "rsa512-pub.sexp"},
      {"--private-dsa-key", "dsa1024.der", "dsa1024.pem", "dsa1024.sexp"},
      {"--public-key-info", "rsa512-spki.der", "rsa512-spki.pem", "rsa512-spki.sexp"},
      {"--public-key-info", "dsa1024-spki.der", "dsa1024-spki.pem", "dsa1024-spki.sexp"},
      {"--private-key", "rsa512.p8.der", "rsa512.p8.pem", "rsa512.sexp"},
      {"--private-key", "dsa1024.p8.der", "dsa1024.p8.pem", "dsa1024.sexp"},
  };
  for (const Case &c : cases) {
    std::string want = key_bytes(c.sexp);
    std::string what = std::string(c.option) + " " + c.der;
    expect_result(keyvex({c.option, key(c.der)}), want, "", 0, what);
    expect_result(keyvex({c.option}, key_bytes(c.der)), want, "", 0, what + " on stdin");
    expect_result(keyvex({c.option, "-b"}, pem_body(key_bytes(c.pem))), want, "", 0,
                  what + " -b");
  }
  expect_result(keyvex({"--private-rsa-key", "--base-64", key("rsa512.b64")}),
                key_bytes("rsa512.sexp"), "", 0, "rsa512.b64");
  // The last type option counts.
  expect_result(keyvex({"--public-rsa-key", "--private-rsa-key", key("rsa512.der")}),
                key_bytes("rsa512.sexp"), "", 0, "two type options");
  // Each file from an empty buffer.
  expect_result(keyvex({"--public-key-info", key("rsa512-spki.der"), key("dsa1024-spki.der")}),
                key_bytes("rsa512-spki.sexp") + key_bytes("dsa1024-spki.sexp"), "", 0,
                "two files");
}

TEST(KeyvexRaw, Failures) {
  std::string spki = key_bytes("rsa512-spki.der");
  // SEQUENCE { SEQUENCE { id-dsa }, BIT STRING { INTEGER 5 } }: no parameters.
  std::string dsa_no_params("\x30\x11\x30\x09\x06\x07\x2a\x86\x48\xce\x38\x04\x01"
                            "\x03\x04\x00\x02\x01\x05",
                            19);
  // SEQUENCE { SEQUENCE { OID 1.2.3 }, BIT STRING ff ff }: the key is no DER.
  std::string unknown_algorithm("\x30\x0b\x30\x04\x06\x02\x2a\x03\x03\x03\x00\xff\xff", 13);
  // The same with a NULL after the bit string.
  std::string unknown_algorithm_trailing("\x30\x0d\x30\x04\x06\x02\x2a\x03\x03\x03\x00\xff\xff"
                                         "\x05\x00",
                                         15);
  std::string rsa_unused_bits = spki;
  rsa_unused_bits[19] = 1;  // the unused-bits octet of the key's BIT STRING
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      {"PEM file as RSA DER", {"--private-rsa-key", key("rsa512.pem")}, "",
       "Invalid PKCS#1 private key.\n"},
      {"private key as public", {"--public-rsa-key", key("rsa512.der")}, "",
       "Invalid PKCS#1 public key.\n"},
      {"RSA key as DSA", {"--private-dsa-key", key("rsa512.der")}, "",
       "Invalid OpenSSL private key.\n"},
      {"empty input", {"--private-dsa-key"}, "", "Invalid OpenSSL private key.\n"},
      {"private key as SubjectPublicKeyInfo", {"--public-key-info", key("rsa512.der")}, "",
       "SubjectPublicKeyInfo: Invalid object.\n"},
      {"bytes after the SubjectPublicKeyInfo", {"--public-key-info"}, spki + std::string(1, '\0'),
       "SubjectPublicKeyInfo: Invalid object.\n"},
      {"X25519 key", {"--public-key-info", "-b"}, pem_body(key_bytes("x25519.spki.pem")),
       "SubjectPublicKeyInfo: Unsupported algorithm.\n"},
      {"unknown algorithm, key bytes not DER", {"--public-key-info"}, unknown_algorithm,
       "SubjectPublicKeyInfo: Unsupported algorithm.\n"},
      {"unknown algorithm, bit string not last", {"--public-key-info"},
       unknown_algorithm_trailing, "SubjectPublicKeyInfo: Invalid object.\n"},
      {"RSA key with bits unused", {"--public-key-info"}, rsa_unused_bits,
       "SubjectPublicKeyInfo: Invalid object.\n"},
      {"RSA without NULL parameters", {"--public-key-info", key("rsa512-spki-nonull.der")}, "",
       "SubjectPublicKeyInfo: Invalid RSA key.\n"},
      {"DSA without parameters", {"--public-key-info"}, dsa_no_params,
       "SubjectPublicKeyInfo: Invalid DSA key.\n"},
      {"bad base64", {"--private-rsa-key", "-b"}, "MIIB*AAA\n", "Invalid base64 date.\n"},
      {"PEM text as base64", {"--private-rsa-key", "-b", key("rsa512.pem")}, "",
       "Invalid base64 date.\n"},
      {"PKCS #1 key as PKCS #8", {"--private-key", key("rsa512.der")}, "",
       "Invalid PKCS#8 private key.\n"},
      {"PKCS #8 key as PKCS #1", {"--private-rsa-key", key("rsa512.p8.der")}, "",
       "Invalid PKCS#1 private key.\n"},
      {"empty PKCS #8 input", {"--private-key"}, "", "Invalid PKCS#8 private key.\n"},
  };
  for (const Case &c : cases) expect_result(keyvex(c.args, c.input), "", c.err, 1, c.what);
}

// SubjectPublicKeyInfo structures made by hand around toy keys, each wrong
// in one place: the outer structure, the algorithm identifier, the bit
// string, an RSA key's parameters, a DSA key's parameters or values.
TEST(KeyvexRaw, SubjectPublicKeyInfoWrongInOnePlace) {
  auto tlv = [](char tag, const std::string &contents) {
    return std::string(1, tag) + static_cast<char>(contents.size()) + contents;
  };
  auto integer = [&](int v) { return tlv(0x02, std::string(1, static_cast<char>(v))); };
  auto seq = [&](const std::string &contents) { return tlv(0x30, contents); };
  auto bits = [&](const std::string &key) { return tlv(0x03, std::string(1, '\0') + key); };
  const std::string id_rsa = tlv(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01");
  const std::string id_dsa = tlv(0x06, "\x2a\x86\x48\xce\x38\x04\x01");
  const std::string null = tlv(0x05, "");
  // n = 3233, e = 17; p = 23, q = 11, g = 4, y = 18.
  const std::string rsa_key = seq(tlv(0x02, "\x0c\xa1") + integer(17));
  const std::string dsa_params = seq(integer(23) + integer(11) + integer(4));
  auto rsa = [&](const std::string &algorithm, const std::string &key) {
    return seq(seq(algorithm) + bits(key));
  };
  auto dsa = [&](const std::string &params, int y) {
    return seq(seq(id_dsa + params) + bits(integer(y)));
  };
  const std::string invalid = "SubjectPublicKeyInfo: Invalid object.\n";
  const std::string unsupported = "SubjectPublicKeyInfo: Unsupported algorithm.\n";
  const std::string invalid_rsa = "SubjectPublicKeyInfo: Invalid RSA key.\n";
  const std::string invalid_dsa = "SubjectPublicKeyInfo: Invalid DSA key.\n";
  const struct {
    const char *what;
    std::string der, err;
  } cases[] = {
      {"an INTEGER", integer(5), invalid},
      {"a SET", tlv(0x31, seq(id_rsa + null) + bits(rsa_key)), invalid},
      {"the algorithm a SET", seq(tlv(0x31, id_rsa + null) + bits(rsa_key)), invalid},
      {"the algorithm a SEQUENCE in a SEQUENCE", rsa(seq(id_rsa + null), rsa_key), invalid},
      {"the algorithm an INTEGER", rsa(integer(1), rsa_key), invalid},
      {"the key in a SEQUENCE", seq(seq(id_rsa + null) + seq(rsa_key)), invalid},
      {"the key in an OCTET STRING", seq(seq(id_rsa + null) + tlv(0x04, rsa_key)), invalid},
      // Identifiers one arc from DSA's and RSA's: dsa-with-sha1 and
      // sha256WithRSAEncryption.
      {"a 7-byte identifier", rsa(tlv(0x06, "\x2a\x86\x48\xce\x38\x04\x03"), rsa_key), unsupported},
      {"a 9-byte identifier",
       rsa(tlv(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b") + null, rsa_key), unsupported},
      {"RSA parameters an INTEGER", rsa(id_rsa + integer(0), rsa_key), invalid_rsa},
      {"RSA parameters a NULL with contents",
       rsa(id_rsa + tlv(0x05, std::string(1, '\0')), rsa_key), invalid_rsa},
      {"RSA parameters a NULL and more", rsa(id_rsa + null + null, rsa_key), invalid_rsa},
      {"RSA exponent even", rsa(id_rsa + null, seq(tlv(0x02, "\x0c\xa1") + integer(16))),
       invalid_rsa},
      {"DSA parameters and more", seq(seq(id_dsa + dsa_params + null) + bits(integer(18))),
       invalid_dsa},
      {"DSA parameters a SEQUENCE in a SEQUENCE", dsa(seq(dsa_params), 18), invalid_dsa},
      {"DSA generator 1", dsa(seq(integer(23) + integer(11) + integer(1)), 18), invalid_dsa},
      {"DSA public value not below p", dsa(dsa_params, 23), invalid_dsa},
  };
  // The toy keys themselves convert.
  EXPECT_EQ(keyvex({"--public-key-info"}, rsa(id_rsa + null, rsa_key)).status, 0);
  EXPECT_EQ(keyvex({"--public-key-info"}, dsa(dsa_params, 18)).status, 0);
  for (const auto &c : cases)
    expect_result(keyvex({"--public-key-info"}, c.der), "", c.err, 1, c.what);
}

// ssh-keygen's RSA and DSA keys give the values openssl lists for their
// OpenSSL forms, and exactly the bytes those forms give: the private key
// from "OPENSSH PRIVATE KEY", the public key from its .pub line and from
// the line of ssh-keygen -y.
TEST(KeyvexOpenssh, ConvertsAsItsOpensslForms) {
  for (std::string name : {"ssh-rsa", "ssh-dsa"}) {
    std::string want = expected_sexp(name + ".txt", true);
    expect_result(keyvex({key(name + ".key")}), want, "", 0, name + ".key");
    expect_result(keyvex({}, key_bytes(name + ".key")), want, "", 0, name + ".key on stdin");
    expect_result(keyvex({key(name + ".pem")}), want, "", 0, name + ".pem");
    expect_result(keyvex({key(name + ".p8.pem")}), want, "", 0, name + ".p8.pem");
    std::string pub = expected_sexp(name + ".txt", false);
    expect_result(keyvex({"--openssh-public-key", key(name + ".key.pub")}), pub, "", 0,
                  name + ".key.pub");
    expect_result(keyvex({"--openssh-public-key", key(name + ".y")}), pub, "", 0, name + ".y");
    // -b has no effect on lines.
    expect_result(keyvex({"--openssh-public-key", "-b"}, key_bytes(name + ".y")), pub, "", 0,
                  name + ".y with -b");
  }
  // Among other blocks, and after a key of another form.
  expect_result(keyvex({}, key_bytes("rsa512.pem") + key_bytes("cert.pem") + key_bytes("ssh-dsa.key")),
                key_bytes("rsa512.sexp") + expected_sexp("ssh-dsa.txt", true),
                "Ignoring unsupported object type `CERTIFICATE'.\n", 0, "mixed");
}

// ssh-keygen's ECDSA and Ed25519 keys: each ECDSA key gives the values
// openssl lists for its OpenSSL forms, and exactly the bytes those forms
// give; the Ed25519 key, which ssh-keygen writes in no OpenSSL form, the
// bytes of the PKCS #8 key built here from its seed, with the public key
// of ssh-keygen -y.
TEST(KeyvexOpenssh, CurveKeysAsTheirOpensslForms) {
  for (std::string size : {"256", "384", "521"}) {
    std::string name = "ssh-ecdsa-" + size;
    std::string want = expected_ecc_sexp(name + ".txt", "NIST P-" + size, true);
    expect_result(keyvex({key(name + ".key")}), want, "", 0, name + ".key");
    expect_result(keyvex({key(name + ".pem")}), want, "", 0, name + ".pem");
    expect_result(keyvex({key(name + ".p8.pem")}), want, "", 0, name + ".p8.pem");
    std::string pub = expected_ecc_sexp(name + ".txt", "NIST P-" + size, false);
    expect_result(keyvex({"--openssh-public-key", key(name + ".key.pub")}), pub, "", 0,
                  name + ".key.pub");
    expect_result(keyvex({"--openssh-public-key", key(name + ".y")}), pub, "", 0, name + ".y");
  }
  // The seed: the first half of the 64-byte private string, whose second
  // half is the public key, the last 32 bytes of the .pub line's blob.
  std::string container = unbase64(pem_body(key_bytes("ssh-ed25519.key")));
  std::string line = key_bytes("ssh-ed25519.y");
  std::string blob = unbase64(line.substr(12, line.find(' ', 12) - 12));
  ASSERT_EQ(blob.size(), 51u);
  std::string q = blob.substr(19);
  size_t at = container.find(std::string("\0\0\0\x40", 4));
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(container.substr(at + 4 + 32, 32), q);
  std::string seed = container.substr(at + 4, 32);
  std::string pkcs8 = std::string("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16) + seed;
  tool_result from_seed = keyvex({"--private-key"}, pkcs8);
  expect_result(from_seed, from_seed.out, "", 0, "PKCS #8 from the seed");
  EXPECT_NE(from_seed.out.find("(1:q32:" + q + ")"), std::string::npos);
  expect_result(keyvex({key("ssh-ed25519.key")}), from_seed.out, "", 0, "ssh-ed25519.key");
  expect_result(keyvex({"--openssh-public-key", key("ssh-ed25519.y")}),
                "(10:public-key(3:ecc(5:curve7:Ed25519)(5:flags5:eddsa)(1:q32:" + q + ")))", "", 0,
                "ssh-ed25519.y");
}

// Containers changed by hand (make-openssh-mutants.py), an encrypted one
// and a security-key kind: each ends the run with its message, keys
// before it written, keys after it not.
TEST(KeyvexOpenssh, RefusedContainers) {
  const std::string invalid = "Invalid OpenSSH private key.\n";
  struct Case {
    const char *file;
    std::string err;
  } cases[] = {
      {"ssh-mut-check-words.key", invalid},
      {"ssh-mut-padding.key", invalid},
      {"ssh-mut-length.key", invalid},
      {"ssh-mut-two-keys.key", invalid},
      {"ssh-mut-public-blob.key", invalid},
      {"ssh-mut-trailing.key", invalid},
      {"ssh-mut-ed25519-halves.key", invalid},
      {"ssh-ed25519-enc.key", "Encrypted keys are not supported; decrypt the key first.\n"},
      {"ssh-sk-ed25519.key", "Security-key (sk-) keys are not supported.\n"},
  };
  std::string pem = key_bytes("rsa512.pem");
  for (const Case &c : cases) {
    expect_result(keyvex({key(c.file)}), "", c.err, 1, c.file);
    expect_result(keyvex({}, pem + key_bytes(c.file) + pem), key_bytes("rsa512.sexp"), c.err, 1,
                  std::string(c.file) + " between keys");
  }
  // The container cut short, and the magic alone.
  std::string body = replace_all(pem_body(key_bytes("ssh-rsa.key")), "\n", "");
  std::string cut = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + body.substr(0, 400) +
                    "\n-----END OPENSSH PRIVATE KEY-----\n";
  expect_result(keyvex({}, cut), "", invalid, 1, "cut");
  expect_result(keyvex({}, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE=\n"
                           "-----END OPENSSH PRIVATE KEY-----\n"),
                "", invalid, 1, "the magic alone");
}

// Public key lines as .pub files and authorized_keys hold them.
TEST(KeyvexOpenssh, PublicKeyLines) {
  std::string rsa = key_bytes("ssh-rsa.key.pub");
  std::string dsa = key_bytes("ssh-dsa.key.pub");
  std::string rsa_sexp = expected_sexp("ssh-rsa.txt", false);
  std::string dsa_sexp = expected_sexp("ssh-dsa.txt", false);
  std::string rsa_type = "ssh-rsa ";
  std::string rsa_base64 = rsa.substr(rsa_type.size(), rsa.find(' ', rsa_type.size()) - rsa_type.size());
  const std::string invalid = "Invalid OpenSSH public key.\n";
  struct Case {
    const char *what;
    std::string input, out, err;
    int status;
  } cases[] = {
      {"two keys", rsa + dsa, rsa_sexp + dsa_sexp, "", 0},
      {"blank lines and comments",
       "# keys\n\n  \t\n" + rsa + "   # indented comment\n\r\n" + dsa, rsa_sexp + dsa_sexp, "", 0},
      {"CRLF line ends", replace_all(rsa + dsa, "\n", "\r\n"), rsa_sexp + dsa_sexp, "", 0},
      {"no comment, no line feed", rsa_type + rsa_base64, rsa_sexp, "", 0},
      {"blanks around the words", "\t " + rsa_type + "\t " + rsa_base64 + " \t a comment  \n",
       rsa_sexp, "", 0},
      {"empty input", "", "", "", 0},
      {"the type of another kind", "ssh-dss " + rsa_base64 + "\n", "", invalid, 1},
      {"no base64", "ssh-rsa\n", "", invalid, 1},
      {"base64 that is not", "ssh-rsa " + rsa_base64.substr(0, rsa_base64.size() - 1) + "\n", "",
       invalid, 1},
      {"a blob cut short", "ssh-rsa " + rsa_base64.substr(0, rsa_base64.size() - 4) + "\n", "",
       invalid, 1},
      {"the blob's base64 with a line break", "ssh-rsa " + rsa_base64.substr(0, 40) + "\n" +
       rsa_base64.substr(40) + "\n", "", invalid, 1},
      {"a key after a bad line", "ssh-rsa AAAA\n" + rsa, "", invalid, 1},
      {"a bad line after a key", rsa + "ssh-rsa AAAA\n" + dsa, rsa_sexp, invalid, 1},
      {"authorized_keys options", "no-pty " + rsa, "",
       "Unsupported OpenSSH key type `no-pty'.\n", 1},
      {"a certificate", "ssh-rsa-cert-v01@openssh.com " + rsa_base64 + "\n", "",
       "Unsupported OpenSSH key type `ssh-rsa-cert-v01@openssh.com'.\n", 1},
      {"a PEM block", key_bytes("rsa512-spki.pem"), "",
       "Unsupported OpenSSH key type `-----BEGIN'.\n", 1},
      {"a security key", key_bytes("ssh-sk-ed25519.key.pub"), "",
       "Security-key (sk-) keys are not supported.\n", 1},
  };
  for (const Case &c : cases) {
    expect_result(keyvex({"--openssh-public-key"}, c.input), c.out, c.err, c.status, c.what);
  }
  // A toy key, the same blob with a byte after it, and with an even e.
  auto line_of = [](const std::string &blob) { return "ssh-rsa " + base64(blob) + "\n"; };
  // string "ssh-rsa", mpint e = 3, mpint n = 35 or 34.
  std::string toy("\0\0\0\7ssh-rsa\0\0\0\1\3\0\0\0\1\x23", 21);
  expect_result(keyvex({"--openssh-public-key"}, line_of(toy)),
                "(10:public-key(14:rsa-pkcs1-sha1(1:n1:#)(1:e1:\3)))", "", 0, "toy key");
  expect_result(keyvex({"--openssh-public-key"}, line_of(toy + std::string(1, '\0'))), "", invalid,
                1, "a byte after the blob");
  expect_result(keyvex({"--openssh-public-key"}, line_of(toy.substr(0, 15) + "\x02" + toy.substr(16))), "",
                "Invalid OpenSSH public key.\n", 1, "e even");
}

// Two keys of each named curve, as openssl writes them, give the values
// openssl lists for them: in PKCS #8, SEC 1 and SubjectPublicKeyInfo form,
// the public key also with its point compressed, in PEM files and raw.
TEST(KeyvexCurves, ConvertsEachCurveInEachForm) {
  const std::pair<const char *, const char *> curves[] = {
      {"p256", "NIST P-256"},           {"p384", "NIST P-384"},
      {"p521", "NIST P-521"},           {"secp256k1", "secp256k1"},
      {"bp256", "brainpoolP256r1"},     {"bp384", "brainpoolP384r1"},
      {"bp512", "brainpoolP512r1"},
  };
  for (const auto &[file, curve] : curves) {
    for (std::string n : {"1", "2"}) {
      std::string base = std::string("ec-") + file + "-" + n;
      std::string priv = expected_ecc_sexp(base + ".txt", curve, true);
      std::string pub = expected_ecc_sexp(base + ".txt", curve, false);
      expect_result(keyvex({key(base + ".p8.pem")}), priv, "", 0, base + ".p8.pem");
      expect_result(keyvex({key(base + ".sec1.pem")}), priv, "", 0, base + ".sec1.pem");
      expect_result(keyvex({key(base + ".spki.pem")}), pub, "", 0, base + ".spki.pem");
      expect_result(keyvex({"--private-key", "-b"}, pem_body(key_bytes(base + ".p8.pem"))), priv,
                    "", 0, base + " --private-key");
      expect_result(keyvex({"--private-ec-key", "-b"}, pem_body(key_bytes(base + ".sec1.pem"))),
                    priv, "", 0, base + " --private-ec-key");
      expect_result(keyvex({"--public-key-info", "-b"}, pem_body(key_bytes(base + ".spki.pem"))),
                    pub, "", 0, base + " --public-key-info");
      if (n == "2")
        expect_result(keyvex({key(base + ".spki-compressed.pem")}), pub, "", 0,
                      base + ".spki-compressed.pem");
    }
  }
  expect_result(keyvex({key("ec-p256-1.sec1-compressed.pem")}),
                expected_ecc_sexp("ec-p256-1.txt", "NIST P-256", true), "", 0,
                "SEC 1 with a compressed point");
  expect_result(keyvex({key("ec-p256-ecparam.pem")}),
                expected_ecc_sexp("ec-p256-ecparam.txt", "NIST P-256", true),
                "Ignoring unsupported object type `EC PARAMETERS'.\n", 0, "ecparam -genkey");
  // The earlier example of an unsupported algorithm, in a PEM file and raw.
  std::string ec_spki = expected_ecc_sexp("ec-spki.txt", "NIST P-256", false);
  expect_result(keyvex({key("ec-spki.pem")}), ec_spki, "", 0, "ec-spki.pem");
  expect_result(keyvex({"--public-key-info", "-b"}, pem_body(key_bytes("ec-spki.pem"))), ec_spki,
                "", 0, "ec-spki.pem --public-key-info -b");
}

// Structures changed by hand around ec-p256-1's key, and Edwards keys,
// each wrong in one place, through the option of its form.
TEST(KeyvexCurves, RefusedStructures) {
  auto tlv = [](int tag, const std::string &contents) {
    std::string head(1, static_cast<char>(tag));
    size_t n = contents.size();
    if (n < 128) {
      head += static_cast<char>(n);
    } else {
      head += static_cast<char>(0x81);
      head += static_cast<char>(n);
    }
    return head + contents;
  };
  auto bytes = [](const char *hex) {
    std::string b;
    for (; hex[0] && hex[1]; hex += 2) b += static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16));
    return b;
  };
  std::map<std::string, std::string> v = openssl_values(key_bytes("ec-p256-1.txt"));
  const std::string d = v["priv"], q = v["pub"];
  const std::string other_q = openssl_values(key_bytes("ec-p256-2.txt"))["pub"];
  ASSERT_EQ(d.size(), 32u);
  ASSERT_EQ(q.size(), 65u);
  const std::string n = bytes("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
  const std::string off_curve = q.substr(0, 64) + static_cast<char>(q[64] ^ 1);
  const std::string id_ec = tlv(0x06, bytes("2a8648ce3d0201"));
  const std::string p256 = tlv(0x06, bytes("2a8648ce3d030107"));
  const std::string p384 = tlv(0x06, bytes("2b81040022"));
  const std::string p224 = tlv(0x06, bytes("2b81040021"));
  // Explicit parameters: SEQUENCE { version 1, ... }, cut to their start.
  const std::string explicit_params = tlv(0x30, tlv(0x02, std::string(1, '\1')));
  const std::string implicit_curve = tlv(0x05, "");
  const std::string v0 = tlv(0x02, std::string(1, '\0')), v1 = tlv(0x02, std::string(1, '\1'));
  auto bits = [&](const std::string &b) { return tlv(0x03, std::string(1, '\0') + b); };
  auto ec_key = [&](const std::string &dd, const std::string &params, const std::string &point,
                    const std::string &version = std::string("\x02\x01\x01", 3)) {
    std::string body = version + tlv(0x04, dd);
    if (!params.empty()) body += tlv(0xa0, params);
    if (!point.empty()) body += tlv(0xa1, bits(point));
    return tlv(0x30, body);
  };
  auto pkcs8 = [&](const std::string &algorithm, const std::string &key) {
    return tlv(0x30, v0 + tlv(0x30, algorithm) + tlv(0x04, key));
  };
  auto spki = [&](const std::string &algorithm, const std::string &key) {
    return tlv(0x30, tlv(0x30, algorithm) + bits(key));
  };
  const std::string id_ed25519 = tlv(0x06, bytes("2b6570"));
  std::string ed_seed(32, '\x5a');
  auto ed_pkcs8 = [&](const std::string &version, const std::string &key, const std::string &rest) {
    return tlv(0x30, version + tlv(0x30, id_ed25519) + tlv(0x04, tlv(0x04, key)) + rest);
  };
  const std::string invalid8 = "Invalid PKCS#8 private key.\n";
  const std::string curve8 = "PKCS#8 private key: Unsupported curve.\n";
  const std::string invalid1 = "Invalid EC private key.\n";
  const std::string curve1 = "EC private key: Unsupported curve.\n";
  const std::string invalid_spki = "SubjectPublicKeyInfo: Invalid EC key.\n";
  const std::string curve_spki = "SubjectPublicKeyInfo: Unsupported curve.\n";
  const std::string pk8 = "--private-key", sec1 = "--private-ec-key", info = "--public-key-info";
  struct Case {
    const char *what;
    std::string option, der, err;
  } cases[] = {
      // PKCS #8.
      {"d = 0", pk8, pkcs8(id_ec + p256, ec_key(std::string(32, '\0'), "", "")), invalid8},
      {"d = n", pk8, pkcs8(id_ec + p256, ec_key(n, "", "")), invalid8},
      {"d of 33 bytes", pk8, pkcs8(id_ec + p256, ec_key('\0' + d, "", "")), invalid8},
      {"an empty d", pk8, pkcs8(id_ec + p256, ec_key("", "", "")), invalid8},
      {"ECPrivateKey version 0", pk8, pkcs8(id_ec + p256, ec_key(d, "", "", v0)), invalid8},
      {"[0] of another curve", pk8, pkcs8(id_ec + p256, ec_key(d, p384, "")), invalid8},
      {"[1] of another key", pk8, pkcs8(id_ec + p256, ec_key(d, p256, other_q)), invalid8},
      {"[1] off the curve", pk8, pkcs8(id_ec + p256, ec_key(d, p256, off_curve)), invalid8},
      {"no curve", pk8, pkcs8(id_ec, ec_key(d, p256, q)), invalid8},
      {"a curve and more", pk8, pkcs8(id_ec + p256 + implicit_curve, ec_key(d, "", "")), invalid8},
      {"explicit parameters", pk8, pkcs8(id_ec + explicit_params, ec_key(d, "", "")), curve8},
      {"implicitCurve", pk8, pkcs8(id_ec + implicit_curve, ec_key(d, "", "")), curve8},
      {"secp224r1", pk8, pkcs8(id_ec + p224, ec_key(d, "", "")), curve8},
      {"a byte after the ECPrivateKey", pk8, pkcs8(id_ec + p256, ec_key(d, "", "") + '\0'), invalid8},
      // SEC 1.
      {"SEC 1 without [0]", sec1, ec_key(d, "", q), invalid1},
      {"SEC 1 of secp224r1", sec1, ec_key(d, p224, ""), curve1},
      {"SEC 1 with explicit parameters", sec1, ec_key(d, explicit_params, ""), curve1},
      {"SEC 1 with [1] of another key", sec1, ec_key(d, p256, other_q), invalid1},
      {"SEC 1 with d = n", sec1, ec_key(n, p256, ""), invalid1},
      {"SEC 1 cut short", sec1, ec_key(d, p256, q).substr(0, 60), invalid1},
      // SubjectPublicKeyInfo.
      {"a point off the curve", info, spki(id_ec + p256, off_curve), invalid_spki},
      {"the point at infinity", info, spki(id_ec + p256, std::string(1, '\0')), invalid_spki},
      {"a hybrid point", info, spki(id_ec + p256, '\x06' + q.substr(1)), invalid_spki},
      {"a compressed x without a square root", info,
       spki(id_ec + p256, '\x02' + std::string(31, '\0') + '\1'), invalid_spki},
      {"a point a byte short", info, spki(id_ec + p256, q.substr(0, 64)), invalid_spki},
      {"unused bits", info, tlv(0x30, tlv(0x30, id_ec + p256) + tlv(0x03, '\1' + q)), invalid_spki},
      {"a public key of secp224r1", info, spki(id_ec + p224, q), curve_spki},
      {"a public key with explicit parameters", info, spki(id_ec + explicit_params, q), curve_spki},
      {"Ed25519 with parameters", info, spki(id_ed25519 + implicit_curve, std::string(32, '\1')),
       invalid_spki},
      {"Ed25519 key of 31 bytes", info, spki(id_ed25519, std::string(31, '\1')), invalid_spki},
      {"Ed25519 key of 33 bytes", info, spki(id_ed25519, std::string(33, '\1')), invalid_spki},
      {"Ed25519 y = p", info, spki(id_ed25519, '\xed' + std::string(30, '\xff') + '\x7f'),
       invalid_spki},
      {"Ed25519 neutral element", info, spki(id_ed25519, '\1' + std::string(31, '\0')),
       invalid_spki},
      // Edwards private keys.
      {"Ed25519 private key of 31 bytes", pk8, ed_pkcs8(v0, std::string(31, '\x5a'), ""), invalid8},
      {"Ed25519 private key of 33 bytes", pk8, ed_pkcs8(v0, std::string(33, '\x5a'), ""), invalid8},
      {"Ed25519 version 2 with another public key", pk8,
       ed_pkcs8(v1, ed_seed, tlv(0x81, std::string(1, '\0') + std::string(32, '\1'))), invalid8},
      {"Ed448 private key of 56 bytes", pk8,
       tlv(0x30, v0 + tlv(0x30, tlv(0x06, bytes("2b6571"))) + tlv(0x04, tlv(0x04, std::string(56, '\1')))),
       invalid8},
      {"Ed448 key of 32 bytes", info, spki(tlv(0x06, bytes("2b6571")), std::string(32, '\1')),
       invalid_spki},
      {"Ed25519 version 1 with a public key", pk8,
       ed_pkcs8(v0, ed_seed, tlv(0x81, std::string(1, '\0') + std::string(32, '\1'))), invalid8},
  };
  // The unchanged structures convert.
  EXPECT_EQ(keyvex({pk8}, pkcs8(id_ec + p256, ec_key(d, p256, q))).status, 0);
  EXPECT_EQ(keyvex({sec1}, ec_key(d, p256, q)).status, 0);
  EXPECT_EQ(keyvex({info}, spki(id_ec + p256, q)).status, 0);
  EXPECT_EQ(keyvex({pk8}, ed_pkcs8(v0, ed_seed, "")).status, 0);
  for (const Case &c : cases) expect_result(keyvex({c.option}, c.der), "", c.err, 1, c.what);
  // An unsupported curve in a PEM input ends the run.
  std::string p224_key = "-----BEGIN EC PRIVATE KEY-----\n" + base64(ec_key(d, p224, "")) +
                         "\n-----END EC PRIVATE KEY-----\n";
  expect_result(keyvex({}, p224_key + key_bytes("rsa512.pem")), "", curve1, 1, "secp224r1 in PEM");
}

// Edwards keys: PKCS #8 version 1 as openssl writes it, version 2 with the
// public key, RFC 8410's example, and the public keys.
TEST(KeyvexCurves, EdwardsKeys) {
  std::string ed25519 = expected_ecc_sexp("ed25519-1.txt", "Ed25519", true);
  std::string rfc8410 = expected_ecc_sexp("rfc8410-ed25519-v1.txt", "Ed25519", true);
  const pem_case cases[] = {
      {"version 1", key_bytes("ed25519-1.p8.pem"), ed25519, ""},
      {"version 2", key_bytes("ed25519-1-v2.p8.pem"), ed25519, ""},
      {"RFC 8410, version 1", key_bytes("rfc8410-ed25519-v1.p8.pem"), rfc8410, ""},
      {"RFC 8410, with its attribute and public key", key_bytes("rfc8410-ed25519.p8.pem"), rfc8410,
       ""},
      {"Ed25519 public key", key_bytes("ed25519-1.spki.pem"),
       expected_ecc_sexp("ed25519-1.txt", "Ed25519", false), ""},
      {"Ed448 public key", key_bytes("ed448-1.spki.pem"),
       expected_ecc_sexp("ed448-1.txt", "Ed448", false), ""},
      {"Ed448, version 1", key_bytes("ed448-1.p8.pem"),
       expected_ecc_sexp("ed448-1.txt", "Ed448", true), ""},
      {"Ed448, version 2", key_bytes("ed448-1-v2.p8.pem"),
       expected_ecc_sexp("ed448-1.txt", "Ed448", true), ""},
  };
  for (const pem_case &c : cases) expect_result(keyvex({}, c.input), c.out, c.err, 0, c.what);
}

TEST(KeyvexFiles, StopsAtMissingFile) {
  std::string missing = key("no-such-file.pem");
  expect_result(keyvex({key("rsa512.pem"), missing, key("rsa1024.pem")}), key_bytes("rsa512.sexp"),
                "Failed to open `" + missing + "': No such file or directory.\n", 1, "missing");
  // A failing file ends the run before the next one is opened.
  expect_result(keyvex({key("x25519.spki.pem"), missing}), "",
                "SubjectPublicKeyInfo: Unsupported algorithm.\n", 1, "failure first");
}

// The usage text names every option and every marker converted, and so
// does the man page.
TEST(KeyvexCommandLine, HelpNamesOptionsAndMarkers) {
  tool_result r = keyvex({"--help"});
  expect_result(r, r.out, "", 0, "--help");
  EXPECT_EQ(r.out.rfind("Usage: keyvex [OPTIONS] [FILE ...]\n", 0), 0u) << r.out;
  std::string page = read_file_bytes(std::string(ORVIK_SOURCE_DIR) + "/doc/keyvex.1");
  ASSERT_FALSE(page.empty());
  // Each option as --help writes it, and as the man page's source does.
  struct Option {
    const char *help;
    const char *roff;
  } options[] = {
      {"--private-rsa-key", ".B \\-\\-private\\-rsa\\-key\n"},
      {"--public-rsa-key", ".B \\-\\-public\\-rsa\\-key\n"},
      {"--private-dsa-key", ".B \\-\\-private\\-dsa\\-key\n"},
      {"--public-key-info", ".B \\-\\-public\\-key\\-info\n"},
      {"--private-key", ".B \\-\\-private\\-key\n"},
      {"--openssh-public-key", ".B \\-\\-openssh\\-public\\-key\n"},
      {"--private-ec-key", ".B \\-\\-private\\-ec\\-key\n"},
      {"-b, --base-64", ".BR \\-b \", \" \\-\\-base\\-64\n"},
      {"--help", ".B \\-\\-help\n"},
      {"-V, --version", ".BR \\-V \", \" \\-\\-version\n"},
  };
  for (const Option &o : options) {
    EXPECT_NE(r.out.find(std::string("  ") + o.help + " "), std::string::npos) << o.help;
    EXPECT_NE(page.find(std::string(".TP\n") + o.roff), std::string::npos) << o.help << " in keyvex(1)";
  }
  for (const char *marker :
       {"RSA PRIVATE KEY", "RSA PUBLIC KEY", "DSA PRIVATE KEY", "PUBLIC KEY", "PRIVATE KEY",
        "OPENSSH PRIVATE KEY", "EC PRIVATE KEY"}) {
    EXPECT_NE(r.out.find(marker), std::string::npos) << marker;
    EXPECT_NE(page.find(std::string(".B ") + marker + "\n"), std::string::npos) << marker;
  }
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

TEST(KeyvexCommandLine, HelpVersionAndBadOptions) {
  std::string missing = key("no-such-file.pem");
  const std::string usage = keyvex({"--help"}).out;
  ASSERT_NE(usage, "");
  expect_result(keyvex({"--help", missing}), usage, "", 0, "--help");
  expect_result(keyvex({"-V"}), "keyvex (orvik " ORVIK_VERSION ")\n", "", 0, "-V");
  expect_result(keyvex({"--vers", missing}), "keyvex (orvik " ORVIK_VERSION ")\n", "", 0, "--vers");
  // Options take effect in order: the file name is converted only later.
  expect_result(keyvex({missing, "--help"}), usage, "", 0, "permuted");
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"-x"}, {"--help=now"}, {"--p"}}) {
    tool_result r = keyvex(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err, "") << args[0];
  }
}

TEST(KeyvexIo, WriteAndReadErrors) {
  tool_call call;
  call.program = "keyvex";
  call.args = {key("rsa512.pem")};
  call.stdout_path = "/dev/full";
  tool_result r = run_tool(call);
  EXPECT_EQ(r.err, "Write failed: No space left on device.\n");
  EXPECT_EQ(r.status, 1);

  // The answers to --help and --version are checked at the final flush as
  // a key is.
  for (const char *option : {"--help", "-V", "--version"}) {
    for (bool closed : {false, true}) {
      tool_call lost;
      lost.program = "keyvex";
      lost.args = {option};
      if (closed)
        lost.close_stdout = true;
      else
        lost.stdout_path = "/dev/full";
      r = run_tool(lost);
      std::string what = std::string(option) + (closed ? " to a closed output" : " to /dev/full");
      EXPECT_EQ(r.err, closed ? "Write failed: Bad file descriptor.\n"
                              : "Write failed: No space left on device.\n")
          << what;
      EXPECT_EQ(r.status, 1) << what;
    }
  }

  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{}, {"--private-rsa-key"}}) {
    tool_call dir;
    dir.program = "keyvex";
    dir.args = args;
    dir.stdin_path = ORVIK_FIXTURE_DIR;
    r = run_tool(dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Read failed: Is a directory\n");
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
