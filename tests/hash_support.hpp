// SPDX-License-Identifier: MIT
// Helpers of the hash tests: a digest as the lower-case hexadecimal text
// the tables hold, and a string's bytes as a message.
#ifndef TESTS_HASH_SUPPORT_HPP
#define TESTS_HASH_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string hex(const uint8_t *p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

inline const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

#endif
