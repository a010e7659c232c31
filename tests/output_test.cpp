// SPDX-License-Identifier: MIT
// The output writer and the string writer, driven through a memory stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/hash.hpp"
#include "sexp/output.hpp"
#include "sexp/output_internal.hpp"

namespace {

// A sexp_output writing into memory; text() flushes and returns all of it.
class Writer {
 public:
  explicit Writer(uint32_t width = 72, int prefer_hex = 0) {
    f_ = open_memstream(&buf_, &len_);
    sexp_output_init(&out, f_, width, prefer_hex);
  }
  ~Writer() {
    std::fclose(f_);
    std::free(buf_);
  }
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  std::string text() {
    std::fflush(f_);
    return std::string(buf_, len_);
  }
  void put(const std::string &s) {
    sexp_put_data(&out, static_cast<uint32_t>(s.size()), reinterpret_cast<const uint8_t *>(s.data()));
  }
  // A region of `count` base16 digits (the bytes 0x11) opened at the
  // current column.
  void hex_region(unsigned count) {
    sexp_put_code_start(&out, &orvik_base16);
    put(std::string(count / 2, '\x11'));
    sexp_put_code_end(&out);
  }

  sexp_output out;

 private:
  FILE *f_;
  char *buf_ = nullptr;
  size_t len_ = 0;
};

std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> v;
  size_t start = 0;
  for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    v.push_back(s.substr(start, nl - start));
  v.push_back(s.substr(start));
  return v;
}

TEST(OutputWriter, ColumnCountsEveryCharacterSinceTheLastBreak) {
  Writer w;
  w.put("ab");
  EXPECT_EQ(w.out.pos, 2u);
  sexp_put_newline(&w.out, 3);
  EXPECT_EQ(w.out.pos, 3u);
  w.put("c");
  sexp_put_newline(&w.out, 0);
  EXPECT_EQ(w.out.pos, 0u);
  EXPECT_EQ(w.text(), "ab\n   c\n");
}

TEST(OutputWriter, SoftBreaks) {
  struct Case {
    const char *name;
    void (*run)(sexp_output *);
    const char *text;
    uint32_t pos;
    int soft_pending;
  };
  const Case cases[] = {
      {"absorbs the next break and keeps its own indentation",
       [](sexp_output *o) {
         sexp_put_soft_newline(o, 2);
         sexp_put_newline(o, 5);
       },
       "\n  ", 2, 0},
      {"is cancelled by a character in between",
       [](sexp_output *o) {
         sexp_put_soft_newline(o, 2);
         sexp_put_char(o, 'x');
         sexp_put_newline(o, 1);
       },
       "\n  x\n ", 1, 0},
      {"twice in a row breaks once and stays pending",
       [](sexp_output *o) {
         sexp_put_soft_newline(o, 2);
         sexp_put_soft_newline(o, 4);
         sexp_put_newline(o, 6);
         sexp_put_newline(o, 1);
       },
       "\n  \n ", 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Writer w;
    c.run(&w.out);
    EXPECT_EQ(w.text(), c.text);
    EXPECT_EQ(w.out.pos, c.pos);
    EXPECT_EQ(w.out.soft_newline, c.soft_pending);
  }
}

TEST(OutputWriter, WrapsEncodedText) {
  struct Case {
    uint32_t width;
    std::string before;  // plain text written before the region opens
    unsigned digits;
    std::vector<std::string> lines;
  };
  const std::string d10(10, '1');
  const std::string d20(20, '1');
  const std::string d71(71, '1');
  const std::string sp70(70, ' ');
  const Case cases[] = {
      // No limit: one line however long.
      {0, "", 400, {std::string(400, '1')}},
      // The ten-character minimum beats a small width.
      {5, "", 30, {d10, d10, d10}},
      {8, "", 40, {d10, d10, d10, d10}},
      {20, "", 40, {d20, d20}},
      {20, "", 42, {d20, d20, "11"}},
      {72, "", 40, {std::string(40, '1')}},
      {72, "", 144, {std::string(72, '1'), std::string(72, '1')}},
      // Opened after "{": every full line has 72 columns, continuation lines
      // start with one space.
      {72, "{", 160, {"{" + d71, " " + d71, " " + std::string(18, '1')}},
      // Opened at column 70: ten characters first, then lines of 70 spaces
      // and ten characters.
      {72, std::string(70, 'x'), 26, {std::string(70, 'x') + d10, sp70 + d10, sp70 + "111111"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", column " + std::to_string(c.before.size()) +
                 ", " + std::to_string(c.digits) + " digits");
    Writer w(c.width);
    w.put(c.before);
    w.hex_region(c.digits);
    EXPECT_EQ(lines(w.text()), c.lines);
  }
}

TEST(OutputWriter, RegionWrapsOnlyBeforeACharacterThatFollows) {
  // Exactly one full line: no break after the last character.
  Writer exact(20);
  exact.hex_region(20);
  EXPECT_EQ(exact.text(), std::string(20, '1'));

  // Seven bytes give nine characters from the updates and "g==" at the end:
  // the final characters and the delimiter after them stay on the line.
  Writer w(10);
  sexp_put_char(&w.out, '|');
  sexp_put_code_start(&w.out, &orvik_base64);
  w.put(std::string("\x00\x01\x02\x03\x04\x05\x06", 7));
  sexp_put_code_end(&w.out);
  sexp_put_char(&w.out, '|');
  EXPECT_EQ(w.text(), "|AAECAwQFBg==|");
  EXPECT_EQ(w.out.coding, nullptr);
}

TEST(OutputWriter, PutLengthWritesDecimalDigits) {
  const std::pair<uint32_t, const char *> cases[] = {
      {0, "0"}, {9, "9"}, {10, "10"}, {100, "100"}, {1000000000, "1000000000"}, {4294967295u, "4294967295"},
  };
  for (auto [length, digits] : cases) {
    Writer w;
    sexp_put_length(&w.out, length);
    EXPECT_EQ(w.text(), digits);
  }
}

// A writer that fingerprints with sha1.
class HashingWriter : public Writer {
 public:
  explicit HashingWriter(uint32_t width = 72) : Writer(width), ctx_(orvik_sha1.context_size) {
    sexp_output_hash_init(&out, &orvik_sha1, ctx_.data());
  }

 private:
  std::vector<unsigned char> ctx_;
};

TEST(OutputHashing, CharactersGoToTheHashAndBreaksToTheStream) {
  HashingWriter w;
  w.put("abc");
  EXPECT_EQ(w.text(), "");
  EXPECT_EQ(w.out.pos, 0u);
  sexp_put_newline(&w.out, 2);
  EXPECT_EQ(w.text(), "\n  ");
  // The newline and its spaces were not hashed.
  sexp_put_digest(&w.out);
  sexp_put_newline(&w.out, 0);
  // The digest restarts the message: the next one is of empty input.
  sexp_put_digest(&w.out);
  EXPECT_EQ(w.text(),
            "\n  a9993e364706816aba3e25717850c26c9cd0d89d\n"
            "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(OutputHashing, DigestIsWrappedLikeARegion) {
  const std::pair<uint32_t, std::vector<std::string>> cases[] = {
      {72, {"a9993e364706816aba3e25717850c26c9cd0d89d"}},
      {20, {"a9993e364706816aba3e", "25717850c26c9cd0d89d"}},
      {8, {"a9993e3647", "06816aba3e", "25717850c2", "6c9cd0d89d"}},
  };
  for (const auto &[width, expected] : cases) {
    HashingWriter w(width);
    w.put("abc");
    sexp_put_digest(&w.out);
    EXPECT_EQ(lines(w.text()), expected) << "width " << width;
  }
}

TEST(OutputHashing, OpenRegionWinsOverTheHash) {
  // Encoded characters reach the stream while hashing; the final ones leave
  // the region first and take the hash's route.
  HashingWriter w;
  sexp_put_char(&w.out, '{');
  sexp_put_code_start(&w.out, &orvik_base64);
  sexp_put_char(&w.out, 'a');
  sexp_put_code_end(&w.out);
  sexp_put_char(&w.out, '}');
  EXPECT_EQ(w.text(), "Y");
  sexp_put_digest(&w.out);
  // sha1 of "{Q==}".
  EXPECT_EQ(w.text().substr(1), "e0b1f8b0c47626ccc7bb5b9929eab907a71d1b7a");
}

TEST(OutputWriterDeathTest, FailedWriteEndsTheRun) {
  EXPECT_EXIT(
      {
        FILE *f = std::fopen("/dev/full", "w");
        setvbuf(f, nullptr, _IONBF, 0);
        sexp_output out;
        sexp_output_init(&out, f, 72, 0);
        sexp_put_char(&out, 'x');
      },
      ::testing::ExitedWithCode(1), "^Write failed: No space left on device\n$");
}

TEST(OutputWriterDeathTest, MisuseIsAnInternalError) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#endif
  Writer w;
  EXPECT_DEATH(
      {
        sexp_put_code_start(&w.out, &orvik_base64);
        sexp_put_code_start(&w.out, &orvik_base64);
      },
      "");
  EXPECT_DEATH(sexp_put_code_end(&w.out), "");
  EXPECT_DEATH(sexp_put_digest(&w.out), "");
}

// ---- String output ----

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

}  // namespace
