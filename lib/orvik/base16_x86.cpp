// SPDX-License-Identifier: MIT
// Base16 decoding in whole pairs with SSE2 and AVX2; see base16_blocks.hpp.
//
// A round checks all its characters first and decodes none of them when
// any is not a hexadecimal digit: a digit is a character less "0" that is
// at most 9, or a character with the lower-case bit set less "a" that is
// at most 5 (unsigned, so everything below either range wraps round above
// it). The value is the one or the other plus 10; the first digit of each
// pair is shifted up four bits onto the second, and the pairs' 16-bit
// lanes are narrowed to their low bytes.
#include "base16_blocks.hpp"

#if ORVIK_HAVE_BASE16_X86

#include <immintrin.h>

namespace {

// The values of 16 characters, or false when one is not a digit.
inline bool values_sse2(__m128i c, __m128i *values) {
  const __m128i decimal = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_decimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  if (_mm_movemask_epi8(_mm_or_si128(is_decimal, is_letter)) != 0xffff) return false;
  *values = _mm_or_si128(_mm_and_si128(is_decimal, decimal),
                         _mm_andnot_si128(is_decimal, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  return true;
}

// Eight pairs of values to their bytes, in the low byte of each 16-bit lane.
inline __m128i pairs_sse2(__m128i values) {
  return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(values, 4), _mm_set1_epi16(0xf0)), _mm_srli_epi16(values, 8));
}

// One round of 16 characters into 8 bytes at dst, or false, writing
// nothing, when one is not a digit.
inline bool round16_sse2(uint8_t *dst, const uint8_t *src) {
  __m128i values;
  if (!values_sse2(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)), &values)) return false;
  const __m128i bytes = pairs_sse2(values);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(bytes, bytes));
  return true;
}

}  // namespace

size_t orvik_base16_decode_blocks_sse2(uint8_t *dst, const uint8_t *src, size_t length) {
  size_t done = 0;
  for (; length - done >= 32; done += 32, dst += 16) {
    __m128i first, second;
    if (!values_sse2(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done)), &first) ||
        !values_sse2(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done + 16)), &second))
      break;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(pairs_sse2(first), pairs_sse2(second)));
  }
  while (length - done >= 16 && round16_sse2(dst, src + done)) {
    done += 16;
    dst += 8;
  }
  return done;
}

namespace {

// The values of 32 characters, or false when one is not a digit.
__attribute__((target("avx2"))) inline bool values_avx2(__m256i c, __m256i *values) {
  const __m256i decimal = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
  const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
  const __m256i is_decimal = _mm256_cmpeq_epi8(_mm256_min_epu8(decimal, _mm256_set1_epi8(9)), decimal);
  const __m256i is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
  if (_mm256_movemask_epi8(_mm256_or_si256(is_decimal, is_letter)) != -1) return false;
  *values = _mm256_blendv_epi8(_mm256_add_epi8(letter, _mm256_set1_epi8(10)), decimal, is_decimal);
  return true;
}

// Sixteen pairs of values to their bytes, each the first value times 16
// plus the second, in the 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i pairs_avx2(__m256i values) {
  return _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x0110));
}

}  // namespace

__attribute__((target("avx2"))) size_t orvik_base16_decode_blocks_avx2(uint8_t *dst, const uint8_t *src,
                                                                      size_t length) {
  size_t done = 0;
  for (; length - done >= 64; done += 64, dst += 32) {
    __m256i first, second;
    if (!values_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + done)), &first) ||
        !values_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + done + 32)), &second))
      break;
    // Narrowing works in each 128-bit lane: the four quarters come out as
    // first's low, second's low, first's high, second's high.
    const __m256i bytes = _mm256_packus_epi16(pairs_avx2(first), pairs_avx2(second));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), _mm256_permute4x64_epi64(bytes, 0xd8));
  }
  for (; length - done >= 32; done += 32, dst += 16) {
    __m256i values;
    if (!values_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + done)), &values)) break;
    const __m256i pairs = pairs_avx2(values);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst),
                     _mm_packus_epi16(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1)));
  }
  // The last round of 16 as SSE2 does it.
  while (length - done >= 16 && round16_sse2(dst, src + done)) {
    done += 16;
    dst += 8;
  }
  return done;
}

#endif
