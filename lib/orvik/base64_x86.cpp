// SPDX-License-Identifier: MIT
// Base64 in whole groups with SSE2 and AVX2; see base64_blocks.hpp.
//
// Encoding, with AVX2:
// each 128-bit lane takes twelve bytes (four groups) and gives sixteen
// characters. A byte shuffle puts the three bytes a, b, c of a group into
// the 32-bit word b, a, c, b; masks and two 16-bit multiplications move
// the four 6-bit values into bytes of their own, in order (the high
// multiplication shifts a field right, the low one left); and the
// character is the value plus an offset that depends only on its range
// (A-Z, a-z, 0-9, "+", "/"), looked up with a second byte shuffle.
//
// Decoding checks a whole round of characters first and decodes none of
// them when any is not a digit. With AVX2, two byte shuffles look up a
// set of flags by each character's high and low four bits, and the
// character is a digit exactly when the two sets share none; a third
// shuffle finds the offset from the character to its value by the high
// four bits ("/" moved down to a row of its own); two multiply-adds join
// the four 6-bit values of a group into 24 bits, and a last shuffle puts
// the three bytes of each group in order, side by side. SSE2 has no byte
// shuffle: the ranges are compared one by one, and the bits are put
// together with shifts and masks.
#include "base64_blocks.hpp"

#if ORVIK_HAVE_BASE64_X86

#include <algorithm>
#include <cstring>

#include <immintrin.h>

namespace {

// The characters of the four groups in each 128-bit lane of in, put
// there as b a c b.
__attribute__((target("avx2"), always_inline)) inline __m256i encode_round(__m256i in) {
  // The offset from a value to its character, by the range of the value:
  // 0 for 26-51 (a-z), 1-10 for 52-61 (0-9), 11 for 62, 12 for 63 and
  // 13 for 0-25 (A-Z).
  const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                           'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  // a's top six bits and b's bottom four with c's top two, shifted down;
  // a's bottom two with b's top four, and c's bottom six, shifted up.
  const __m256i down = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)),
                                          _mm256_set1_epi32(0x04000040));
  const __m256i up = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)),
                                        _mm256_set1_epi32(0x01000010));
  const __m256i values = _mm256_or_si256(down, up);
  __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
  range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
}

}  // namespace

// Aligned to a cache line: where the linker happens to place the loop
// moved its speed by 7% (its 95 bytes over two lines or three).
__attribute__((target("avx2"), aligned(64))) size_t orvik_base64_encode_blocks_avx2(uint8_t *dst,
                                                                                   const uint8_t *src,
                                                                                   size_t length) {
  // The groups of each lane, as b a c b.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // The same, for a high lane loaded four bytes early.
  const __m256i spread_exact = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                                5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14);
  size_t done = 0;
  uint8_t *out = dst;
  // 24 bytes a round, read as two 16-byte loads twelve bytes apart: four
  // bytes past the round must be there too.
  for (; length - done >= 28; done += 24, out += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done + 12));
    const __m256i in = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), encode_round(in));
  }
  // Then one round that ends at the last whole group, or the one after
  // the loop's where 24 bytes are left: it reads its 24 bytes exactly
  // (the high lane's from eight bytes on), and where it overlaps the
  // rounds before it writes their characters again. At most two bytes are
  // left after it, or three.
  if (done > 0 && length - done >= 3) {
    const size_t last = std::min(done, (length - 24) / 3 * 3);
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + last));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + last + 8));
    const __m256i in = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread_exact);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + last / 3 * 4), encode_round(in));
    done = last + 24;
  }
  return done;
}

namespace {

// Flags by the high four bits of a character, and by the low four: a
// digit shares none. Bit 0 is every row without digits (0x00-0x1f and
// 0x80-0xff); bit 1 row 2, where only "+" and "/" are digits; bit 2 row 3,
// digits 0-9; bit 3 rows 4 and 6, all but the first column ("@", "`");
// bit 4 rows 5 and 7, up to column 10 ("Z", "z").
alignas(16) constexpr int8_t flags_by_high[16] = {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10,
                                                  0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
alignas(16) constexpr int8_t flags_by_low[16] = {0x0b, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
                                                 0x03, 0x03, 0x07, 0x15, 0x17, 0x17, 0x17, 0x15};
// The offset from a digit to its value by the high four bits, "/" (row 2)
// moved to row 1: 16 for "/", 19 for "+", 4 for 0-9, -65 for A-Z and
// -71 for a-z.
alignas(16) constexpr int8_t offsets_by_high[16] = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};
// The three bytes of each 32-bit group, in order, at the front of a lane.
alignas(16) constexpr int8_t group_bytes[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};

inline __m128i load_table(const int8_t (&table)[16]) {
  return _mm_load_si128(reinterpret_cast<const __m128i *>(table));
}

// The values of 16 characters with SSE2 compares, or false when one is
// not a digit. Bytes from 0x80 up compare as negative, below every range.
inline bool values_sse2(__m128i c, __m128i *values) {
  auto in_range = [c](char first, char last) {
    return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(first - 1))),
                         _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(last + 1))));
  };
  const __m128i upper = in_range('A', 'Z'), lower = in_range('a', 'z'), digit = in_range('0', '9');
  const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+')), slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
  const __m128i any = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(_mm_or_si128(digit, plus), slash));
  if (_mm_movemask_epi8(any) != 0xffff) return false;
  __m128i offset = _mm_and_si128(upper, _mm_set1_epi8(-65));
  offset = _mm_or_si128(offset, _mm_and_si128(lower, _mm_set1_epi8(-71)));
  offset = _mm_or_si128(offset, _mm_and_si128(digit, _mm_set1_epi8(4)));
  offset = _mm_or_si128(offset, _mm_and_si128(plus, _mm_set1_epi8(19)));
  offset = _mm_or_si128(offset, _mm_and_si128(slash, _mm_set1_epi8(16)));
  *values = _mm_add_epi8(c, offset);
  return true;
}

// Four groups of values to twelve bytes at dst, with SSE2.
inline void store_groups_sse2(uint8_t *dst, __m128i values) {
  // Each 16-bit half of a group to its 12 bits: the first value's six
  // bits above the second's.
  const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(values, 6), _mm_set1_epi16(0x0fc0)),
                                     _mm_srli_epi16(values, 8));
  // The two halves to 24 bits, the first byte of the group at bit 16.
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  // The bytes of each group turned round into its first three bytes.
  __m128i turned = _mm_or_si128(_mm_slli_epi16(groups, 8), _mm_srli_epi16(groups, 8));
  turned = _mm_shufflehi_epi16(_mm_shufflelo_epi16(turned, 0xb1), 0xb1);
  turned = _mm_srli_epi32(turned, 8);
  // Six bytes to each 64-bit half, then the high half's next to the low.
  const __m128i halves = _mm_or_si128(_mm_and_si128(turned, _mm_set1_epi64x(0x00ffffff)),
                                      _mm_and_si128(_mm_srli_epi64(turned, 8), _mm_set1_epi64x(0xffffff000000)));
  const __m128i bytes = _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), bytes);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
  std::memcpy(dst + 8, &last, 4);
}

}  // namespace

size_t orvik_base64_decode_blocks_sse2(uint8_t *dst, const uint8_t *src, size_t length) {
  size_t done = 0;
  for (; length - done >= 16; done += 16, dst += 12) {
    __m128i values;
    if (!values_sse2(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done)), &values)) break;
    store_groups_sse2(dst, values);
  }
  return done;
}

namespace {

// The values of 16 characters with byte shuffles, or false when one is
// not a digit; for the rounds of 16 of the AVX2 version.
__attribute__((target("avx2"))) inline bool values_shuffled(__m128i c, __m128i *values) {
  const __m128i high = _mm_and_si128(_mm_srli_epi32(c, 4), _mm_set1_epi8(0x0f));
  const __m128i flags_high = _mm_shuffle_epi8(load_table(flags_by_high), high);
  const __m128i flags_low = _mm_shuffle_epi8(load_table(flags_by_low), _mm_and_si128(c, _mm_set1_epi8(0x0f)));
  if (!_mm_testz_si128(flags_high, flags_low)) return false;
  const __m128i row = _mm_add_epi8(high, _mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
  *values = _mm_add_epi8(c, _mm_shuffle_epi8(load_table(offsets_by_high), row));
  return true;
}

}  // namespace

__attribute__((target("avx2"))) size_t orvik_base64_decode_blocks_avx2(uint8_t *dst, const uint8_t *src,
                                                                      size_t length) {
  // Each table in both lanes.
  const __m256i flags_high_table = _mm256_broadcastsi128_si256(load_table(flags_by_high));
  const __m256i flags_low_table = _mm256_broadcastsi128_si256(load_table(flags_by_low));
  const __m256i offsets_table = _mm256_broadcastsi128_si256(load_table(offsets_by_high));
  const __m256i group_bytes_table = _mm256_broadcastsi128_si256(load_table(group_bytes));
  // The twelve bytes of each lane side by side.
  const __m256i lanes_joined = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  size_t done = 0;
  for (; length - done >= 32; done += 32, dst += 24) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + done));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), _mm256_set1_epi8(0x0f));
    const __m256i flags_high = _mm256_shuffle_epi8(flags_high_table, high);
    const __m256i flags_low = _mm256_shuffle_epi8(flags_low_table, _mm256_and_si256(c, _mm256_set1_epi8(0x0f)));
    if (!_mm256_testz_si256(flags_high, flags_low)) break;
    const __m256i row = _mm256_add_epi8(high, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')));
    const __m256i values = _mm256_add_epi8(c, _mm256_shuffle_epi8(offsets_table, row));
    // Two values to 12 bits, two of those to 24, each group's bytes in
    // order at the front of its lane, the lanes side by side.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, group_bytes_table), lanes_joined);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + 16), _mm256_extracti128_si256(bytes, 1));
  }
  for (; length - done >= 16; done += 16, dst += 12) {
    __m128i values;
    if (!values_shuffled(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done)), &values)) break;
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(groups, load_table(group_bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), bytes);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(dst + 8, &last, 4);
  }
  return done;
}

#endif
