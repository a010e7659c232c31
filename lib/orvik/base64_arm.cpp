// SPDX-License-Identifier: MIT
// Base64 decoding in whole groups with Advanced SIMD; see base64_blocks.hpp.
//
// A round loads 64 characters (32 in the last, short round) spread over
// four registers, the first character of every group in the first, the
// second in the second, and so on. Each character's value comes from one
// table of the 128 ASCII characters in eight registers, in two lookups of
// 64 entries: characters from 64 up fall outside the first and are looked
// up in the second, less 64. What is no digit has the top bit set, as
// a table entry or as the character itself, so one maximum across the
// round tells whether to decode it. The four values of a group then make
// three bytes with shifts, stored interleaved again.
#include "base64_blocks.hpp"

#if ORVIK_HAVE_BASE64_NEON

#include <arm_neon.h>

#include <array>

namespace {

constexpr char alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 128> make_value_table() {
  std::array<uint8_t, 128> t{};
  for (auto &v : t) v = 0xff;
  for (int i = 0; i < 64; i++) t[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  return t;
}

alignas(16) constexpr std::array<uint8_t, 128> value_table = make_value_table();

static_assert(value_table['A'] == 0 && value_table['/'] == 63 && value_table['='] == 0xff);

uint8x16x4_t load_quarter(const uint8_t *t) {
  return {{vld1q_u8(t), vld1q_u8(t + 16), vld1q_u8(t + 32), vld1q_u8(t + 48)}};
}

}  // namespace

size_t orvik_base64_decode_blocks_neon(uint8_t *dst, const uint8_t *src, size_t length) {
  const uint8x16x4_t low = load_quarter(value_table.data()), high = load_quarter(value_table.data() + 64);
  size_t done = 0;
  for (; length - done >= 64; done += 64, dst += 48) {
    const uint8x16x4_t c = vld4q_u8(src + done);
    uint8x16_t v[4];
    uint8x16_t marks = vdupq_n_u8(0);
    for (int k = 0; k < 4; k++) {
      v[k] = vqtbx4q_u8(vqtbl4q_u8(low, c.val[k]), high, vsubq_u8(c.val[k], vdupq_n_u8(64)));
      marks = vorrq_u8(marks, vorrq_u8(v[k], c.val[k]));
    }
    if (vmaxvq_u8(marks) & 0x80) break;
    uint8x16x3_t bytes;
    bytes.val[0] = vorrq_u8(vshlq_n_u8(v[0], 2), vshrq_n_u8(v[1], 4));
    bytes.val[1] = vorrq_u8(vshlq_n_u8(v[1], 4), vshrq_n_u8(v[2], 2));
    bytes.val[2] = vorrq_u8(vshlq_n_u8(v[2], 6), v[3]);
    vst3q_u8(dst, bytes);
  }
  for (; length - done >= 32; done += 32, dst += 24) {
    const uint8x8x4_t c = vld4_u8(src + done);
    uint8x8_t v[4];
    uint8x8_t marks = vdup_n_u8(0);
    for (int k = 0; k < 4; k++) {
      v[k] = vqtbx4_u8(vqtbl4_u8(low, c.val[k]), high, vsub_u8(c.val[k], vdup_n_u8(64)));
      marks = vorr_u8(marks, vorr_u8(v[k], c.val[k]));
    }
    if (vmaxv_u8(marks) & 0x80) break;
    uint8x8x3_t bytes;
    bytes.val[0] = vorr_u8(vshl_n_u8(v[0], 2), vshr_n_u8(v[1], 4));
    bytes.val[1] = vorr_u8(vshl_n_u8(v[1], 4), vshr_n_u8(v[2], 2));
    bytes.val[2] = vorr_u8(vshl_n_u8(v[2], 6), v[3]);
    vst3_u8(dst, bytes);
  }
  return done;
}

#endif
