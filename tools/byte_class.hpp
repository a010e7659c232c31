// What the reader and the writer need to know of each byte, in one table
// for both: whether it may stand in a bare token, whether it separates
// tokens, and how the quoted form treats it. And which of 16 bytes are
// token characters, found at once with vector compares where the CPU has
// them, for the fast paths that take short tokens without a branch per
// byte.
#ifndef TOOLS_BYTE_CLASS_HPP
#define TOOLS_BYTE_CLASS_HPP

#include <array>
#include <cstdint>

#include "misc.hpp"

// The letter after the backslash for the control codes 0 to 31 that have
// one in the quoted form; 0 for the others.
inline constexpr std::array<uint8_t, 32> sexp_escape_names = [] {
  std::array<uint8_t, 32> t{};
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  return t;
}();

// The digits that make up a length prefix.
constexpr bool sexp_is_digit(unsigned c) { return c >= '0' && c <= '9'; }

// The white space that separates tokens.
constexpr bool sexp_is_white(unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bits of sexp_byte_class.
enum : uint8_t {
  BYTE_NOT_TOKEN = 1,      // not one of sexp_token_chars
  BYTE_WHITE = 2,          // white space
  BYTE_QUOTE_SPECIAL = 4,  // the double quote and the backslash, which a quoted string reads specially
  BYTE_NOT_QUOTABLE = 8,   // rules out the quoted form: 0x7F and above, control codes without an escape letter
  BYTE_ESCAPED = 16,       // written with a backslash in the quoted form
};

// The class bits of every byte value; complete before any dynamic
// initialisation that could use it runs.
extern const std::array<uint8_t, 256> sexp_byte_class;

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
