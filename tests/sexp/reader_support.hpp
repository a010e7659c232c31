// SPDX-License-Identifier: MIT
// The reader's unit tests' set-up: a sexp_input over a file holding bytes
// of the test's own.
#ifndef TESTS_SEXP_READER_SUPPORT_HPP
#define TESTS_SEXP_READER_SUPPORT_HPP

#include <cstdio>
#include <string>

#include "orvik/buffer.hpp"
#include "sexp/input.hpp"
#include "stream_support.hpp"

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

#endif
