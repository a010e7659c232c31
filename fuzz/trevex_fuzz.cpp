// SPDX-License-Identifier: MIT
// Runs the converter end to end on arbitrary bytes: in the canonical,
// advanced, hex and transport syntaxes, with --once, and with hashing.
//
// Reading is the same whatever the output syntax, so every run must agree
// on success or failure. When the input is valid, each output read back
// must give the input's canonical form again, the canonical form must be a
// fixed point, and the digest lines must be those of the canonical form.
// Each run's output on a line-buffered stream must be the same bytes, and
// so must its output when both streams are unbuffered, which takes every
// byte through the one-byte paths; each must also leave the input at the
// same place, also after an error, for whoever reads on, and where it counts
// positions (with --once, and in the hex syntax), say it ended at the same
// place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_exit.hpp"
#include "orvik/hash.hpp"
#include "sexp/parse.hpp"
#include "trevex/trevex.hpp"

namespace {

struct outcome {
  int failed;  // the run ended in a fatal diagnostic
  std::string out;
  long unread_from = 0;  // where the next reader of the input starts
  sexp_position place{};  // where the reader ended, where it counts positions
};

conv_options options(sexp_mode mode, uint32_t width) {
  conv_options o;
  o.mode = mode;
  o.prefer_hex = 0;
  o.once = 0;
  o.lock = 0;
  o.width = width;
  o.hash = nullptr;
  o.positions = 0;
  return o;
}

FILE *open_input(const void *data, size_t size) {
  // A memory stream needs at least one byte.
  FILE *in = size ? fmemopen(const_cast<void *>(data), size, "r") : std::fopen("/dev/null", "r");
  if (!in) std::abort();
  return in;
}

// Runs the conversion with its output on `out`, which is closed after it,
// and sets *unread_from to the place in the input where it stopped; with
// one_byte, the input is read through an unbuffered stream.
int convert_to(const std::string &input, const conv_options &o, FILE *out, long *unread_from,
               sexp_position *place, bool one_byte = false) {
  FILE *in = open_input(input.data(), input.size());
  if (one_byte) std::setvbuf(in, nullptr, _IONBF, 0);
  conv_run run;
  conv_run_init(&run);
  int failed = fuzz_guard([&] { trevex_run(&run, &o, in, out); });
  if (o.positions) *place = sexp_input_position(&run.input);
  conv_run_clear(&run);
  *unread_from = std::ftell(in);
  std::fclose(in);
  std::fclose(out);
  return failed;
}

outcome convert(const std::string &input, const conv_options &o) {
  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  if (!out) std::abort();
  long unread_from;
  sexp_position place{};
  int failed = convert_to(input, o, out, &unread_from, &place);
  outcome r{failed, std::string(text, length), unread_from, place};
  std::free(text);
  return r;
}

ssize_t append_to_string(void *cookie, const char *data, size_t size) {
  static_cast<std::string *>(cookie)->append(data, size);
  return static_cast<ssize_t>(size);
}

// The conversion on a line-buffered stream, as on a terminal, with a
// buffer of `buffer` bytes: the writer may not store into such a stream's
// buffer itself. With a buffer of 0, both streams are unbuffered instead,
// so that no window is ever shown.
outcome convert_line_buffered(const std::string &input, const conv_options &o, size_t buffer) {
  outcome r{0, ""};
  cookie_io_functions_t io{};
  io.write = append_to_string;
  FILE *out = fopencookie(&r.out, "w", io);
  if (!out) std::abort();
  if (buffer)
    std::setvbuf(out, nullptr, _IOLBF, buffer);
  else
    std::setvbuf(out, nullptr, _IONBF, 0);
  r.failed = convert_to(input, o, out, &r.unread_from, &r.place, buffer == 0);
  return r;
}

// convert, and the same conversion on a line-buffered stream and one byte
// at a time, which must give the same bytes, the same end and the same
// place where the input stops.
outcome convert_both(const std::string &input, const conv_options &o, size_t buffer) {
  outcome r = convert(input, o);
  for (size_t b : {buffer, size_t{0}}) {
    outcome other = convert_line_buffered(input, o, b);
    if (other.failed != r.failed || other.out != r.out || other.unread_from != r.unread_from) std::abort();
    if (other.place.offset != r.place.offset || other.place.line != r.place.line ||
        other.place.column != r.place.column)
      std::abort();
  }
  return r;
}

// Whether a comment stands at the top level: in the transport syntax it
// becomes an empty region, which does not read back, and under --hash the
// digest of nothing, which the canonical form does not show. Called on valid
// input only.
bool has_top_level_comment(const std::string &input) {
  FILE *in = open_input(input.data(), input.size());
  sexp_input reader;
  sexp_parser parser;
  sexp_compound_token token;
  sexp_compound_token_init(&token);
  sexp_input_init(&reader, in);
  sexp_parse_init(&parser, &reader, SEXP_ADVANCED);
  bool found = false;
  int failed = fuzz_guard([&] {
    sexp_get_char(&reader);
    for (uint64_t depth = 0;;) {
      sexp_parse(&parser, &token);
      if (token.type == SEXP_EOF) break;
      if (token.type == SEXP_LIST_START) depth++;
      if (token.type == SEXP_LIST_END) depth--;
      if (token.type == SEXP_COMMENT && depth == 0) found = true;
    }
  });
  sexp_compound_token_clear(&token);
  std::fclose(in);
  if (failed) std::abort();
  return found;
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The tools' own diagnostics are expected; the sanitizers' still reach
  // file descriptor 2.
  stderr = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  // The width follows the input's size, so that mutations try them all; 1
  // is below the ten characters every wrapped line gets.
  static constexpr uint32_t widths[] = {0, 1, 8, 72};
  const uint32_t width = widths[size % 4];
  // A terminal's buffer, and small ones that fill within one line.
  static constexpr size_t line_buffers[] = {1024, 1, 17, 100};
  const size_t line_buffer = line_buffers[size / 4 % 4];

  const outcome canonical = convert_both(input, options(SEXP_CANONICAL, width), line_buffer);
  const outcome advanced = convert_both(input, options(SEXP_ADVANCED, width), line_buffer);
  conv_options hex_options = options(SEXP_ADVANCED, width);
  hex_options.prefer_hex = 1;
  hex_options.positions = 1;
  const outcome hex = convert_both(input, hex_options, line_buffer);
  const outcome transport = convert_both(input, options(SEXP_TRANSPORT, width), line_buffer);
  conv_options hash_options = options(SEXP_CANONICAL, width);
  hash_options.hash = size % 2 ? &orvik_md5 : &orvik_sha1;
  const outcome hash = convert_both(input, hash_options, line_buffer);
  conv_options once_options = options(SEXP_ADVANCED, width);
  once_options.once = 1;
  once_options.positions = 1;
  const outcome once = convert_both(input, once_options, line_buffer);

  require(advanced.failed == canonical.failed);
  require(hex.failed == canonical.failed);
  require(transport.failed == canonical.failed);
  require(hash.failed == canonical.failed);
  // A whole run reads all of the input and ends after its last byte.
  if (!hex.failed) require(hex.place.offset == size);
  // Output already written stays written: the first item ends the same way
  // in every run that got as far.
  if (!once.failed) require(advanced.out.compare(0, once.out.size(), once.out) == 0);
  if (canonical.failed) return 0;

  const conv_options to_canonical = options(SEXP_CANONICAL, 0);
  const outcome again = convert(canonical.out, to_canonical);
  require(!again.failed && again.out == canonical.out);
  for (const outcome *written : {&advanced, &hex}) {
    const outcome back = convert(written->out, to_canonical);
    require(!back.failed && back.out == canonical.out);
  }
  if (has_top_level_comment(input)) return 0;
  const outcome back = convert(transport.out, to_canonical);
  require(!back.failed && back.out == canonical.out);
  const outcome rehash = convert(canonical.out, hash_options);
  require(!rehash.failed && rehash.out == hash.out);
  return 0;
}
