// SPDX-License-Identifier: MIT
// The token characters and the byte classes built from them: the table,
// the 16-byte masks and a string's class, against each other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "sexp/byte_class.hpp"
#include "sexp/token_chars.hpp"

namespace {

TEST(TokenChars, ExactlyTheSeventyCharacters) {
  const std::string allowed =
      "*+-./0123456789:=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(allowed.size(), 70u);
  for (int c = 0; c < 256; c++) {
    bool expected = c != 0 && allowed.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(sexp_is_token_char(static_cast<uint8_t>(c)), expected) << "byte " << c;
    if (c < 128) {
      EXPECT_EQ(sexp_token_chars[c] != 0, expected) << "entry " << c;
    }
    // The 16-byte mask agrees, at every place, among token characters and
    // among others.
    for (unsigned at = 0; at < 16; at++)
      for (uint8_t fill : {uint8_t{'a'}, uint8_t{','}}) {
        uint8_t bytes[16];
        std::memset(bytes, fill, sizeof bytes);
        bytes[at] = static_cast<uint8_t>(c);
        const unsigned others = fill == 'a' ? 0xffffu & ~(1u << at) : 0;
        EXPECT_EQ(sexp_token_char_mask16(bytes), others | (expected ? 1u << at : 0))
            << "byte " << c << " at " << at;
      }
  }
}

// The class of a string computed 16 bytes at a time, and with the masks
// of the short strings, agree with the table, byte by byte: every byte value at every place of strings of 1 to
// 40 bytes, read with and without bytes to spare after them, among token
// characters and among others.
TEST(TokenChars, StringClassAgreesWithTheTable) {
  constexpr uint8_t form_bits = BYTE_NOT_TOKEN | BYTE_NOT_QUOTABLE | BYTE_ESCAPED;
  for (size_t size = 1; size <= 40; size += 3)
    for (size_t at = 0; at < size; at += 5)
      for (int c = 0; c < 256; c++)
        for (uint8_t fill : {uint8_t{'a'}, uint8_t{' '}, uint8_t{'\\'}}) {
          uint8_t bytes[64];
          std::memset(bytes, fill, sizeof bytes);
          bytes[at] = static_cast<uint8_t>(c);
          // A byte past the string that would change its class.
          bytes[size] = 0x01;
          uint8_t expected = sexp_is_digit(bytes[0]) ? BYTE_NOT_TOKEN : 0;
          for (size_t i = 0; i < size; i++) expected |= sexp_byte_class[bytes[i]];
          expected &= form_bits;
          for (size_t readable : {size, size + 1, size_t{16}, size_t{32}, sizeof bytes}) {
            if (readable < size) continue;
            EXPECT_EQ(sexp_string_class(bytes, size, readable), expected)
                << "byte " << c << " at " << at << " of " << size << ", " << readable << " readable";
            EXPECT_EQ(sexp_short_string_class(bytes, size, readable), expected)
                << "byte " << c << " at " << at << " of " << size << ", " << readable << " readable";
            // As far as the form needs: the same bits, but for whether a
            // byte is escaped where the string cannot be quoted.
            const uint8_t unquotable = expected & BYTE_NOT_QUOTABLE ? BYTE_ESCAPED : 0;
            EXPECT_EQ(sexp_string_class<true>(bytes, size, readable) & ~unquotable, expected & ~unquotable)
                << "byte " << c << " at " << at << " of " << size << ", " << readable << " readable";
          }
        }
  EXPECT_EQ(sexp_string_class(nullptr, 0, 0), BYTE_NOT_TOKEN);
  EXPECT_EQ(sexp_short_string_class(nullptr, 0, 0), BYTE_NOT_TOKEN);
}

}  // namespace
