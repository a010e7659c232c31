// SPDX-License-Identifier: MIT
// Base16 decoding in whole pairs with Advanced SIMD; see base16_blocks.hpp.
//
// A round loads 32 characters (16 in the last, short round) spread over
// two registers, the first digit of every pair in one and the second in
// the other, and checks all of them before it decodes any: a digit is a
// character less "0" that is at most 9, or a character with the
// lower-case bit set less "a" that is at most 5 (unsigned, so everything
// below either range wraps round above it). The value is the one or the
// other plus 10, and a byte is the first value shifted up four bits onto
// the second.
#include "base16_blocks.hpp"

#if ORVIK_HAVE_BASE16_NEON

#include <arm_neon.h>

namespace {

// The values of the characters, and all ones where they are digits.
inline uint8x16_t values(uint8x16_t c, uint8x16_t *digits) {
  const uint8x16_t decimal = vsubq_u8(c, vdupq_n_u8('0'));
  const uint8x16_t letter = vsubq_u8(vorrq_u8(c, vdupq_n_u8(0x20)), vdupq_n_u8('a'));
  const uint8x16_t is_decimal = vcleq_u8(decimal, vdupq_n_u8(9));
  *digits = vorrq_u8(is_decimal, vcleq_u8(letter, vdupq_n_u8(5)));
  return vbslq_u8(is_decimal, decimal, vaddq_u8(letter, vdupq_n_u8(10)));
}

inline uint8x8_t values(uint8x8_t c, uint8x8_t *digits) {
  const uint8x8_t decimal = vsub_u8(c, vdup_n_u8('0'));
  const uint8x8_t letter = vsub_u8(vorr_u8(c, vdup_n_u8(0x20)), vdup_n_u8('a'));
  const uint8x8_t is_decimal = vcle_u8(decimal, vdup_n_u8(9));
  *digits = vorr_u8(is_decimal, vcle_u8(letter, vdup_n_u8(5)));
  return vbsl_u8(is_decimal, decimal, vadd_u8(letter, vdup_n_u8(10)));
}

}  // namespace

size_t orvik_base16_decode_blocks_neon(uint8_t *dst, const uint8_t *src, size_t length) {
  size_t done = 0;
  for (; length - done >= 32; done += 32, dst += 16) {
    const uint8x16x2_t c = vld2q_u8(src + done);
    uint8x16_t first_digits, second_digits;
    const uint8x16_t first = values(c.val[0], &first_digits), second = values(c.val[1], &second_digits);
    if (vminvq_u8(vandq_u8(first_digits, second_digits)) != 0xff) break;
    vst1q_u8(dst, vorrq_u8(vshlq_n_u8(first, 4), second));
  }
  for (; length - done >= 16; done += 16, dst += 8) {
    const uint8x8x2_t c = vld2_u8(src + done);
    uint8x8_t first_digits, second_digits;
    const uint8x8_t first = values(c.val[0], &first_digits), second = values(c.val[1], &second_digits);
    if (vminv_u8(vand_u8(first_digits, second_digits)) != 0xff) break;
    vst1_u8(dst, vorr_u8(vshl_n_u8(first, 4), second));
  }
  return done;
}

#endif
