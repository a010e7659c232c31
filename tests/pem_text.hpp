// SPDX-License-Identifier: MIT
// The body lines of a PEM text, as the key tests take them from a fixture.
#ifndef TESTS_PEM_TEXT_HPP
#define TESTS_PEM_TEXT_HPP

#include <string>

// The lines of the PEM text without its BEGIN and END lines, each with its
// line feed.
inline std::string pem_body(const std::string &pem) {
  std::string out;
  size_t pos = 0;
  while (pos < pem.size()) {
    size_t end = pem.find('\n', pos);
    end = end == std::string::npos ? pem.size() : end + 1;
    std::string line = pem.substr(pos, end - pos);
    if (line.rfind("-----", 0) != 0) out += line;
    pos = end;
  }
  return out;
}

#endif
