// SPDX-License-Identifier: MIT
// Base64 with "=" padding (RFC 4648, section 4).
//
// The decoder takes its input in pieces of any size, one character at a
// time included, and may decode a text in place. Space, tab, CR and LF are
// skipped; "=" is accepted only as the padding of the last group; any other
// byte outside the alphabet makes the update fail.
#ifndef ORVIK_BASE64_HPP
#define ORVIK_BASE64_HPP

#include <cstdint>

#include "armor.hpp"

struct base64_encode_ctx {
  uint32_t word;  // bits not yet written, right-aligned
  unsigned bits;  // number of them: 0, 2 or 4
};

struct base64_decode_ctx {
  uint32_t word;     // bits not yet written, right-aligned
  unsigned bits;     // number of them
  unsigned padding;  // "=" characters seen
};

// Characters for `length` bytes in one update, and at the end of a text.
constexpr uint32_t orvik_base64_encode_length(uint32_t length) {
  return static_cast<uint32_t>((uint64_t{length} * 8 + 4) / 6);
}
constexpr unsigned orvik_base64_encode_final_length = 3;
// Bytes that `length` characters can decode to at most.
constexpr uint32_t orvik_base64_decode_length(uint32_t length) {
  return static_cast<uint32_t>((uint64_t{length} * 6 + 7) / 8);
}

void orvik_base64_encode_init(base64_encode_ctx *ctx);
// Encodes `length` bytes; returns the characters written to dst.
uint32_t orvik_base64_encode_update(base64_encode_ctx *ctx, uint8_t *dst, uint32_t length,
                                    const uint8_t *src);
// Writes the last characters and padding; returns their number (0 to 3).
uint32_t orvik_base64_encode_final(base64_encode_ctx *ctx, uint8_t *dst);

void orvik_base64_decode_init(base64_decode_ctx *ctx);
// See orvik_armor_decode_update_func.
int orvik_base64_decode_update(base64_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst,
                               uint32_t length, const uint8_t *src);
// 1 when the text ended on a complete, correctly padded group (or was empty).
int orvik_base64_decode_final(base64_decode_ctx *ctx);

#endif
