// SPDX-License-Identifier: MIT
// Base16 (RFC 4648, section 8): two hexadecimal digits a byte, lower case on
// output, either case on input. Space, tab, CR and LF are skipped on input.
//
// Encoding keeps no state: through orvik_base16 its encode_context_size is
// 0, encode_init and encode_final ignore the context they are given, and
// encode_final writes nothing.
#ifndef ORVIK_BASE16_HPP
#define ORVIK_BASE16_HPP

#include <cstdint>

#include "armor.hpp"

struct base16_decode_ctx {
  uint32_t word;  // the first digit of a pair
  unsigned bits;  // 0, or 4 while a pair is half read
};

constexpr uint32_t orvik_base16_encode_length(uint32_t length) { return length * 2; }
constexpr uint32_t orvik_base16_decode_length(uint32_t length) {
  return static_cast<uint32_t>((uint64_t{length} + 1) / 2);
}

// Writes 2 * length digits to dst, no terminator.
void orvik_base16_encode_update(uint8_t *dst, uint32_t length, const uint8_t *src);

void orvik_base16_decode_init(base16_decode_ctx *ctx);
// See orvik_armor_decode_update_func.
int orvik_base16_decode_update(base16_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst,
                               uint32_t length, const uint8_t *src);
// 1 unless a pair was left half read.
int orvik_base16_decode_final(base16_decode_ctx *ctx);

#endif
