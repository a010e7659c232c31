// SPDX-License-Identifier: MIT
// The conversion loop of trevex on in-memory streams, checked against a
// plain recursive conversion of the same token stream on generated input.
#include "trevex/trevex.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sexp/string_output.hpp"

namespace {

// One list level per call: the layout as the straightforward recursion
// gives it, the reference for the iterative conversion.
void reference_item(sexp_parser *parser, sexp_compound_token *token, sexp_output *output, sexp_mode mode,
                    uint32_t indent) {
  if (mode == SEXP_TRANSPORT) {
    sexp_put_char(output, '{');
    sexp_put_code_start(output, &orvik_base64);
    reference_item(parser, token, output, SEXP_CANONICAL, 0);
    sexp_put_code_end(output);
    sexp_put_char(output, '}');
    return;
  }
  switch (token->type) {
    case SEXP_STRING:
      sexp_put_string(output, mode, &token->string);
      return;
    case SEXP_DISPLAY:
      sexp_put_char(output, '[');
      sexp_put_string(output, mode, &token->display);
      sexp_put_char(output, ']');
      sexp_put_string(output, mode, &token->string);
      return;
    case SEXP_COMMENT:
      if (mode == SEXP_ADVANCED) {
        sexp_put_data(output, static_cast<uint32_t>(token->string.size), token->string.contents);
        sexp_put_soft_newline(output, indent);
      }
      return;
    case SEXP_LIST_START: {
      sexp_put_char(output, '(');
      unsigned item = 0;
      for (;;) {
        sexp_parse(parser, token);
        if (token->type == SEXP_LIST_END) break;
        if (mode == SEXP_ADVANCED) {
          if (item == 0) {
            if (token->type == SEXP_COMMENT) {
              indent = output->pos;
              item++;
            }
          } else if (item == 1) {
            sexp_put_char(output, ' ');
            indent = output->pos;
          } else {
            sexp_put_newline(output, indent);
          }
        }
        reference_item(parser, token, output, mode, indent);
        item++;
      }
      sexp_put_char(output, ')');
      return;
    }
    default:
      FAIL() << "unexpected token " << token->type;
  }
}

// The converter's records reading `text` from memory and writing to a
// memory stream, set up in the main loop's order with the first character
// read; finish() releases them and returns what was written.
struct memory_run {
  FILE *in;
  char *buf = nullptr;
  size_t len = 0;
  FILE *out;
  sexp_input input;
  sexp_parser parser;
  sexp_compound_token token;
  sexp_output output;

  memory_run(const std::string &text, uint32_t width, int prefer_hex) {
    in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    out = open_memstream(&buf, &len);
    sexp_input_init(&input, in);
    sexp_parse_init(&parser, &input, SEXP_ADVANCED);
    sexp_compound_token_init(&token);
    sexp_output_init(&output, out, width, prefer_hex);
    sexp_get_char(&input);
  }

  std::string finish() {
    sexp_compound_token_clear(&token);
    std::fclose(out);
    std::fclose(in);
    std::string s(buf, len);
    std::free(buf);
    return s;
  }
};

// Runs a whole input through the reference conversion.
std::string reference_run(const std::string &text, sexp_mode mode, uint32_t width, int prefer_hex) {
  memory_run r(text, width, prefer_hex);
  for (sexp_parse(&r.parser, &r.token); r.token.type != SEXP_EOF; sexp_parse(&r.parser, &r.token)) {
    reference_item(&r.parser, &r.token, &r.output, mode, 0);
    if (mode != SEXP_CANONICAL) sexp_put_newline(&r.output, 0);
  }
  return r.finish();
}

std::string trevex_on(const std::string &text, const conv_options &o) {
  FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  conv_run run;
  conv_run_init(&run);
  EXPECT_EQ(trevex_run(&run, &o, in, out), 0);
  conv_run_clear(&run);
  std::fclose(out);
  std::fclose(in);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// Random advanced-syntax input: nested lists whose elements are tokens,
// quoted and binary strings, display hints and comments in every position.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string expression(int depth) {
    unsigned pick = below(depth > 0 ? 10 : 6);
    switch (pick) {
      case 0:
        return "abc";
      case 1:
        return "\"x y\"";
      case 2:
        return "#" + std::string(2 * (1 + below(40)), 'a') + "#";
      case 3:
        return "[t]" + std::string(1 + below(3), 'v');
      case 4:
        return "; c" + std::to_string(below(100)) + "\n";
      case 5:
        return "\"\"";
      default: {
        std::string s = "(";
        unsigned n = below(6);
        for (unsigned i = 0; i < n; i++) s += expression(depth - 1) + " ";
        return s + ")";
      }
    }
  }

 private:
  unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
  std::mt19937 rng_;
};

TEST(TrevexConvert, IterativeMatchesRecursive) {
  Generator gen(20240521);
  for (int round = 0; round < 300; round++) {
    std::string text;
    for (int i = 0; i < 3; i++) text += gen.expression(7) + "\n";
    for (sexp_mode mode : {SEXP_ADVANCED, SEXP_CANONICAL, SEXP_TRANSPORT}) {
      for (uint32_t width : {0u, 8u, 30u, 72u}) {
        for (int hex : {0, 1}) {
          conv_options o{mode, hex, 0, 0, width, nullptr, 0};
          ASSERT_EQ(trevex_on(text, o), reference_run(text, mode, width, hex))
              << "input " << testing::PrintToString(text) << " mode " << mode << " width " << width;
        }
      }
    }
  }
}

TEST(TrevexConvert, ConvertItemConsumesExactlyOneItem) {
  // sexp_convert_item on its own: the parser is left on the item's last
  // token, so the next item follows.
  const std::string text = "(a (b ; c\n d) e) f";
  memory_run r(text, 72, 0);
  sexp_parse(&r.parser, &r.token);
  sexp_convert_item(&r.parser, &r.token, &r.output, SEXP_ADVANCED, 2);
  EXPECT_EQ(r.parser.level, 1u);
  sexp_parse(&r.parser, &r.token);
  EXPECT_EQ(r.token.type, SEXP_STRING);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(r.token.string.contents), r.token.string.size), "f");
  // The indentation given applies to the item's own lines.
  EXPECT_EQ(r.finish(), "(a (b ; c\n      d)\n   e)");
}

}  // namespace
