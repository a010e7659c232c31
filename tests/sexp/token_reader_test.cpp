// SPDX-License-Identifier: MIT
// The token reader, driven from in-memory input; and its verbatim strings
// read in runs against the same read one byte at a time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/misc.hpp"
#include "fastpath_outcome.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"
#include "orvik/buffer.hpp"
#include "reader_support.hpp"
#include "sexp/input.hpp"
#include "sexp/input_internal.hpp"
#include "sexp/token_reader.hpp"
#include "sexp/token_reader_internal.hpp"
#include "stream_support.hpp"

namespace {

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

// -- Verbatim strings in runs ----------------------------------------------
//
// The verbatim string read in runs, outside and inside a decoded region,
// against the same read one byte at a time through sexp_next_char and
// sexp_push_char: the same string, the same current character, the same
// decoder state and the same bytes left in the stream, or the same
// diagnostic, for inputs that end, fail or change line at and around the
// edges of the blocks the runs are taken in.

// A read-only stream over bytes that fails with EIO once `fail_at` bytes
// have been read (never when fail_at is npos).
struct failing_source {
  std::string bytes;
  size_t pos = 0;
  size_t fail_at = std::string::npos;
};

ssize_t failing_read(void *cookie, char *buf, size_t size) {
  auto *src = static_cast<failing_source *>(cookie);
  if (src->pos >= src->fail_at) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min(size, std::min(src->bytes.size(), src->fail_at) - src->pos);
  std::memcpy(buf, src->bytes.data() + src->pos, n);
  src->pos += n;
  return static_cast<ssize_t>(n);
}

FILE *open_source(failing_source *src) {
  cookie_io_functions_t io{};
  io.read = failing_read;
  return fopencookie(src, "r", io);
}

// The reallocation of a buffer whose memory runs out beyond `limit` bytes.
size_t realloc_limit;
void *limited_realloc(void *ctx, void *block, size_t length) {
  if (length > realloc_limit) return nullptr;
  return orvik_realloc(ctx, block, length);
}

// How a region is open while the string is read.
enum class region { none, base64, base16 };

struct scenario {
  std::string input;  // the raw stream, starting at the string's first digit or the region's text
  region open = region::none;
  size_t fail_at = std::string::npos;  // a read error after this many raw bytes
  size_t memory = 0;                   // nonzero: the string buffer may not grow beyond this
};

// The old verbatim read: one sexp_next_char and one sexp_push_char a byte.
void read_one_byte_at_a_time(sexp_input *input, orvik_buffer *string) {
  orvik_buffer_reset(string);
  input->token = SEXP_STRING;
  uint32_t length = input->c - '0';
  for (uint8_t c; (c = sexp_next_char(input)) >= '0' && c <= '9';) length = length * 10 + (c - '0');
  if (input->c != ':') die("Invalid string.\n");
  for (uint32_t i = 0; i < length; i++) {
    sexp_next_char(input);
    sexp_push_char(input, string);
  }
  sexp_get_char(input);
}

// Reads the string of `s` with the given reader and reports everything the
// reader leaves behind.
outcome read_with(const scenario &s, void (*reader)(sexp_input *, orvik_buffer *)) {
  return run_outcome([&](FILE *report) {
    failing_source src{s.input, 0, s.fail_at};
    FILE *f = open_source(&src);
    sexp_input input;
    sexp_input_init(&input, f);
    orvik_buffer string;
    if (s.memory) {
      realloc_limit = s.memory;
      orvik_buffer_init_realloc(&string, nullptr, limited_realloc);
    } else {
      orvik_buffer_init(&string);
    }
    if (s.open == region::base64) sexp_input_start_coding(&input, &orvik_base64, '}');
    if (s.open == region::base16) sexp_input_start_coding(&input, &orvik_base16, '#');
    sexp_get_char(&input);
    reader(&input, &string);

    std::fprintf(report, "string %zu:", string.size);
    std::fwrite(string.contents, 1, string.size, report);
    std::fprintf(report, "\nctype %d c %d\n", input.ctype, input.ctype == SEXP_NORMAL_CHAR ? input.c : -1);
    if (s.open == region::base64)
      std::fprintf(report, "base64 %u %u %u\n", input.state.base64.word, input.state.base64.bits,
                   input.state.base64.padding);
    if (s.open == region::base16)
      std::fprintf(report, "base16 %u %u\n", input.state.hex.word, input.state.hex.bits);
    std::fprintf(report, "rest:");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) std::fwrite(buf, 1, n, report);
  });
}

void fast_reader(sexp_input *input, orvik_buffer *string) { sexp_get_string_length(input, SEXP_CANONICAL, string); }

void expect_same(const scenario &s, const std::string &what) {
  outcome slow = read_with(s, read_one_byte_at_a_time);
  outcome fast = read_with(s, fast_reader);
  EXPECT_EQ(fast, slow) << what;
}

std::string base64(const std::string &bytes) {
  std::string out(orvik_base64_encode_length(static_cast<uint32_t>(bytes.size())) + 3, '\0');
  base64_encode_ctx ctx;
  orvik_base64_encode_init(&ctx);
  uint8_t *dst = reinterpret_cast<uint8_t *>(out.data());
  uint32_t n = orvik_base64_encode_update(&ctx, dst, static_cast<uint32_t>(bytes.size()),
                                          reinterpret_cast<const uint8_t *>(bytes.data()));
  n += orvik_base64_encode_final(&ctx, dst + n);
  out.resize(n);
  return out;
}

std::string base16(const std::string &bytes) {
  std::string out(2 * bytes.size(), '\0');
  orvik_base16_encode_update(reinterpret_cast<uint8_t *>(out.data()), static_cast<uint32_t>(bytes.size()),
                             reinterpret_cast<const uint8_t *>(bytes.data()));
  return out;
}

// Breaks text into lines of `width` characters, each line after the first
// indented by `indent` spaces, as the writer wraps a region.
std::string wrap(const std::string &text, size_t width, size_t indent) {
  if (width == 0) return text;
  std::string out;
  for (size_t i = 0; i < text.size(); i += width) {
    if (i) out += '\n' + std::string(indent, ' ');
    out += text.substr(i, width);
  }
  return out;
}

// Lengths at the edges of the buffer's doublings and of the 16384
// characters a region is read in (12288 bytes of base64, 8192 of base16).
const std::vector<size_t> lengths = {1, 2, 3, 4, 63, 64, 65, 129, 8191, 8192, 8193, 12287, 12288, 12289, 40000};

TEST(VerbatimRuns, PlainStringsAndWhatFollowsThem) {
  for (size_t length : lengths) {
    std::string data = random_bytes(length, static_cast<unsigned>(length));
    std::string input = std::to_string(length) + ":" + data + "(rest";
    expect_same({input}, "length " + std::to_string(length));
    // Ending at every place near the end and at the start of the data.
    std::string head = std::to_string(length) + ":";
    for (size_t cut : {head.size(), head.size() + 1, head.size() + length - 1, head.size() + length}) {
      if (cut > input.size()) continue;
      expect_same({input.substr(0, cut)}, "length " + std::to_string(length) + " cut at " + std::to_string(cut));
      expect_same({input, region::none, cut}, "length " + std::to_string(length) + " error at " + std::to_string(cut));
    }
  }
}

TEST(VerbatimRuns, ReadErrorsInsideLongStrings) {
  std::string data = random_bytes(100000, 5);
  std::string input = "100000:" + data;
  for (size_t at : {size_t{7}, size_t{4096}, size_t{4103}, size_t{65543}, size_t{99999}})
    expect_same({input, region::none, at}, "error at " + std::to_string(at));
}

TEST(VerbatimRuns, MemoryRunsOutAtTheSameByte) {
  // The buffer grows 64, 128, 256: a limit of 200 bytes fails on byte 129.
  std::string data = random_bytes(300, 9);
  std::string input = "300:" + data;
  for (size_t cut : {size_t{4 + 128}, size_t{4 + 129}, size_t{4 + 300}})
    expect_same({input.substr(0, cut), region::none, std::string::npos, 200}, "cut at " + std::to_string(cut));
}

TEST(VerbatimRuns, Base64RegionsWrappedAnyWay) {
  for (size_t length : lengths) {
    std::string data = random_bytes(length, static_cast<unsigned>(length) + 1);
    std::string text = base64(std::to_string(length) + ":" + data + "()");
    for (size_t width : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{71}, size_t{76}}) {
      std::string input = wrap(text, width, width == 71 ? 1 : 0) + "}after";
      expect_same({input, region::base64},
                  "length " + std::to_string(length) + " width " + std::to_string(width));
    }
  }
}

TEST(VerbatimRuns, Base64RegionsThatEndOrFailEarly) {
  for (size_t length : {size_t{5}, size_t{12288}, size_t{12300}, size_t{20000}}) {
    std::string data = random_bytes(length, static_cast<unsigned>(length) + 2);
    std::string text = wrap(base64(std::to_string(length) + ":" + data), 72, 1);
    std::string head = base64(std::to_string(length) + ":").substr(0, 4);
    // Places near the start, at the edges of a 16384-character read and
    // near the end of the text.
    std::vector<size_t> places = {head.size(), head.size() + 1, head.size() + 2, 16383, 16384, 16385,
                                  16388, text.size() - 2, text.size() - 1};
    for (size_t at : places) {
      if (at >= text.size()) continue;
      std::string where = "length " + std::to_string(length) + " at " + std::to_string(at);
      expect_same({text.substr(0, at), region::base64}, where + ": end of input");
      expect_same({text.substr(0, at) + "}" + text.substr(at), region::base64}, where + ": terminator");
      expect_same({text.substr(0, at) + "*" + text.substr(at), region::base64}, where + ": invalid character");
      expect_same({text.substr(0, at) + "=" + text.substr(at), region::base64}, where + ": padding");
      expect_same({text + "}", region::base64, at}, where + ": read error");
    }
  }
}

TEST(VerbatimRuns, PaddingInsideTheStringEndsIt) {
  // "3:" is two characters; padding after them leaves the string short.
  std::string text = base64("3:") + base64("abc");
  expect_same({text + "}", region::base64}, "padded prefix");
  expect_same({base64("3:a") + "QQ==}", region::base64}, "padding, then data");
}

TEST(VerbatimRuns, Base16Regions) {
  for (size_t length : {size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{9000}}) {
    std::string data = random_bytes(length, static_cast<unsigned>(length) + 3);
    std::string text = base16(std::to_string(length) + ":" + data);
    expect_same({wrap(text, 64, 0) + "#z", region::base16}, "length " + std::to_string(length));
    for (size_t at : {size_t{5}, size_t{16383}, size_t{16384}, text.size() - 1}) {
      if (at >= text.size()) continue;
      std::string where = "length " + std::to_string(length) + " at " + std::to_string(at);
      expect_same({text.substr(0, at) + "#" + text.substr(at), region::base16}, where + ": terminator");
      expect_same({text.substr(0, at) + "g" + text.substr(at), region::base16}, where + ": invalid character");
      expect_same({text.substr(0, at), region::base16}, where + ": end of input");
    }
  }
}

}  // namespace
