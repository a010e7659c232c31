// SPDX-License-Identifier: MIT
// Faults from outside for all four programs: failing standard input and
// output, input far larger or deeper than usual, keys with huge integers,
// and the memory a long run takes. Each program must report its failure
// with its own message and status 1, convert what is valid correctly, and
// keep its memory bounded by what it must hold at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "run_tool.hpp"

namespace {

// Peak memory is checked only in plain builds (`sanitized`); a memory
// checker that runs the programs is also far too slow for the long inputs.
#define SKIP_IF_WRAPPED() \
  if (tool_wrapped()) GTEST_SKIP() << "too long for a program run under a wrapper"

// Checks a peak memory figure, in KiB, where it is the program's own.
#define EXPECT_PEAK_BELOW(rss_kb, limit_kb)                        \
  do {                                                              \
    if (!sanitized) {                                               \
      EXPECT_LT(rss_kb, limit_kb) << "peak memory in KiB";          \
    }                                                               \
  } while (0)

// A fresh directory for the generated inputs, removed with its files.
class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = testing::TempDir() + "faults_XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~scratch_dir() {
    for (const std::string &f : files_) std::remove(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  bool ok() const { return !path_.empty(); }
  // A new file of the given name, its path remembered for removal.
  std::string file(const std::string &name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

tool_call call_of(const std::string &program, const std::vector<std::string> &args) {
  tool_call call;
  call.program = program;
  call.args = args;
  return call;
}

// ---------------------------------------------------------------------------
// Standard input and output that fail. (The other programs' and the other
// failures' cases live with each program's own tests.)

TEST(Faults, UnreadableInputAndClosedOutput) {
  struct fault {
    const char *name;
    tool_call call;
    std::string err;
  };
  std::vector<fault> faults;
  {
    tool_call c = call_of("trevex", {});
    c.stdin_path = "/";
    faults.push_back({"trevex reading a directory", c, "Read error: Is a directory\n"});
  }
  {
    tool_call c = call_of("trevex", {"--hash"});
    c.stdin_path = "/";
    faults.push_back({"trevex --hash reading a directory", c, "Read error: Is a directory\n"});
  }
  {
    // A key written into the stdio buffer reaches the closed descriptor
    // only at the final flush.
    tool_call c = call_of("keyvex", {fixture_path("keys/rsa512.pem")});
    c.close_stdout = true;
    faults.push_back({"keyvex with standard output closed", c, "Write failed: Bad file descriptor.\n"});
  }
  {
    tool_call c = call_of("orvik-sum", {"-a", "sha256"});
    c.input = "abc";
    c.close_stdout = true;
    faults.push_back({"orvik-sum with standard output closed", c, "Write failed: Bad file descriptor\n"});
  }
  for (const fault &f : faults) {
    SCOPED_TRACE(f.name);
    tool_result r = run_tool(f.call);
    EXPECT_EQ(r.err, f.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
  }
}

// The help and the version lost on a full or closed output are failures
// too, reported with the message of any other output that could not be
// written.
TEST(Faults, HelpAndVersionOnAFullOrClosedOutput) {
  for (const char *option : {"--help", "-V", "--version"}) {
    SCOPED_TRACE(option);
    tool_call full = call_of("trevex", {option});
    full.stdout_path = "/dev/full";
    tool_result r = run_tool(full);
    EXPECT_EQ(r.err, "Final fflush failed: No space left on device.\n");
    EXPECT_EQ(r.status, 1);
    tool_call closed = call_of("trevex", {option});
    closed.close_stdout = true;
    r = run_tool(closed);
    EXPECT_EQ(r.err, "Final fflush failed: Bad file descriptor.\n");
    EXPECT_EQ(r.status, 1);
  }
}

// ---------------------------------------------------------------------------
// A string of 1 GiB: the reader holds it once, and nothing else grows with it.

TEST(Faults, GigabyteStringStreamsInBoundedMemory) {
  SKIP_IF_WRAPPED();
  // Under a sanitizer, whose allocator copies on every growth, the run
  // takes several times as long and proves nothing more.
  if (sanitized) GTEST_SKIP() << "a measurement of memory";
  scratch_dir dir;
  ASSERT_TRUE(dir.ok());
  const uint64_t size = uint64_t{1} << 30;
  const std::string input = dir.file("gigabyte.canonical");
  {
    // Every byte value, the zero byte and the delimiters included.
    std::string block;
    for (int i = 0; i < 4096; i++)
      for (int c = 0; c < 256; c++) block += static_cast<char>(c);
    std::ofstream out(input, std::ios::binary);
    out << size << ':';
    for (uint64_t done = 0; done < size; done += block.size()) out.write(block.data(), block.size());
    ASSERT_TRUE(out.good());
  }
  tool_call call = call_of("trevex", {"-s", "canonical"});
  call.stdin_path = input;
  call.stdout_path = "/dev/null";
  tool_result r = run_tool(call);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const long string_kb = static_cast<long>(size / 1024);
  EXPECT_PEAK_BELOW(r.max_rss_kb, 2 * string_kb);
}

// ---------------------------------------------------------------------------
// Long runs: memory stays that of one item, however many items pass.

TEST(Faults, LongStreamsInSmallMemory) {
  SKIP_IF_WRAPPED();
  scratch_dir dir;
  ASSERT_TRUE(dir.ok());

  // About 40 MB of small expressions in the advanced syntax, each with a
  // comment, a display hint, a quoted and a base64 string and nested lists.
  const std::string sexp_path = dir.file("stream.sexp");
  const std::string item = "(item ; note\n [text/plain]\"two words\" |AAECAwQF| (a (b (c #616263#))))\n";
  const size_t items = 40000000 / item.size();
  {
    std::string chunk;
    for (int i = 0; i < 1000; i++) chunk += item;
    std::ofstream out(sexp_path, std::ios::binary);
    for (size_t i = 0; i < items / 1000; i++) out << chunk;
    ASSERT_TRUE(out.good());
  }
  for (const char *syntax : {"advanced", "transport", "canonical"}) {
    SCOPED_TRACE(syntax);
    tool_call call = call_of("trevex", {"-s", syntax});
    call.stdin_path = sexp_path;
    call.stdout_path = "/dev/null";
    tool_result r = run_tool(call);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_PEAK_BELOW(r.max_rss_kb, 16 * 1024);
  }

  // About 10 MB of PEM text: the same key over and over, with a line of
  // text between the blocks.
  const std::string pem_path = dir.file("keys.pem");
  const std::string pem = read_file_bytes(fixture_path("keys/rsa1024.pem"));
  const std::string sexp = read_file_bytes(fixture_path("keys/rsa1024.sexp"));
  ASSERT_FALSE(pem.empty());
  ASSERT_FALSE(sexp.empty());
  const size_t keys = 10000000 / (pem.size() + 8);
  {
    std::ofstream out(pem_path, std::ios::binary);
    for (size_t i = 0; i < keys; i++) out << "Key " << i % 1000 << "\n" << pem;
    ASSERT_TRUE(out.good());
  }
  tool_call call = call_of("keyvex", {pem_path});
  tool_result r = run_tool(call);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), keys * sexp.size());
  bool every_key_right = r.out.size() == keys * sexp.size();
  for (size_t i = 0; every_key_right && i < keys; i++)
    every_key_right = r.out.compare(i * sexp.size(), sexp.size(), sexp) == 0;
  EXPECT_TRUE(every_key_right);
  EXPECT_PEAK_BELOW(r.max_rss_kb, 32 * 1024);
}

// ---------------------------------------------------------------------------
// Keys whose integers have 100,000 bits and more, made here in DER.

using bytes = std::string;

bytes der_length(size_t n) {
  if (n < 0x80) return bytes(1, static_cast<char>(n));
  bytes octets;
  for (; n; n >>= 8) octets.insert(octets.begin(), static_cast<char>(n & 0xff));
  return static_cast<char>(0x80 | octets.size()) + octets;
}

bytes der(uint8_t tag, const bytes &contents) {
  return static_cast<char>(tag) + der_length(contents.size()) + contents;
}

// A positive number as its big-endian magnitude, without leading zeros.
// The INTEGER and the S-expression both give it a zero octet in front when
// its top bit is set.
bytes signed_octets(const bytes &magnitude) {
  return (static_cast<uint8_t>(magnitude[0]) & 0x80) ? '\0' + magnitude : magnitude;
}
bytes der_integer(const bytes &magnitude) { return der(0x02, signed_octets(magnitude)); }
bytes der_sequence(const bytes &contents) { return der(0x30, contents); }
bytes atom(const bytes &s) { return std::to_string(s.size()) + ":" + s; }
bytes sexp_value(const char *name, const bytes &magnitude) {
  return "(" + atom(name) + atom(signed_octets(magnitude)) + ")";
}

// A number of exactly `bits` bits (a multiple of 8), odd, its other octets
// drawn from a simple generator.
bytes big_number(size_t bits, uint32_t seed) {
  bytes n(bits / 8, '\0');
  for (char &c : n) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(seed >> 16);
  }
  n.front() = static_cast<char>(n.front() | 0x80);
  n.back() = static_cast<char>(n.back() | 1);
  return n;
}

// Schoolbook product of two big-endian magnitudes.
bytes multiply(const bytes &a, const bytes &b) {
  auto limbs = [](const bytes &x) {
    std::vector<uint32_t> v((x.size() + 3) / 4, 0);
    for (size_t i = 0; i < x.size(); i++)
      v[i / 4] |= uint32_t{static_cast<uint8_t>(x[x.size() - 1 - i])} << (8 * (i % 4));
    return v;
  };
  std::vector<uint32_t> x = limbs(a), y = limbs(b), z(x.size() + y.size(), 0);
  for (size_t i = 0; i < x.size(); i++) {
    uint64_t carry = 0;
    for (size_t j = 0; j < y.size(); j++) {
      uint64_t t = uint64_t{x[i]} * y[j] + z[i + j] + carry;
      z[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    z[i + y.size()] = static_cast<uint32_t>(carry);
  }
  bytes out;
  for (size_t i = z.size(); i-- > 0;)
    for (int k = 3; k >= 0; k--) out += static_cast<char>(z[i] >> (8 * k));
  return out.substr(out.find_first_not_of('\0'));
}

// x + 1, for an x whose last octet is below 255.
bytes plus_one(bytes x) {
  x.back() = static_cast<char>(x.back() + 1);
  return x;
}

std::string base64(const bytes &data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t w = uint32_t{static_cast<uint8_t>(data[i])} << 16;
    if (i + 1 < data.size()) w |= uint32_t{static_cast<uint8_t>(data[i + 1])} << 8;
    if (i + 2 < data.size()) w |= static_cast<uint8_t>(data[i + 2]);
    out += alphabet[w >> 18];
    out += alphabet[(w >> 12) & 63];
    out += i + 1 < data.size() ? alphabet[(w >> 6) & 63] : '=';
    out += i + 2 < data.size() ? alphabet[w & 63] : '=';
  }
  return out;
}

std::string pem_block(const std::string &marker, const bytes &der_bytes) {
  std::string body = base64(der_bytes), out = "-----BEGIN " + marker + "-----\n";
  for (size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + marker + "-----\n";
}

TEST(Faults, KeysWithHugeIntegers) {
  const size_t bits = 100000;

  // RSA: the readers check only the relations between the numbers, not
  // that p and q are prime. With q = p + 1, q = 1 (mod p), so c = 1, and
  // lcm(p - 1, q - 1) = p (p - 1); d = p (p - 1) + 1 is its own inverse
  // modulo that, so it serves as the private key's e too, and
  // a = d mod (p - 1) and b = d mod p are both 1.
  bytes p = big_number(bits, 1);
  p.back() = '\1';
  bytes p_less_one = p;
  p_less_one.back() = '\0';
  const bytes q = plus_one(p), n = multiply(p, q);
  const bytes n_public = big_number(bits, 2), e = big_number(bits, 3);
  const bytes d = plus_one(multiply(p, p_less_one));
  const bytes one(1, '\1');
  const bytes rsa_public_der = der_sequence(der_integer(n_public) + der_integer(e));
  const bytes rsa_public_sexp = "(" + atom("public-key") + "(" + atom("rsa-pkcs1-sha1") +
                                sexp_value("n", n_public) + sexp_value("e", e) + "))";
  const bytes rsa_private_der =
      der_sequence(der(0x02, bytes(1, '\0')) + der_integer(n) +
                   der_integer(d) + der_integer(d) + der_integer(p) + der_integer(q) +
                   der_integer(one) + der_integer(one) + der_integer(one));
  const bytes rsa_private_sexp = "(" + atom("private-key") + "(" + atom("rsa-pkcs1-sha1") +
                                 sexp_value("n", n) + sexp_value("e", d) + sexp_value("d", d) +
                                 sexp_value("p", p) + sexp_value("q", q) + sexp_value("a", one) +
                                 sexp_value("b", one) + sexp_value("c", one) + "))";

  // DSA: 1 < g < p and 0 < y < p; every value above 100,000 bits but g.
  const bytes dp = big_number(bits + 8, 5), dq = big_number(bits, 6), dg = bytes(1, '\2'),
              dy = big_number(bits, 7);
  const bytes id_dsa = der(0x06, bytes("\x2a\x86\x48\xce\x38\x04\x01", 7));
  const bytes dsa_spki = der_sequence(
      der_sequence(id_dsa + der_sequence(der_integer(dp) + der_integer(dq) + der_integer(dg))) +
      der(0x03, '\0' + der_integer(dy)));
  const bytes dsa_public_sexp = "(" + atom("public-key") + "(" + atom("dsa") + sexp_value("p", dp) +
                                sexp_value("q", dq) + sexp_value("g", dg) + sexp_value("y", dy) +
                                "))";
  const bytes id_rsa = der(0x06, bytes("\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9));
  const bytes rsa_spki =
      der_sequence(der_sequence(id_rsa + der(0x05, "")) + der(0x03, '\0' + rsa_public_der));

  struct huge_case {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const huge_case cases[] = {
      {"RSA public key, DER", {"--public-rsa-key"}, rsa_public_der, rsa_public_sexp},
      {"RSA public key, base64", {"--public-rsa-key", "-b"}, base64(rsa_public_der), rsa_public_sexp},
      {"RSA private key, PEM", {}, pem_block("RSA PRIVATE KEY", rsa_private_der), rsa_private_sexp},
      {"RSA SubjectPublicKeyInfo, PEM", {}, pem_block("PUBLIC KEY", rsa_spki), rsa_public_sexp},
      {"DSA SubjectPublicKeyInfo, DER", {"--public-key-info"}, dsa_spki, dsa_public_sexp},
  };
  for (const huge_case &c : cases) {
    SCOPED_TRACE(c.name);
    tool_call call = call_of("keyvex", c.args);
    call.input = c.input;
    tool_result r = run_tool(call);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == c.out) << "output of " << r.out.size() << " bytes, expected " << c.out.size();
  }

  // A key far larger than the stdio buffer fails in the write itself.
  tool_call full = call_of("keyvex", {"--public-rsa-key"});
  full.input = rsa_public_der;
  full.stdout_path = "/dev/full";
  tool_result r = run_tool(full);
  EXPECT_EQ(r.err, "Write failed: No space left on device.\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
