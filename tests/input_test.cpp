// SPDX-License-Identifier: MIT
// The character layer and the token reader, driven from in-memory input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sexp/input.hpp"
#include "stream_support.hpp"
#include "sexp/input_internal.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"

namespace {

// A sexp_input over a temporary file holding `bytes` (a file rather than a
// memory stream, so that empty input needs no special case), with one
// string buffer for the tokens.
class Reader {
 public:
  explicit Reader(const std::string &bytes) {
    f_ = file_holding(bytes);
    sexp_input_init(&input, f_);
    orvik_buffer_init(&string);
  }
  ~Reader() {
    orvik_buffer_clear(&string);
    std::fclose(f_);
  }
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

  std::string bytes() const { return std::string(reinterpret_cast<const char *>(string.contents), string.size); }

  sexp_input input;
  orvik_buffer string;

 private:
  FILE *f_;
};

// Bytes with anything outside printable ASCII written as \xNN.
std::string show(const std::string &bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// One token as text: "s:BYTES" for a string, "c:TEXT" for a comment, the
// bracket itself for ( ) [ ], "{" and "}" for a transport start and end.
std::string show_token(const Reader &r) {
  switch (r.input.token) {
    case SEXP_STRING: return "s:" + show(r.bytes());
    case SEXP_COMMENT: return "c:" + show(r.bytes());
    case SEXP_LIST_START: return "(";
    case SEXP_LIST_END: return ")";
    case SEXP_DISPLAY_START: return "[";
    case SEXP_DISPLAY_END: return "]";
    case SEXP_TRANSPORT_START: return "{";
    case SEXP_CODING_END: return "}";
    case SEXP_EOF: return "EOF";
    default: return "?";
  }
}

// Every token of `bytes` read in `mode`, space-separated, up to (not
// including) the end of input.
std::string tokens(const std::string &bytes, sexp_mode mode) {
  Reader r(bytes);
  sexp_get_char(&r.input);
  std::string out;
  for (int n = 0; n < 100; n++) {
    sexp_get_token(&r.input, mode, &r.string);
    if (r.input.token == SEXP_EOF) return out;
    out += (out.empty() ? "" : " ") + show_token(r);
  }
  return out + " (no end)";
}

// Reads tokens until one ends the run.
void read_all(const std::string &bytes, sexp_mode mode) {
  tokens(bytes, mode);
  std::exit(0);
}

// -- Character layer --------------------------------------------------------

TEST(CharacterLayer, ReadsEveryByteValueRaw) {
  Reader empty("");
  sexp_get_char(&empty.input);
  EXPECT_EQ(empty.input.ctype, SEXP_EOF_CHAR);

  Reader r(std::string("\xff\0a", 3));
  for (int expected : {0xff, 0x00, int{'a'}}) {
    sexp_get_char(&r.input);
    EXPECT_EQ(r.input.ctype, SEXP_NORMAL_CHAR);
    EXPECT_EQ(r.input.c, expected);
  }
  sexp_get_char(&r.input);
  EXPECT_EQ(r.input.ctype, SEXP_EOF_CHAR);
  EXPECT_EQ(r.input.c, 'a') << "end of input leaves c as it was";
}

TEST(CharacterLayer, DecodesARegionUpToItsTerminator) {
  struct Case {
    const orvik_armor *coding;
    char terminator;
    std::string raw;      // the region's raw bytes, terminator, then one raw byte
    std::string decoded;  // what the advances before the terminator give
  };
  const Case cases[] = {
      {&orvik_base64, '|', "YWJj|x", "abc"},
      {&orvik_base16, '#', "61#x", "a"},
      {&orvik_base16, '#', "#x", ""},  // the terminator first: nothing reaches the codec
      {&orvik_base64, '}', "}x", ""},
      // Line breaks and spaces inside the data produce nothing.
      {&orvik_base16, '#', "6 1\n62\r\n 63#x", "abc"},
      {&orvik_base64, '|', "YW\nJj\n  |x", "abc"},
      // The terminator is matched before decoding, even where the codec
      // would take the byte.
      {&orvik_base16, 'a', "61ax", "a"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.raw);
    Reader r(k.raw);
    sexp_input_start_coding(&r.input, k.coding, k.terminator);
    std::string got;
    for (sexp_get_char(&r.input); r.input.ctype == SEXP_NORMAL_CHAR; sexp_get_char(&r.input))
      got += static_cast<char>(r.input.c);
    EXPECT_EQ(got, k.decoded);
    EXPECT_EQ(r.input.ctype, SEXP_END_CHAR);
    EXPECT_EQ(r.input.c, k.terminator);

    sexp_input_end_coding(&r.input);
    EXPECT_EQ(r.input.coding, nullptr);
    EXPECT_EQ(r.input.ctype, SEXP_END_CHAR) << "closing reads nothing";
    sexp_get_char(&r.input);
    EXPECT_EQ(r.input.ctype, SEXP_NORMAL_CHAR);
    EXPECT_EQ(r.input.c, 'x') << "read raw after the region";
  }
}

TEST(CharacterLayer, NextCharRequiresANormalCharacter) {
  Reader r("ab");
  EXPECT_EQ(sexp_next_char(&r.input), 'a');
  EXPECT_EQ(sexp_next_char(&r.input), 'b');
  EXPECT_EXIT(sexp_next_char(&r.input), ::testing::ExitedWithCode(1), exact("Unexpected end of file.\n"));

  Reader region("61#");
  sexp_input_start_coding(&region.input, &orvik_base16, '#');
  EXPECT_EQ(sexp_next_char(&region.input), 'a');
  EXPECT_EXIT(sexp_next_char(&region.input), ::testing::ExitedWithCode(1),
              exact("Unexpected end of file.\n"));
}

TEST(CharacterLayer, RegionFailures) {
  struct Case {
    const orvik_armor *coding;
    std::string raw;  // read to the terminator "#", then the region is closed
    std::string message;
  };
  const Case cases[] = {
      // End of input is fatal in a region, even when the data so far is whole.
      {&orvik_base64, "YWJj", "Unexpected end of file in coded data.\n"},
      {&orvik_base16, "", "Unexpected end of file in coded data.\n"},
      {&orvik_base16, "6g#", "Invalid coded data.\n"},
      {&orvik_base64, "YW*j#", "Invalid coded data.\n"},
      // The final checks: half a hex pair, an incomplete base64 group.
      {&orvik_base16, "616#", "Invalid coded data.\n"},
      {&orvik_base64, "YWJ#", "Invalid coded data.\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.raw);
    EXPECT_EXIT(
        {
          Reader r(k.raw);
          sexp_input_start_coding(&r.input, k.coding, '#');
          do sexp_get_char(&r.input);
          while (r.input.ctype == SEXP_NORMAL_CHAR);
          sexp_input_end_coding(&r.input);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), exact(k.message));
  }
}

TEST(CharacterLayer, RawReadBypassesTheOpenRegion) {
  Reader r("6;1#");
  sexp_input_start_coding(&r.input, &orvik_base16, '#');
  sexp_get_raw_char(&r.input);
  EXPECT_EQ(r.input.c, '6');
  sexp_get_raw_char(&r.input);
  EXPECT_EQ(r.input.c, ';');
}

TEST(CharacterLayer, ReadErrorNamesTheSystemError) {
  FILE *dir = std::fopen("/", "r");
  ASSERT_NE(dir, nullptr);
  sexp_input input;
  sexp_input_init(&input, dir);
  EXPECT_EXIT(sexp_get_char(&input), ::testing::ExitedWithCode(1), exact("Read error: Is a directory\n"));
  std::fclose(dir);
}

void *no_memory(void *, void *, size_t) { return nullptr; }

TEST(CharacterLayer, PushCharFailsWhenTheBufferCannotGrow) {
  Reader r("a");
  sexp_get_char(&r.input);
  orvik_buffer starved;
  orvik_buffer_init_realloc(&starved, nullptr, no_memory);
  EXPECT_EXIT(sexp_push_char(&r.input, &starved), ::testing::ExitedWithCode(1),
              exact("Virtual memory exhasuted.\n"));
}

// -- Token reader -----------------------------------------------------------

struct TokenCase {
  std::string input;
  std::string expected;  // as written by tokens()
};

TEST(TokenReader, AdvancedSyntax) {
  const TokenCase cases[] = {
      // Verbatim strings: any byte, the length counts them all.
      {"3:abc", "s:abc"},
      {"0:", "s:"},
      {"10:0123456789", "s:0123456789"},
      {std::string("3:\0\xff)", 5), "s:\\x00\\xff)"},
      {"3:abc3:def", "s:abc s:def"},
      // Empty strings in every notation.
      {"\"\"", "s:"},
      {"##", "s:"},
      {"||", "s:"},
      {"0\"\"", "s:"},
      {"0##", "s:"},
      // Quoted strings, with and without a length.
      {"3\"abc\"", "s:abc"},
      {"2\"\\n\\t\"", "s:\\x0a\\x09"},
      {"\"\\b\\t\\n\\f\\r\\\\\"", "s:\\x08\\x09\\x0a\\x0c\\x0d\\"},
      {"\"\\q\\'\\v\"", "s:q'\\x0b"},
      {"\"\\x41\"", "s:A"},
      {"\"a\\\"b\"", "s:a\"b"},
      {"\"a\tb\n\xff\"", "s:a\\x09b\\x0a\\xff"},
      // Line continuations: LF, CR, CR LF, LF CR; each pair is one break.
      {"\"a\\\nb\"", "s:ab"},
      {"\"a\\\rb\"", "s:ab"},
      {"\"a\\\r\nb\"", "s:ab"},
      {"\"a\\\n\rb\"", "s:ab"},
      {"\"a\\\n\nb\"", "s:a\\x0ab"},
      {"\"a\\\r\n\rb\"", "s:a\\x0db"},
      {"\"ab\\\n\"", "s:ab"},
      {"2\"ab\\\n\"", "s:ab"},
      {"\"\\\n\\n\"", "s:\\x0a"},
      {"1\"\\\r\n\\\na\"", "s:a"},
      // Hexadecimal and base64 strings.
      {"3#616263#", "s:abc"},
      {"#616263#", "s:abc"},
      {"#61 62\n6 3#", "s:abc"},
      {"3|YWJj|", "s:abc"},
      {"|YWJj|", "s:abc"},
      {"|YW\nJj|", "s:abc"},
      // Bare tokens end at the first byte that is not a token character.
      {"abc)", "s:abc )"},
      {"abc(", "s:abc ("},
      {":x", "s::x"},
      {"=", "s:="},
      {"a1b2-_./*+", "s:a1b2-_./*+"},
      {"a\"b\"", "s:a s:b"},
      // Brackets, white space, comments.
      {" \t\r\n( [ ] )\n", "( [ ] )"},
      {"; note\n", "c:; note"},
      {"; a\r\nb", "c:; a\\x0d s:b"},
      {";x", "c:;x"},
      {"(a;x)\n)", "( s:a c:;x) )"},
      // Transport regions: their decoded content is read as tokens.
      {"{}", "{ }"},
      {"{Mzpmb28=}", "{ s:foo }"},       // 3:foo
      {"{KDM6Zm9vKQ==}", "{ ( s:foo ) }"},  // (3:foo)
  };
  for (const TokenCase &k : cases) {
    SCOPED_TRACE(show(k.input));
    EXPECT_EQ(tokens(k.input, SEXP_ADVANCED), k.expected);
  }
}

TEST(TokenReader, CanonicalSyntax) {
  const TokenCase cases[] = {
      {"3:abc", "s:abc"},
      {"(3:abc(1:x))[1:t]1:v", "( s:abc ( s:x ) ) [ s:t ] s:v"},
      // Coded strings with a length have no mode test.
      {"3#616263#", "s:abc"},
      {"3|YWJj|", "s:abc"},
  };
  for (const TokenCase &k : cases) {
    SCOPED_TRACE(k.input);
    EXPECT_EQ(tokens(k.input, SEXP_CANONICAL), k.expected);
  }
}

TEST(TokenReader, LeavesTheByteAfterTheTokenCurrent) {
  const std::pair<std::string, char> cases[] = {
      {"abc)", ')'},         {"; note\nx", '\n'}, {"0:x", 'x'},       {"3:abcx", 'x'},
      {"3#616263#x", 'x'},   {"#61#x", 'x'},      {"\"a\"x", 'x'},    {"3\"abc\"x", 'x'},
      {"(x", 'x'},           {"{}x", 'x'},
  };
  for (const auto &[input, after] : cases) {
    SCOPED_TRACE(input);
    Reader r(input);
    sexp_get_char(&r.input);
    sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
    if (r.input.token == SEXP_TRANSPORT_START) sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
    EXPECT_EQ(r.input.ctype, SEXP_NORMAL_CHAR);
    EXPECT_EQ(r.input.c, after);
  }
}

TEST(TokenReader, EndOfInputOnEveryCall) {
  Reader r("3:abc");
  sexp_get_char(&r.input);
  sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
  EXPECT_EQ(r.input.token, SEXP_STRING);
  for (int i = 0; i < 3; i++) {
    sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
    EXPECT_EQ(r.input.token, SEXP_EOF);
  }
  EXPECT_EQ(r.bytes(), "abc") << "the end of input leaves the buffer alone";
}

TEST(TokenReader, BracketsAndTransportEndLeaveTheBufferAlone) {
  Reader r("3:abc()[]{}");
  sexp_get_char(&r.input);
  sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
  for (int i = 0; i < 6; i++) {
    sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
    EXPECT_EQ(r.bytes(), "abc") << show_token(r);
  }
}

// Counts the calls of the reallocation function.
void *counting_realloc(void *ctx, void *block, size_t length) {
  ++*static_cast<int *>(ctx);
  return orvik_realloc(nullptr, block, length);
}

TEST(TokenReader, ReusesTheBufferOnceItHoldsTheLongestString) {
  std::string input = "300:" + std::string(300, 'x') + "\"" + std::string(200, 'q') + "\" #" +
                      std::string(100, 'a') + "# |" + std::string(300, 'Y') + "| ;" +
                      std::string(250, 'c') + "\nshort";
  int calls = 0;  // outlives the reader, whose buffer calls back on release
  Reader r(input);
  orvik_buffer_clear(&r.string);
  orvik_buffer_init_realloc(&r.string, &calls, counting_realloc);
  sexp_get_char(&r.input);
  sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
  ASSERT_EQ(r.string.size, 300u);
  int after_first = calls;
  for (int i = 0; i < 5; i++) sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
  EXPECT_EQ(r.bytes(), "short");
  EXPECT_EQ(calls, after_first);
}

struct ErrorCase {
  sexp_mode mode;
  std::string input;
  std::string message;
};

TEST(TokenReader, Refusals) {
  const ErrorCase cases[] = {
      // What canonical mode refuses.
      {SEXP_CANONICAL, " 3:abc", "Whitespace encountered in canonical mode.\n"},
      {SEXP_CANONICAL, "3:abc\n", "Whitespace encountered in canonical mode.\n"},
      {SEXP_CANONICAL, "\t", "Whitespace encountered in canonical mode.\n"},
      {SEXP_CANONICAL, "\r", "Whitespace encountered in canonical mode.\n"},
      {SEXP_CANONICAL, ";x", "Comment encountered in canonical mode.\n"},
      {SEXP_CANONICAL, "{}", "Unexpected transport data in canonical mode.\n"},
      {SEXP_CANONICAL, "abc", "Encountered advanced string in canonical mode.\n"},
      {SEXP_CANONICAL, "\"abc\"", "Encountered advanced string in canonical mode.\n"},
      {SEXP_CANONICAL, "#616263#", "Encountered advanced string in canonical mode.\n"},
      {SEXP_CANONICAL, "|YWJj|", "Encountered advanced string in canonical mode.\n"},
      {SEXP_CANONICAL, "}", "Encountered advanced string in canonical mode.\n"},
      {SEXP_CANONICAL, "3\"abc\"", "Encountered quoted string in canonical mode.\n"},
      // Transport mode lets white space through but still refuses the
      // advanced strings.
      {SEXP_TRANSPORT, " \n;c\nabc", "Encountered advanced string in canonical mode.\n"},
      {SEXP_TRANSPORT, " 3\"abc\"", "Encountered quoted string in canonical mode.\n"},
      // Quoted strings.
      {SEXP_ADVANCED, "3\"ab\"", "Unexpected end of string.\n"},
      {SEXP_ADVANCED, "3\"abcd\"", "Quoted string longer than expected.\n"},
      {SEXP_ADVANCED, "0\"a\"", "Quoted string longer than expected.\n"},
      {SEXP_ADVANCED, "\"abc", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "\"abc\\", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "\"abc\\\n", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "3\"abc", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "\"\\o101\"", "Invalid octal escape.\n"},
      {SEXP_ADVANCED, "\"\\x4g\"", "Invalid hexadecimal escape.\n"},
      // Coded strings.
      {SEXP_ADVANCED, "2#616263#", "Coded string too long.\n"},
      {SEXP_ADVANCED, "2|YWJj|", "Coded string too long.\n"},
      {SEXP_ADVANCED, "4#616263#", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "4|YWJj|", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "3#616263", "Unexpected end of file in coded data.\n"},
      {SEXP_ADVANCED, "#6162", "Unexpected end of file in coded data.\n"},
      {SEXP_ADVANCED, "#616#", "Invalid coded data.\n"},
      {SEXP_ADVANCED, "1#616#", "Invalid coded data.\n"},
      {SEXP_ADVANCED, "#6x#", "Invalid coded data.\n"},
      {SEXP_ADVANCED, "|YWJ|", "Invalid coded data.\n"},
      // Length prefixes.
      {SEXP_ADVANCED, "01:a", "Invalid string.\n"},
      {SEXP_ADVANCED, "3 :abc", "Invalid string.\n"},
      {SEXP_ADVANCED, "3\n:abc", "Invalid string.\n"},
      {SEXP_ADVANCED, "3a", "Invalid string.\n"},
      {SEXP_ADVANCED, "3", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "3:ab", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "4294967295:", "Unexpected end of file.\n"},
      {SEXP_ADVANCED, "4294967296:", "String length too large.\n"},
      {SEXP_ADVANCED, "4294967300:", "String length too large.\n"},
      {SEXP_ADVANCED, "99999999999:", "String length too large.\n"},
      // Where no token can start.
      {SEXP_ADVANCED, "}", "Invalid token.\n"},
      {SEXP_ADVANCED, "<", "Invalid token.\n"},
      {SEXP_ADVANCED, "\f", "Invalid token.\n"},
      {SEXP_ADVANCED, "\v", "Invalid token.\n"},
      {SEXP_ADVANCED, std::string(1, '\0'), "Invalid token.\n"},
      {SEXP_ADVANCED, "\x80", "Invalid token.\n"},
      {SEXP_ADVANCED, "abc}", "Invalid token.\n"},
      // A transport region cut short.
      {SEXP_ADVANCED, "{Mzpm", "Unexpected end of file in coded data.\n"},
  };
  for (const ErrorCase &k : cases) {
    SCOPED_TRACE(show(k.input));
    EXPECT_EXIT(read_all(k.input, k.mode), ::testing::ExitedWithCode(1), exact(k.message));
  }
}

TEST(TokenReader, CodedStringWithLengthInsideTransportData) {
  // 3#616263# and 3|YWJj| in base64: read in canonical mode, as the parser
  // reads a region, they would need a second region.
  for (const char *region : {"{MyM2MTYyNjMj}", "{M3xZV0pqfA==}"}) {
    SCOPED_TRACE(region);
    Reader r(region);
    sexp_get_char(&r.input);
    sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
    ASSERT_EQ(r.input.token, SEXP_TRANSPORT_START);
    EXPECT_EXIT(sexp_get_token(&r.input, SEXP_CANONICAL, &r.string), ::testing::ExitedWithCode(1),
                exact("Coded string inside transport data is not supported.\n"));
  }
}

TEST(TokenReader, TransportTerminatorTooEarlyInsideAString) {
  // 3:fo in base64: the "}" comes while the string wants one more byte.
  Reader r("{Mzpmbw==}");
  sexp_get_char(&r.input);
  sexp_get_token(&r.input, SEXP_ADVANCED, &r.string);
  EXPECT_EXIT(sexp_get_token(&r.input, SEXP_CANONICAL, &r.string), ::testing::ExitedWithCode(1),
              exact("Unexpected end of file.\n"));
}

}  // namespace
