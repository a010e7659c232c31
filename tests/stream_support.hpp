// SPDX-License-Identifier: MIT
// Helpers for tests that read from streams made in memory, check the exact
// fatal message a run ends with, or need repeatable random data.
#ifndef TESTS_STREAM_SUPPORT_HPP
#define TESTS_STREAM_SUPPORT_HPP

#include <cstdio>
#include <random>
#include <string>

// A regular expression matching exactly `message` as the whole of stderr.
inline std::string exact(const std::string &message) {
  std::string re = "^";
  for (char c : message) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re + "$";
}

// A temporary file holding `bytes`, positioned at its start. A file rather
// than a memory stream, so that empty input needs no special case.
inline FILE *file_holding(const std::string &bytes) {
  FILE *f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// n bytes from a generator seeded with `seed`: the same for every run.
inline std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto &c : s) c = static_cast<char>(gen());
  return s;
}

#endif
