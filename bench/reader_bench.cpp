// SPDX-License-Identifier: MIT
// The token reader and the writer on memory streams: small advanced
// expressions read to the end, the same converted to canonical output, and
// one long verbatim string.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "sexp/input.hpp"
#include "sexp/output.hpp"
#include "sexp/parse.hpp"
#include "sexp/string_output.hpp"
#include "sexp/token_reader.hpp"

namespace {

// Whole entries are appended until the text holds at least `size` bytes, so it always ends on a
// closed list and may run past `size` by part of one entry. Only the counter varies: entry 98
// carries k1 (98 % 97) and x686.
std::string small_expressions(size_t size) {
  std::string s;
  for (unsigned i = 0; s.size() < size; i++)
    s += "(entry-" + std::to_string(i) + " (name \"user " + std::to_string(i) +
         " of the group\") (tag (* set read write)) ([text/plain]k" + std::to_string(i % 97) + ") (id x" +
         std::to_string(i * 7) + "))\n";
  return s;
}

// Every token of `text` through sexp_get_token.
void read_tokens(benchmark::State &state, const std::string &text, sexp_mode mode) {
  // The stream, reader and string buffer are set up afresh in each pass, so their cost is part of
  // the time measured.
  for (auto _ : state) {
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    sexp_input input;
    sexp_input_init(&input, f);
    orvik_buffer string;
    orvik_buffer_init(&string);
    // The first character has to be read before the first token is asked for.
    sexp_get_char(&input);
    // One string buffer serves all tokens of a pass and is released only after the end token.
    do sexp_get_token(&input, mode, &string);
    while (input.token != SEXP_EOF);
    orvik_buffer_clear(&string);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void tokens_small(benchmark::State &state) { read_tokens(state, small_expressions(1 << 20), SEXP_ADVANCED); }
BENCHMARK(tokens_small);

void tokens_verbatim(benchmark::State &state) {
  // The length prefix must equal the count of bytes after the colon: 1 << 22 gives "4194304:" and
  // then 4194304 bytes.
  read_tokens(state, std::to_string(1 << 22) + ":" + std::string(1 << 22, 'v'), SEXP_CANONICAL);
}
BENCHMARK(tokens_verbatim);

// Parsed elements written back through sexp_put_string, flat: what the
// converter costs beyond the reader, without its list layout.
void parse_and_write(benchmark::State &state, sexp_mode out_mode) {
  std::string text = small_expressions(1 << 20);
  FILE *sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    FILE *f = fmemopen(text.data(), text.size(), "r");
    sexp_input input;
    sexp_input_init(&input, f);
    sexp_parser parser;
    // Input is parsed as advanced whatever `out_mode` is, so the two conversions differ only in
    // their writing.
    sexp_parse_init(&parser, &input, SEXP_ADVANCED);
    sexp_compound_token token;
    sexp_compound_token_init(&token);
    sexp_output output;
    sexp_output_init(&output, sink, 72, 0);
    sexp_get_char(&input);
    // Parsing before each test keeps the end token out of the body; token types not named there
    // are dropped.
    for (sexp_parse(&parser, &token); token.type != SEXP_EOF; sexp_parse(&parser, &token)) {
      if (token.type == SEXP_STRING) sexp_put_string(&output, out_mode, &token.string);
      else if (token.type == SEXP_LIST_START) sexp_put_char(&output, '(');
      else if (token.type == SEXP_LIST_END) sexp_put_char(&output, ')');
    }
    sexp_compound_token_clear(&token);
    std::fclose(f);
  }
  std::fclose(sink);
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void convert_small_canonical(benchmark::State &state) { parse_and_write(state, SEXP_CANONICAL); }
BENCHMARK(convert_small_canonical);

void convert_small_advanced(benchmark::State &state) { parse_and_write(state, SEXP_ADVANCED); }
BENCHMARK(convert_small_advanced);

}  // namespace
