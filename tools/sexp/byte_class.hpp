// SPDX-License-Identifier: MIT
// What the reader and the writer need to know of each byte, in one table
// for both: whether it may stand in a bare token, whether it separates
// tokens, and how the quoted form treats it. And which of 16 bytes are
// token characters, and the class of a whole string, found 16 bytes at
// once with vector compares where the CPU has them, for the fast paths
// that take short tokens and choose a string's form without a branch per
// byte.
#ifndef TOOLS_BYTE_CLASS_HPP
#define TOOLS_BYTE_CLASS_HPP

#include <array>
#include <cstdint>

#include "sexp/token_chars.hpp"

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

// The class bits of every byte value, built from sexp_token_chars at
// compile time: a constant, complete before anything runs.
inline constexpr std::array<uint8_t, 256> sexp_byte_class = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; c++) {
    if (!(c < 128 && sexp_token_chars[c])) t[c] |= BYTE_NOT_TOKEN;
    if (sexp_is_white(c)) t[c] |= BYTE_WHITE;
    if (c == '"' || c == '\\') t[c] |= BYTE_QUOTE_SPECIAL;
    if (c >= 0x7f || (c < 0x20 && !sexp_escape_names[c])) t[c] |= BYTE_NOT_QUOTABLE;
    if (c < 0x20 || c == '"' || c == '\\') t[c] |= BYTE_ESCAPED;
  }
  return t;
}();

// The first byte in [p, end) that is not white space, or end: the one
// skip of white space, for the token reader and the runs alike.
[[gnu::always_inline]] inline const uint8_t *sexp_scan_white(const uint8_t *p, const uint8_t *end) {
  while (p < end && (sexp_byte_class[*p] & BYTE_WHITE)) p++;
  return p;
}

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bit i set when p[i] is one of the characters of sexp_token_chars, for
// the 16 bytes at p.
[[gnu::always_inline]] inline unsigned sexp_token_char_mask16(const uint8_t *p) {
#ifdef __SSE2__
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // A range test is an addition that moves the range's low end to -128
  // and one signed comparison. The token characters: '*' to ':' except
  // ',' (that is "*+-./0-9:"), '=', '_' and the letters.
  auto in_range = [](__m128i x, char lo, char hi) {
    const __m128i t = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(t, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))));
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

// Bit i set when p[i] is a double quote or a backslash (BYTE_QUOTE_SPECIAL),
// for the 16 bytes at p.
[[gnu::always_inline]] inline unsigned sexp_quote_special_mask16(const uint8_t *p) {
#ifdef __SSE2__
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('"')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\\')))));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; i++) mask |= unsigned{(sexp_byte_class[p[i]] & BYTE_QUOTE_SPECIAL) != 0} << i;
  return mask;
#endif
}

// The bits of sexp_byte_class that choose a string's form in the advanced
// syntax (BYTE_NOT_TOKEN, BYTE_NOT_QUOTABLE and BYTE_ESCAPED) or'ed over the
// size bytes at s, the first byte's as a token's first byte: a leading
// digit would be read back as a length prefix, and an empty string is no
// token. `readable` bytes may be read at s (at least size): 16 bytes are
// classified at once while that many may be read, with vector compares
// where the CPU has them; the bytes past the string do not count. With
// form_only, only as far as the string's form needs: once a byte rules
// out the quoted form (BYTE_NOT_QUOTABLE, which a token's bytes never
// have either), the form is an encoded one whatever the bytes after it,
// and they are not looked at (BYTE_ESCAPED may then be missing).
template <bool form_only = false>
[[gnu::always_inline]] inline uint8_t sexp_string_class(const uint8_t *s, size_t size, size_t readable) {
  constexpr uint8_t form_bits = BYTE_NOT_TOKEN | BYTE_NOT_QUOTABLE | BYTE_ESCAPED;
  if (size == 0) return BYTE_NOT_TOKEN;
  uint8_t bits = sexp_is_digit(s[0]) ? BYTE_NOT_TOKEN : 0;
  size_t i = 0;
#ifdef __SSE2__
  // Most strings are short tokens, told apart with one mask.
  if (size <= 16 && readable >= 16) {
    const unsigned counted = (2u << (size - 1)) - 1;
    if ((sexp_token_char_mask16(s) & counted) == counted) return bits;
  }
  for (; i < size && readable - i >= 16; i += 16) {
    const unsigned counted = size - i >= 16 ? 0xffff : (1u << (size - i)) - 1;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
    // Unsigned compares are a minimum or a maximum and an equality.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(0x1f)), c);
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(0x7f)), c);
    // The control codes with an escape letter: 8 to 13 but 11.
    const __m128i t = _mm_sub_epi8(c, _mm_set1_epi8(8));
    const __m128i named = _mm_andnot_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(11)),
                                           _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(5)), t));
    const unsigned not_quotable =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(high, _mm_andnot_si128(named, control))));
    const unsigned escaped = static_cast<unsigned>(_mm_movemask_epi8(control)) | sexp_quote_special_mask16(s + i);
    if ((sexp_token_char_mask16(s + i) & counted) != counted) bits |= BYTE_NOT_TOKEN;
    if (not_quotable & counted) bits |= BYTE_NOT_QUOTABLE;
    if (escaped & counted) bits |= BYTE_ESCAPED;
    if (form_only && (bits & BYTE_NOT_QUOTABLE)) return bits;
  }
#else
  (void)readable;
#endif
  for (; i < size; i++) bits |= sexp_byte_class[s[i]];
  return bits & form_bits;
}


#ifdef __SSE2__
// Bit i set when p[i] may stand between quotes as it is (printable ASCII
// but the double quote and the backslash), for the 16 bytes at p.
[[gnu::always_inline]] inline unsigned sexp_plain_quoted_mask16(const uint8_t *p) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // 0x20 to 0x7e, moved to -128 and up for one signed comparison.
  const __m128i t = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - 0x20)));
  const __m128i printable = _mm_cmplt_epi8(t, _mm_set1_epi8(static_cast<char>(-128 + (0x7e - 0x20 + 1))));
  const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('"')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, printable)));
}

// sexp_string_class of a string of 1 to 16 bytes at s, where 16 bytes may
// be read: a string of token characters is a token but for a leading
// digit, one of bytes that stand between quotes as they are is neither a
// token nor escaped, and only any other takes the whole class. One mask of
// each kind.
[[gnu::always_inline]] inline uint8_t sexp_masked_string_class16(const uint8_t *s, size_t size, size_t readable) {
  const unsigned counted = (2u << (size - 1)) - 1;
  if ((sexp_token_char_mask16(s) & counted) == counted) return sexp_is_digit(s[0]) ? BYTE_NOT_TOKEN : 0;
  if ((sexp_plain_quoted_mask16(s) & counted) == counted) return BYTE_NOT_TOKEN;
  return sexp_string_class(s, size, readable);
}

// The same of a string of 17 to 32 bytes, where 32 bytes may be read: the
// last 16 are tested as a token only where the first are.
[[gnu::always_inline]] inline uint8_t sexp_masked_string_class32(const uint8_t *s, size_t size, size_t readable) {
  const uint32_t counted = static_cast<uint32_t>((uint64_t{2} << (size - 1)) - 1);
  if (sexp_token_char_mask16(s) == 0xffff && (sexp_token_char_mask16(s + 16) | ~counted >> 16) == 0xffff)
    return sexp_is_digit(s[0]) ? BYTE_NOT_TOKEN : 0;
  const uint32_t plain = sexp_plain_quoted_mask16(s) | sexp_plain_quoted_mask16(s + 16) << 16;
  if ((plain & counted) == counted) return BYTE_NOT_TOKEN;
  return sexp_string_class(s, size, readable);
}
#endif

// sexp_string_class, where a string of up to 16 bytes with 16 readable,
// or of up to 32 with 32 (the commonest), is classified with one or two
// masks of each kind; the bytes past it do not count.
[[gnu::always_inline]] inline uint8_t sexp_short_string_class(const uint8_t *s, size_t size, size_t readable) {
#ifdef __SSE2__
  if (size - 1 < 16 && readable >= 16) return sexp_masked_string_class16(s, size, readable);
  if (size - 1 < 32 && readable >= 32) return sexp_masked_string_class32(s, size, readable);
#endif
  return sexp_string_class(s, size, readable);
}

#endif
