// SPDX-License-Identifier: MIT
// The parser, driven from in-memory input in advanced mode as the converter
// uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sexp/input.hpp"
#include "stream_support.hpp"
#include "sexp/parse.hpp"

namespace {

std::string text(const orvik_buffer &b) {
  return std::string(reinterpret_cast<const char *>(b.contents), b.size);
}

// The converter's reading set-up over a temporary file holding `bytes`, in
// the calling order of the main loop.
class Parser {
 public:
  explicit Parser(const std::string &bytes) {
    f_ = file_holding(bytes);
    sexp_input_init(&input, f_);
    sexp_parse_init(&parser, &input, SEXP_ADVANCED);
    sexp_compound_token_init(&token);
    sexp_get_char(&input);
  }
  ~Parser() {
    sexp_compound_token_clear(&token);
    std::fclose(f_);
  }
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;

  // Parses one element and returns it as text: the string itself, "[HINT]STRING"
  // for a string with a display hint, the comment's text, "(" or ")", or
  // "EOF".
  std::string next() {
    sexp_parse(&parser, &token);
    switch (token.type) {
      case SEXP_STRING: return text(token.string);
      case SEXP_DISPLAY: return "[" + text(token.display) + "]" + text(token.string);
      case SEXP_COMMENT: return text(token.string);
      case SEXP_LIST_START: return "(";
      case SEXP_LIST_END: return ")";
      case SEXP_EOF: return "EOF";
      default: return "unexpected kind " + std::to_string(token.type);
    }
  }

  // The next `count` elements, space-separated.
  std::string next(int count) {
    std::string out;
    for (int i = 0; i < count; i++) out += (i ? " " : "") + next();
    return out;
  }

  sexp_input input;
  sexp_parser parser;
  sexp_compound_token token;

 private:
  FILE *f_;
};

// Every element up to the end of input, space-separated, without the end.
std::string elements(Parser &p) {
  std::string out;
  for (int n = 0; n < 100; n++) {
    std::string e = p.next();
    if (e == "EOF") return out;
    out += (out.empty() ? "" : " ") + e;
  }
  return out + " (no end)";
}

TEST(Parser, Elements) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"(a b)", "( a b )"},
      {"(a (b () c)) d", "( a ( b ( ) c ) ) d"},
      {"[text/plain]abc", "[text/plain]abc"},
      {"[ a ] b", "[a]b"},
      {"(x [#61#]|YWJj| y)", "( x [a]abc y )"},
      {"; c\n(a ; d\n)", "; c ( a ; d )"},
      // Transport regions stand for the expression they hold.
      {"{KDM6Zm9vKQ==}", "( foo )"},                     // (3:foo)
      {"(x {KDM6Zm9vKQ==})", "( x ( foo ) )"},
      {"{Mzpmb28=}", "foo"},                             // 3:foo
      {"(x {Mzpmb28=} y)", "( x foo y )"},
      {"{Mzpm\n  b28=}", "foo"},                         // line breaks in the region
      {"{Mzpmb28=}{Mzpmb28=}", "foo foo"},
      {"{KDE6YSgxOmIpKQ==}", "( a ( b ) )"},             // (1:a(1:b))
      {"{WzE6YV0xOmI=}", "[a]b"},                        // [1:a]1:b
      {"((({Mzpmb28=})))", "( ( ( foo ) ) )"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.input);
    Parser p(k.input);
    EXPECT_EQ(elements(p), k.expected);
    EXPECT_EQ(p.next(), "EOF") << "the end of input again";
    EXPECT_EQ(p.parser.level, 1u);
    EXPECT_EQ(p.parser.transport, 0u);
  }
}

TEST(Parser, CountsLevelsAcrossListsAndRegions) {
  // (a {KDM6Zm9vKQ==}) holds (3:foo) inside a region inside a list.
  Parser p("(a {KDM6Zm9vKQ==})");
  const struct {
    const char *element;
    uint32_t level, transport;
  } steps[] = {
      {"(", 2, 0}, {"a", 2, 0}, {"(", 4, 3}, {"foo", 4, 3}, {")", 2, 0}, {")", 1, 0}, {"EOF", 1, 0},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.element);
    EXPECT_EQ(p.next(), s.element);
    EXPECT_EQ(p.parser.level, s.level);
    EXPECT_EQ(p.parser.transport, s.transport);
  }
}

TEST(Parser, Failures) {
  struct Case {
    std::string input;
    std::string before;  // the elements delivered before the failure
    std::string message;
  };
  const Case cases[] = {
      // Lists.
      {"(a", "( a", "Unexpected end of file.\n"},
      {")", "", "Unmatched end of list.\n"},
      {"(a))", "( a )", "Unmatched end of list.\n"},
      // Display hints: exactly a string, "]" and a string.
      {"[a](", "", "Syntax error.\n"},
      {"[(a)]b", "", "Syntax error.\n"},
      {"[a", "", "Syntax error.\n"},
      {"[a]", "", "Syntax error.\n"},
      {"[a b]c", "", "Syntax error.\n"},
      {"[a;c\n]b", "", "Syntax error.\n"},
      {"[a]{Mzpmb28=}", "", "Syntax error.\n"},
      {"[a][b]c", "", "Syntax error.\n"},
      // A "]" where an element is expected.
      {"]", "", "Unmatched end of display hint.\n"},
      {"(a ]", "( a", "Unmatched end of display hint.\n"},
      {"{XQ==}", "", "Unmatched end of display hint.\n"},  // ]
      // Transport regions.
      {"{KQ==}", "", "Unmatched end of list in transport encoded data.\n"},       // )
      {"(a {KQ==})", "( a", "Unmatched end of list in transport encoded data.\n"},
      {"{KDM6Zm9v}", "( foo", "Unexpected end of transport encoding.\n"},          // (3:foo
      {"{}", "", "Unexpected end of transport encoding.\n"},
      {"(a {})", "( a", "Unexpected end of transport encoding.\n"},
      {"{Mzpmb28zOmJhcg==}", "", "Syntax error.\n"},                               // 3:foo3:bar
      {"{Mzpmb28=", "", "Unexpected end of file in coded data.\n"},
      {"{Mzpmbw==}", "", "Unexpected end of file.\n"},                             // 3:fo
      {"{Mzpmb28}", "", "Invalid coded data.\n"},  // 3:foo, unpadded
      {"{!!}", "", "Invalid coded data.\n"},
      // Inside a region the content is canonical.
      {"{O3gK}", "", "Comment encountered in canonical mode.\n"},                   // ;x\n
      {"{KDE6YSAxOmIp}", "( a", "Whitespace encountered in canonical mode.\n"},      // (1:a 1:b)
      {"{YWJj}", "", "Encountered advanced string in canonical mode.\n"},           // abc
      {"{ImFiYyI=}", "", "Encountered advanced string in canonical mode.\n"},       // "abc"
      {"{MyJhYmMi}", "", "Encountered quoted string in canonical mode.\n"},         // 3"abc"
      {"{ew==}", "", "Unexpected transport data in canonical mode.\n"},             // {
      {"{MyM2MTYyNjMj}", "", "Coded string inside transport data is not supported.\n"},  // 3#616263#
      {"{M3xZV0pqfA==}", "", "Coded string inside transport data is not supported.\n"},  // 3|YWJj|
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.input);
    Parser p(k.input);
    int count = k.before.empty() ? 0 : 1 + static_cast<int>(std::count(k.before.begin(), k.before.end(), ' '));
    ASSERT_EQ(p.next(count), k.before);
    EXPECT_EXIT(p.next(), ::testing::ExitedWithCode(1), exact(k.message));
  }
}

TEST(Parser, NestingStopsAtTheRangeOfTheLevel) {
  {
    Parser p("(");
    p.parser.level = UINT32_MAX - 1;
    EXPECT_EQ(p.next(), "(");
    EXPECT_EQ(p.parser.level, UINT32_MAX);
  }
  for (const char *input : {"(", "{Mzpmb28=}"}) {
    SCOPED_TRACE(input);
    Parser p(input);
    p.parser.level = UINT32_MAX;
    EXPECT_EXIT(p.next(), ::testing::ExitedWithCode(1), exact("Nesting too deep.\n"));
  }
}

// The parser's in-line path takes a list start or end and a verbatim
// string the window holds, as sexp_parse would; it reads nothing and
// leaves every check of sexp_parse to it (the deepest nesting, an end
// with no list open, a region). Without a window (the portable build) it
// takes nothing.
TEST(Parser, BufferedPathTakesOnlyWhatNeedsNoCheck) {
  struct Case {
    const char *input;
    uint32_t level;
    bool taken;
    const char *element;  // as sexp_parse reads it
    uint32_t level_after;  // 0: not checked
    int before = 0;        // elements read with sexp_parse first
  } cases[] = {
      {"(a)", 1, true, "(", 2},
      {")a", 2, true, ")", 1},
      {"3:abc)", 2, true, "abc", 2},
      {")", 1, false, "", 0},  // no list open: sexp_parse's message
      {"(", UINT32_MAX, false, "", 0},  // sexp_parse's nesting check
      {"abc ", 2, false, "abc", 2},
      {"{KGEp}", 1, false, "(", 0},
      // Inside a transport region, after its "(": "(3:abc)".
      {"{KDM6YWJjKQ==}", 1, false, "abc", 0, 1},
      {"\"abc\" ", 1, false, "abc", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    Parser p(c.input);
    p.parser.level = c.level;
    p.next(c.before);
    bool windowed = sexp_input_windowed(&p.input);
    bool taken = sexp_parse_buffered(&p.parser, &p.token);
    EXPECT_EQ(taken, windowed && c.taken);
    if (taken) {
      EXPECT_EQ(p.parser.level, c.level_after);
      EXPECT_EQ(p.token.type == SEXP_STRING ? text(p.token.string)
                                             : p.token.type == SEXP_LIST_START ? "(" : ")",
                c.element);
    } else {
      // Nothing was read: sexp_parse still finds the element.
      if (*c.element) {
        EXPECT_EQ(p.next(), c.element);
      }
      if (c.level_after) {
        EXPECT_EQ(p.parser.level, c.level_after);
      }
    }
  }
}

}  // namespace
