// The base64 encoding of whole groups with AVX2; see base64_blocks.hpp.
//
// Each 128-bit lane takes twelve bytes (four groups) and gives sixteen
// characters. A byte shuffle puts the three bytes a, b, c of a group into
// the 32-bit word b, a, c, b; masks and two 16-bit multiplications move
// the four 6-bit values into bytes of their own, in order (the high
// multiplication shifts a field right, the low one left); and the
// character is the value plus an offset that depends only on its range
// (A-Z, a-z, 0-9, "+", "/"), looked up with a second byte shuffle.
#include "base64_blocks.hpp"

#if ORVIK_HAVE_BASE64_AVX2

#include <immintrin.h>

__attribute__((target("avx2"))) size_t orvik_base64_encode_blocks_avx2(uint8_t *dst, const uint8_t *src,
                                                                      size_t length) {
  // The groups of each lane, as b a c b.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // The offset from a value to its character, by the range of the value:
  // 0 for 26-51 (a-z), 1-10 for 52-61 (0-9), 11 for 62, 12 for 63 and
  // 13 for 0-25 (A-Z).
  const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                           'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  size_t done = 0;
  // 24 bytes a round, read as two 16-byte loads twelve bytes apart: four
  // bytes past the round must be there too.
  for (; length - done >= 28; done += 24, dst += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + done + 12));
    const __m256i in = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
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
    const __m256i chars = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), chars);
  }
  return done;
}

#endif
