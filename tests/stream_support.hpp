// Helpers for tests that read from streams made in memory and check the
// exact fatal message a run ends with.
#ifndef TESTS_STREAM_SUPPORT_HPP
#define TESTS_STREAM_SUPPORT_HPP

#include <cstdio>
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

#endif
