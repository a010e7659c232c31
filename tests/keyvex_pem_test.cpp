// SPDX-License-Identifier: MIT
// The PEM reader of keyvex on memory streams: BEGIN and END line matching,
// finding blocks among other text, in-place base64 decoding, and read
// errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keyvex/pem_reader.hpp"
#include "orvik/buffer.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

const uint8_t *u8(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// A read-only stream over a copy of s.
struct mem_stream {
  std::string data;
  FILE *f;
  explicit mem_stream(const std::string &s) : data(s.empty() ? std::string(1, '\0') : s) {
    f = fmemopen(data.data(), s.size() ? s.size() : 1, "r");
    // fmemopen wants a nonempty buffer; skip the one byte of an empty input.
    if (s.empty()) std::fgetc(f);
  }
  ~mem_stream() { std::fclose(f); }
};

struct buffer_guard {
  orvik_buffer b;
  buffer_guard() { orvik_buffer_init_realloc(&b, nullptr, orvik_xrealloc); }
  ~buffer_guard() { orvik_buffer_clear(&b); }
  std::string str(size_t start, size_t length) const {
    return std::string(reinterpret_cast<const char *>(b.contents) + start, length);
  }
};

TEST(MatchPemStart, Lines) {
  struct Case {
    std::string line;
    int result;
    uint32_t marker_length;
  } cases[] = {
      {"-----BEGIN RSA PRIVATE KEY-----\n", 1, 15},
      {"-----BEGIN RSA PRIVATE KEY-----\r\n", 1, 15},
      {"-----BEGIN RSA PRIVATE KEY----- \t \v\f\n", 1, 15},
      {"-----BEGIN RSA PRIVATE KEY-----", 1, 15},
      {" -----BEGIN RSA PRIVATE KEY-----\n", 0, 0},
      {"-----BEGIN RSA PRIVATE KEY-----x\n", 0, 0},
      {"-----BEGIN RSA PRIVATE KEY----\n", 0, 0},
      {"-----BEGIN -----\n", 0, 0},
      {"-----BEGIN X-----\n", 1, 1},
      {"-----BEGIN X-----\x01\n", 0, 0},  // a control character is no white space
      {"-----BEGIN ------\n", 1, 1},  // the marker is one hyphen
      {"-----BEGIN  A-B  -----\n", 1, 6},
      {"-----BEGIN\tX-----\n", 0, 0},
      {"-----begin X-----\n", 0, 0},
      {"\n", 0, 0},
      {"", 0, 0},
  };
  for (const Case &c : cases) {
    uint32_t start = 99, length = 99;
    EXPECT_EQ(match_pem_start(c.line.size(), u8(c.line), &start, &length), c.result) << c.line;
    EXPECT_EQ(start, c.result ? 11u : 99u) << c.line;
    EXPECT_EQ(length, c.result ? c.marker_length : 99u) << c.line;
  }
}

TEST(MatchPemEnd, Lines) {
  const std::string marker = "RSA PRIVATE KEY";
  struct Case {
    std::string line;
    int result;
  } cases[] = {
      {"-----END RSA PRIVATE KEY-----\n", 1},
      {"-----END RSA PRIVATE KEY-----\r\n", 1},
      {"-----END RSA PRIVATE KEY-----  \n", 1},
      {"-----END rsa private key-----\n", -1},
      {"-----END RSA PRIVATE KEY -----\n", -1},
      {"-----END RSA PRIVATE KEYS-----\n", -1},
      {"-----END X-----\n", -1},
      {"-----END -----\n", 0},
      {"-----END-----\n", 0},
      {"-----END RSA PRIVATE KEY----\n", 0},
      {" -----END RSA PRIVATE KEY-----\n", 0},
      {"MIIBOgIBAAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf9Cnzj4p4WGeKLs1Pt8Qu\n", 0},
      {"", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(match_pem_end(c.line.size(), u8(c.line), marker.size(), u8(marker)), c.result)
        << c.line;
}

// Only the body's first line counts, and only the exact header, trailing
// white space aside.
TEST(MatchPemEncrypted, FirstBodyLine) {
  struct Case {
    std::string body;
    int result;
  } cases[] = {
      {"Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC,00\n\nMIIB\n", 1},
      {"Proc-Type: 4,ENCRYPTED\r\nDEK-Info: AES-256-CBC,00\r\n", 1},
      {"Proc-Type: 4,ENCRYPTED \t\n", 1},
      {"Proc-Type: 4,ENCRYPTED", 1},
      {"Proc-Type: 4,ENCRYPTEDX\n", 0},
      {"Proc-Type: 4,MIC-ONLY\n", 0},
      {"proc-type: 4,encrypted\n", 0},
      {" Proc-Type: 4,ENCRYPTED\n", 0},
      {"Proc-Type: 4,ENCRYPTE\n", 0},
      {"Comment: key\nProc-Type: 4,ENCRYPTED\n", 0},
      {"MIIBOgIBAAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf9Cnzj4p4WGeKLs1Pt8Qu\n", 0},
      {"\n", 0},
      {"", 0},
  };
  for (const Case &c : cases) {
    // A copy of exactly the body's bytes, so that a read past them shows.
    std::vector<uint8_t> body(c.body.begin(), c.body.end());
    EXPECT_EQ(match_pem_encrypted(body.size(), body.data()), c.result) << c.body;
  }
}

struct block {
  std::string marker;
  std::string body;
};

TEST(ReadPem, FindsBlocksAmongText) {
  struct Case {
    const char *what;
    std::string input;
    std::vector<block> blocks;
    int last;          // the result after the blocks
    std::string err;   // everything printed
  } cases[] = {
      {"two blocks with text around them",
       "text before\n-----BEGIN RSA PRIVATE KEY-----\nQUJD\nREVG\n-----END RSA PRIVATE KEY-----\n"
       "between\n\n-----BEGIN X-----\nQQ==\n-----END X-----\nafter\n",
       {{"RSA PRIVATE KEY", "QUJD\nREVG\n"}, {"X", "QQ==\n"}}, -1, ""},
      {"CRLF line ends",
       "-----BEGIN RSA PRIVATE KEY-----\r\nQUJD\r\n-----END RSA PRIVATE KEY-----\r\n",
       {{"RSA PRIVATE KEY", "QUJD\r\n"}}, -1, ""},
      {"blanks after the hyphens",
       "-----BEGIN A B-----  \t\nQUJD\n-----END A B-----\t\n", {{"A B", "QUJD\n"}}, -1, ""},
      {"BEGIN line after a blank is text, and so is its block",
       " -----BEGIN RSA PRIVATE KEY-----\nQUJD\n-----END RSA PRIVATE KEY-----\n", {}, -1, ""},
      {"BEGIN line without a marker",
       "-----BEGIN -----\nQUJD\n-----END -----\n", {}, -1, ""},
      {"empty body", "-----BEGIN X-----\n-----END X-----\n", {{"X", ""}}, -1, ""},
      {"short END line is a body line",
       "-----BEGIN X-----\n-----END-----\nQQ==\n-----END X-----\n",
       {{"X", "-----END-----\nQQ==\n"}}, -1, ""},
      {"BEGIN line inside a block is a body line",
       "-----BEGIN X-----\n-----BEGIN Y-----\n-----END X-----\n",
       {{"X", "-----BEGIN Y-----\n"}}, -1, ""},
      {"no END line", "-----BEGIN X-----\nQUJD\n", {}, 0, "PEM block without END line.\n"},
      {"BEGIN line alone", "-----BEGIN X-----\n", {}, 0, "PEM block without END line.\n"},
      {"END line without line feed", "-----BEGIN X-----\nQUJD\n-----END X-----",
       {{"X", "QUJD\n"}}, -1, ""},
      {"END line without line feed, blanks and a carriage return after it",
       "-----BEGIN X-----\nQUJD\n-----END X----- \t\r", {{"X", "QUJD\n"}}, -1, ""},
      {"empty body, END line without line feed", "-----BEGIN X-----\n-----END X-----",
       {{"X", ""}}, -1, ""},
      {"END line of another marker without line feed",
       "-----BEGIN X-----\nQUJD\n-----END Y-----", {}, 0, "PEM END line doesn't match BEGIN.\n"},
      {"body line without line feed", "-----BEGIN X-----\nQUJD", {}, 0,
       "PEM block without END line.\n"},
      {"short END line without line feed", "-----BEGIN X-----\nQUJD\n-----END-----", {}, 0,
       "PEM block without END line.\n"},
      {"END line after a blank, without line feed", "-----BEGIN X-----\nQUJD\n -----END X-----",
       {}, 0, "PEM block without END line.\n"},
      {"END line in lower case",
       "-----BEGIN RSA PRIVATE KEY-----\nQUJD\n-----END rsa private key-----\n", {}, 0,
       "PEM END line doesn't match BEGIN.\n"},
      {"END line with a blank before the hyphens",
       "-----BEGIN RSA PRIVATE KEY-----\nQUJD\n-----END RSA PRIVATE KEY -----\n", {}, 0,
       "PEM END line doesn't match BEGIN.\n"},
      {"mismatch after a good block",
       "-----BEGIN X-----\n-----END X-----\n-----BEGIN X-----\n-----END Y-----\n",
       {{"X", ""}}, 0, "PEM END line doesn't match BEGIN.\n"},
      {"empty input", "", {}, -1, ""},
      {"BEGIN line without line feed", "text\n-----BEGIN X-----", {}, -1, ""},
  };
  for (const Case &c : cases) {
    mem_stream in(c.input);
    buffer_guard g;
    CaptureStderr();
    for (const block &want : c.blocks) {
      pem_info info;
      ASSERT_EQ(read_pem(&g.b, in.f, &info), 1) << c.what;
      EXPECT_EQ(info.marker_start, 11u) << c.what;
      EXPECT_EQ(info.marker_length, want.marker.size()) << c.what;
      EXPECT_STREQ(reinterpret_cast<const char *>(g.b.contents + info.marker_start),
                   want.marker.c_str())
          << c.what;
      // The body starts right after the BEGIN line, which starts the buffer.
      EXPECT_GE(info.data_start, 16 + want.marker.size() + 1) << c.what;
      EXPECT_EQ(g.b.contents[info.data_start - 1], '\n') << c.what;
      EXPECT_EQ(std::memchr(g.b.contents, '\n', info.data_start - 1), nullptr) << c.what;
      EXPECT_EQ(g.str(info.data_start, info.data_length), want.body) << c.what;
    }
    pem_info info;
    EXPECT_EQ(read_pem(&g.b, in.f, &info), c.last) << c.what;
    EXPECT_EQ(GetCapturedStderr(), c.err) << c.what;
  }
}

TEST(DecodeBase64, InPlace) {
  struct Case {
    std::string text;
    int ok;
    std::string bytes;
  } cases[] = {
      {"QUJD\nREVG\n", 1, "ABCDEF"},
      {"QUI=\n", 1, "AB"},
      {"QQ==\r\n", 1, "A"},
      {"Q Q\t= =\n", 1, "A"},
      {"AAEC/w==\n", 1, std::string("\x00\x01\x02\xff", 4)},
      {"", 1, ""},
      {"QUJ\n", 0, ""},
      {"Proc-Type: 4,ENCRYPTED\n", 0, ""},
      {"-----BEGIN X-----\n", 0, ""},
  };
  for (const Case &c : cases) {
    buffer_guard g;
    std::string all = "keep:" + c.text + "tail";
    ASSERT_TRUE(orvik_buffer_grow(&g.b, all.size()));
    std::memcpy(g.b.contents, all.data(), all.size());
    g.b.size = all.size();
    uint32_t length = c.text.size();
    CaptureStderr();
    EXPECT_EQ(decode_base64(&g.b, 5, &length), c.ok) << c.text;
    EXPECT_EQ(GetCapturedStderr(), c.ok ? "" : "Invalid base64 date.\n") << c.text;
    if (c.ok) {
      EXPECT_EQ(g.str(5, length), c.bytes) << c.text;
    }
    // Only the region is touched.
    EXPECT_EQ(g.str(0, 5), "keep:");
    EXPECT_EQ(g.str(all.size() - 4, 4), "tail");
    EXPECT_EQ(g.b.size, all.size());
  }
}

TEST(ReadInput, WholeInputAndLines) {
  {
    mem_stream in("");
    buffer_guard g;
    ASSERT_TRUE(orvik_buffer_grow(&g.b, 2));
    g.b.contents[g.b.size++] = 'a';
    g.b.contents[g.b.size++] = 'b';
    EXPECT_EQ(read_file(&g.b, in.f), 1);
    EXPECT_EQ(g.str(0, g.b.size), "ab");
  }
  {
    // Binary data passes unchanged, and past any initial allocation.
    std::string data(5000, '\0');
    for (size_t k = 0; k < data.size(); k++) data[k] = static_cast<char>(k * 7);
    mem_stream in(data);
    buffer_guard g;
    EXPECT_EQ(read_file(&g.b, in.f), 1);
    EXPECT_EQ(g.str(0, g.b.size), data);
  }
  {
    mem_stream in("one\ntwo");
    buffer_guard g;
    EXPECT_EQ(read_line(&g.b, in.f), 1);
    EXPECT_EQ(g.str(0, g.b.size), "one\n");
    // The unterminated last line stays appended.
    EXPECT_EQ(read_line(&g.b, in.f), -1);
    EXPECT_EQ(g.str(0, g.b.size), "one\ntwo");
  }
  {
    // A buffer that cannot grow: 0 without a message, what fitted kept.
    auto no_growth = [](void *, void *block, size_t length) -> void * {
      if (length == 0) std::free(block);
      return length <= 64 && !block ? std::malloc(length) : nullptr;
    };
    const std::string line(100, 'x');
    for (int op = 0; op < 2; op++) {
      mem_stream in(line + "\n");
      orvik_buffer b;
      orvik_buffer_init_realloc(&b, nullptr, no_growth);
      CaptureStderr();
      EXPECT_EQ(op == 0 ? read_line(&b, in.f) : read_file(&b, in.f), 0) << op;
      EXPECT_EQ(GetCapturedStderr(), "") << op;
      EXPECT_EQ(b.size, 64u) << op;
      orvik_buffer_clear(&b);
    }
  }
}

// A stream that gives `bytes`, then fails with EIO.
FILE *failing_after(const std::string &bytes) {
  struct source {
    std::string bytes;
    size_t pos;
  };
  cookie_io_functions_t io{};
  io.read = [](void *cookie, char *buf, size_t size) -> ssize_t {
    source *s = static_cast<source *>(cookie);
    if (s->pos == s->bytes.size()) {
      errno = EIO;
      return -1;
    }
    size_t n = std::min(size, s->bytes.size() - s->pos);
    std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    return static_cast<ssize_t>(n);
  };
  io.close = [](void *cookie) {
    delete static_cast<source *>(cookie);
    return 0;
  };
  return fopencookie(new source{bytes, 0}, "r", io);
}

TEST(ReadInput, ReadErrorInsideABlock) {
  // Only the read error is reported: a last line without its line feed is
  // no END line when the input ends in an error.
  for (const std::string &input : {std::string("-----BEGIN X-----\nQUJD\n"),
                                   std::string("-----BEGIN X-----\nQUJD\n-----END X-----")}) {
    FILE *f = failing_after(input);
    ASSERT_NE(f, nullptr);
    buffer_guard g;
    pem_info info;
    CaptureStderr();
    EXPECT_EQ(read_pem(&g.b, f, &info), 0) << input;
    EXPECT_EQ(GetCapturedStderr(), "Read failed: Input/output error\n") << input;
    std::fclose(f);
  }
}

TEST(ReadInput, ReadErrors) {
  // Reading a directory fails with EISDIR.
  for (int op = 0; op < 3; op++) {
    FILE *f = std::fopen(ORVIK_FIXTURE_DIR, "r");
    ASSERT_NE(f, nullptr);
    buffer_guard g;
    pem_info info;
    CaptureStderr();
    int r = op == 0 ? read_line(&g.b, f) : op == 1 ? read_file(&g.b, f) : read_pem(&g.b, f, &info);
    EXPECT_EQ(r, 0) << op;
    EXPECT_EQ(GetCapturedStderr(), "Read failed: Is a directory\n") << op;
    std::fclose(f);
  }
}

}  // namespace
