// Which of 16 bytes are token characters, found at once with vector
// compares where the CPU has them: for the reader's and the writer's fast
// paths, which take short tokens without a branch per byte.
#ifndef TOOLS_TOKEN_MASK_HPP
#define TOOLS_TOKEN_MASK_HPP

#include <cstdint>

#include "misc.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bit i set when p[i] is one of the characters of sexp_token_chars, for
// the 16 bytes at p.
inline unsigned sexp_token_char_mask16(const uint8_t *p) {
#ifdef __SSE2__
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // An unsigned range test is a subtraction and a minimum. The token
  // characters: '*' to ':' except ',' (that is "*+-./0-9:"), '=', '_' and
  // the letters.
  auto in_range = [](__m128i x, char lo, char hi) {
    const __m128i t = _mm_sub_epi8(x, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
  };
  const __m128i punct = _mm_andnot_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(',')), in_range(c, '*', ':'));
  const __m128i letter = in_range(_mm_or_si128(c, _mm_set1_epi8(0x20)), 'a', 'z');
  const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('=')), _mm_cmpeq_epi8(c, _mm_set1_epi8('_')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(punct, letter), other)));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; i++) mask |= unsigned{sexp_is_token_char(p[i])} << i;
  return mask;
#endif
}

#endif
