// SPDX-License-Identifier: MIT
// The string writer, driven through a memory stream; and its fast paths,
// which store a string's form straight into the stream's buffer, against
// the same forms written one byte at a time, in every buffering mode of
// the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fastpath_outcome.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "orvik/hash.hpp"
#include "orvik/sha1.hpp"
#include "sexp/output.hpp"
#include "sexp/string_output.hpp"
#include "sexp/token_chars.hpp"
#include "stream_support.hpp"
#include "writer_support.hpp"

namespace {

std::string advanced(const std::string &s, int prefer_hex = 0, uint32_t width = 72) {
  Writer w(width, prefer_hex);
  orvik_buffer b{reinterpret_cast<uint8_t *>(const_cast<char *>(s.data())), s.size(), nullptr, nullptr, s.size()};
  sexp_put_string(&w.out, SEXP_ADVANCED, &b);
  return w.text();
}

std::string canonical(const std::string &s, sexp_mode mode = SEXP_CANONICAL) {
  Writer w(8);
  orvik_buffer b{reinterpret_cast<uint8_t *>(const_cast<char *>(s.data())), s.size(), nullptr, nullptr, s.size()};
  sexp_put_string(&w.out, mode, &b);
  return w.text();
}

TEST(StringOutput, Forms) {
  struct Case {
    std::string bytes, advanced, canonical;
  };
  const Case cases[] = {
      {"", "\"\"", "0:"},
      {"foo", "foo", "3:foo"},
      {"text/plain", "text/plain", "10:text/plain"},
      {"a:b", "a:b", "3:a:b"},
      {"-1", "-1", "2:-1"},
      {"123", "\"123\"", "3:123"},
      {"3des", "\"3des\"", "4:3des"},
      {"hello world", "\"hello world\"", "11:hello world"},
      {"a\"b", "\"a\\\"b\"", "3:a\"b"},
      {"a\\b", "\"a\\\\b\"", "3:a\\b"},
      {"\tx", "\"\\tx\"", "2:\tx"},
      {"\b\n\f\r", "\"\\b\\n\\f\\r\"", "4:\b\n\f\r"},
      {"'#|;()[]{}", "\"'#|;()[]{}\"", "10:'#|;()[]{}"},
      // No escape letter, or not ASCII: the base64 form.
      {"\v", "|Cw==|", "1:\v"},
      {"\x7f", "|fw==|", "1:\x7f"},
      {std::string("\x00\x01", 2), "|AAE=|", std::string("2:\x00\x01", 4)},
      {"caf\xc3\xa9", "|Y2Fmw6k=|", "5:caf\xc3\xa9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(advanced(c.bytes), c.advanced);
    EXPECT_EQ(canonical(c.bytes), c.canonical);
    // Inside a transport region the converter writes canonical text; the
    // transport mode itself gives the same form.
    EXPECT_EQ(canonical(c.bytes, SEXP_TRANSPORT), c.canonical);
  }
}

TEST(StringOutput, PreferHexChangesOnlyTheEncodedForm) {
  EXPECT_EQ(advanced(std::string("\x00\x01", 2), 1), "#0001#");
  EXPECT_EQ(advanced("\v", 1), "#0b#");
  EXPECT_EQ(advanced("foo", 1), "foo");
  EXPECT_EQ(advanced("hello world", 1), "\"hello world\"");
}

TEST(StringOutput, LongEncodedStringWrapsUnderItsDelimiter) {
  // 301 bytes 0x80 are 404 base64 characters: 71 after the "|", then lines
  // of a space and 71, and the last line ends with the padding and the "|".
  std::string b64;
  for (int i = 0; i < 100; i++) b64 += "gICA";
  b64 += "gA==";
  std::vector<std::string> expected{"|" + b64.substr(0, 71)};
  for (size_t at = 71; at < 355; at += 71) expected.push_back(" " + b64.substr(at, 71));
  expected.push_back(" " + b64.substr(355) + "|");
  EXPECT_EQ(lines(advanced(std::string(301, '\x80'))), expected);
}

TEST(StringOutput, QuotedFormIsNeverWrapped) {
  std::string s(200, ' ');
  EXPECT_EQ(advanced(s, 0, 8), "\"" + s + "\"");
}

// -- Fast paths against one byte at a time ---------------------------------

// The quoted form now writes the bytes between escapes as runs; the one
// byte at a time form of the same rules.
std::string quoted_one_byte_at_a_time(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += '\\';
      out += "btnfr"[std::string("\b\t\n\f\r").find(static_cast<char>(c))];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TEST(PutStringRuns, QuotedStringsAndLengthPrefixes) {
  const std::string strings[] = {"hello world", "\"", "\\", "a\"b", "\tx", "x\t", "\"\"\\\\", "one two\nthree\r\n",
                                 std::string(100, ' ') + "\"" + std::string(40, 'q')};
  for (const std::string &str : strings) {
    orvik_buffer buffer;
    orvik_buffer_init(&buffer);
    ASSERT_TRUE(orvik_buffer_grow(&buffer, str.size() + 1));
    std::memcpy(buffer.contents, str.data(), str.size());
    buffer.size = str.size();

    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    sexp_output out;
    sexp_output_init(&out, f, 72, 0);
    sexp_put_string(&out, SEXP_ADVANCED, &buffer);
    sexp_put_string(&out, SEXP_CANONICAL, &buffer);
    uint32_t pos = out.pos;
    std::fclose(f);
    std::string expected = quoted_one_byte_at_a_time(str) + std::to_string(str.size()) + ":" + str;
    EXPECT_EQ(std::string(text, size), expected);
    EXPECT_EQ(pos, expected.size());
    std::free(text);
    orvik_buffer_clear(&buffer);
  }
}

// sexp_put_string as one sexp_put_char a byte, the forms chosen by the
// same rules: the reference for the runs the writer stores straight into
// the stream's buffer.
void put_string_one_byte_at_a_time(sexp_output *out, sexp_mode mode, const std::string &str) {
  auto put = [&](char c) { sexp_put_char(out, static_cast<uint8_t>(c)); };
  if (str.empty()) {
    for (char c : std::string(mode == SEXP_ADVANCED ? "\"\"" : "0:")) put(c);
    return;
  }
  if (mode != SEXP_ADVANCED) {
    for (char c : std::to_string(str.size()) + ":" + str) put(c);
    return;
  }
  bool token = !(str[0] >= '0' && str[0] <= '9');
  bool quotable = true;
  for (unsigned char c : str) {
    if (!sexp_is_token_char(c)) token = false;
    if (c >= 0x7f || (c < 0x20 && std::string("\b\t\n\f\r").find(static_cast<char>(c)) == std::string::npos))
      quotable = false;
  }
  if (token) {
    for (char c : str) put(c);
  } else if (quotable) {
    for (char c : quoted_one_byte_at_a_time(str)) put(c);
  } else {
    put('|');
    sexp_put_code_start(out, &orvik_base64);
    for (char c : str) put(c);
    sexp_put_code_end(out);
    put('|');
  }
}

struct string_setup {
  sexp_mode mode;
  size_t buffer;  // the stream's buffer size
  int buffering = _IOFBF;  // _IOFBF, _IOLBF (a terminal's mode) or _IONBF
  size_t fail_after = std::string::npos;
  bool hash = false;
  bool region = false;  // the strings go into an encoded region
};

// Writes each string after a soft break and a few characters (so the runs
// start anywhere in the stream's buffer), and reports the column and the
// flag after each, or the diagnostic of a failed write.
outcome strings_with(const string_setup &s, const std::vector<std::string> &strings, bool reference) {
  return on_buffered_stream(s.buffer, s.buffering, s.fail_after, [&](sexp_output *out, FILE *report) {
    orvik_sha1_ctx ctx;
    if (s.hash) sexp_output_hash_init(out, &orvik_sha1, &ctx);
    if (s.region) sexp_put_code_start(out, &orvik_base64);
    unsigned n = 0;
    for (const std::string &str : strings) {
      for (unsigned i = 0; i < n % 5; i++) sexp_put_char(out, 'x');
      if (n++ % 3 == 0) sexp_put_soft_newline(out, 2);
      orvik_buffer buffer;
      orvik_buffer_init(&buffer);
      if (!str.empty()) {
        orvik_buffer_grow(&buffer, str.size());
        std::memcpy(buffer.contents, str.data(), str.size());
        buffer.size = str.size();
      }
      if (reference)
        put_string_one_byte_at_a_time(out, s.mode, str);
      else
        sexp_put_string(out, s.mode, &buffer);
      orvik_buffer_clear(&buffer);
      std::fprintf(report, "pos %u soft %d\n", out->pos, out->soft_newline);
    }
    if (s.region) sexp_put_code_end(out);
    if (s.hash) sexp_put_digest(out);
  });
}

TEST(PutStringRuns, EveryFormAgainstOneByteAtATime) {
  // Around the sizes at which the writer changes path: 16 bytes for the
  // canonical form in one run, 62 for a quoted string in one run; and
  // lengths around a change in their number of digits, which the canonical
  // form formats straight into the stream's buffer.
  std::vector<std::string> strings = {"", "a", "foo", "text/plain", "3des", "123", "-1", "a:b", "hello world",
                                      "a\"b", "\tx", "x\\", "\x0b", "\x7f", std::string("\0\1", 2),
                                      std::string(15, 't'), std::string(16, 't'), std::string(17, 't'),
                                      std::string(61, 'q') + " ", std::string(62, 'q') + " ", std::string(63, ' '),
                                      std::string(200, 'k'), std::string(100, ' ') + "\"" + std::string(40, 'q'),
                                      random_bytes(40, 1), std::string(5000, 'z'), std::string(9, 'n'),
                                      std::string(10, 'n'), std::string(99, 'n'), std::string(100, 'n'),
                                      std::string(999, 'n'), std::string(1000, 'n')};
  for (sexp_mode mode : {SEXP_ADVANCED, SEXP_CANONICAL})
    for (auto [buffering, buffer] : buffer_modes) {
      std::string what = std::string(mode == SEXP_ADVANCED ? "advanced" : "canonical") + " " +
                         buffering_name(buffering) + " buffer " + std::to_string(buffer);
      string_setup s{mode, buffer, buffering};
      EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true)) << what;
      for (size_t fail_after : {size_t{0}, size_t{1}, size_t{30}, size_t{100}, size_t{301}, size_t{5000}}) {
        s.fail_after = fail_after;
        EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true))
            << what << " failing after " << fail_after;
      }
      s.fail_after = std::string::npos;
      s.hash = true;
      EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true)) << what << " hashed";
      // Inside a region only the canonical form is written, as in a
      // transport region.
      if (mode == SEXP_CANONICAL) {
        s.region = true;
        EXPECT_EQ(strings_with(s, strings, false), strings_with(s, strings, true)) << what << " in a region";
      }
    }
}

}  // namespace
