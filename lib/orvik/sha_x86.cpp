// SPDX-License-Identifier: MIT
// SHA-1 and SHA-256 block functions on the x86 SHA extensions; see
// sha_compress.hpp.
// The functions carry their own target attributes, so the rest of the
// library is built for the baseline CPU and this code only runs after
// CPUID has confirmed the instructions.
#include "sha_compress.hpp"

#if ORVIK_HAVE_SHA_NI

#include <immintrin.h>

#include <utility>

#define ORVIK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#define ORVIK_SHA_INLINE ORVIK_SHA_TARGET __attribute__((always_inline)) inline

namespace {

// Four SHA-256 rounds, group G of 16. The message words of groups G-4 to
// G-1 sit in w[] by index mod 4; from group 4 on the new group replaces
// the oldest. sha256rnds2 does two rounds on the state split as ABEF and
// CDGH, taking the two round inputs from the low half of its third operand.
template <int G>
ORVIK_SHA_INLINE void sha256_group(__m128i &abef, __m128i &cdgh, __m128i w[4], const uint8_t *data,
                                   __m128i byte_swap) {
  if constexpr (G < 4) {
    w[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * G)),
                            byte_swap);
  } else {
    // W[t-16] + s0(W[t-15]), then + W[t-7], then + s1(W[t-2]).
    __m128i x = _mm_sha256msg1_epu32(w[G % 4], w[(G + 1) % 4]);
    x = _mm_add_epi32(x, _mm_alignr_epi8(w[(G + 3) % 4], w[(G + 2) % 4], 4));
    w[G % 4] = _mm_sha256msg2_epu32(x, w[(G + 3) % 4]);
  }
  __m128i m = _mm_add_epi32(w[G % 4], _mm_load_si128(reinterpret_cast<const __m128i *>(orvik_sha256_k) + G));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, m);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(m, 0x0e));
}

template <int... G>
ORVIK_SHA_INLINE void sha256_groups(__m128i &abef, __m128i &cdgh, __m128i w[4], const uint8_t *data,
                                    __m128i byte_swap, std::integer_sequence<int, G...>) {
  (sha256_group<G>(abef, cdgh, w, data, byte_swap), ...);
}

// Four SHA-1 rounds, group G of 20. sha1rnds4 takes A..D in one register
// (A in the top lane) and E added to the group's first word; sha1nexte
// derives the next E from the A of the group before, so `prev` keeps ABCD
// as it was before the last sha1rnds4.
template <int G>
ORVIK_SHA_INLINE void sha1_group(__m128i &abcd, __m128i &e, __m128i &prev, __m128i w[4],
                                 const uint8_t *data, __m128i byte_swap) {
  if constexpr (G < 4) {
    w[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * G)),
                            byte_swap);
  } else {
    // rotl1(W[t-16] ^ W[t-14] ^ W[t-8] ^ W[t-3]).
    __m128i x = _mm_sha1msg1_epu32(w[G % 4], w[(G + 1) % 4]);
    x = _mm_xor_si128(x, w[(G + 2) % 4]);
    w[G % 4] = _mm_sha1msg2_epu32(x, w[(G + 3) % 4]);
  }
  __m128i e_w;
  if constexpr (G == 0)
    e_w = _mm_add_epi32(e, w[0]);
  else
    e_w = _mm_sha1nexte_epu32(prev, w[G % 4]);
  prev = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e_w, G / 5);
}

template <int... G>
ORVIK_SHA_INLINE void sha1_groups(__m128i &abcd, __m128i &e, __m128i &prev, __m128i w[4],
                                  const uint8_t *data, __m128i byte_swap,
                                  std::integer_sequence<int, G...>) {
  (sha1_group<G>(abcd, e, prev, w, data, byte_swap), ...);
}

}  // namespace

ORVIK_SHA_TARGET void orvik_sha256_compress_shani(uint32_t state[8], const uint8_t *data,
                                                  size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
  for (; blocks; blocks--, data += 64) {
    const __m128i abef0 = abef, cdgh0 = cdgh;
    __m128i w[4];
    sha256_groups(abef, cdgh, w, data, byte_swap, std::make_integer_sequence<int, 16>{});
    abef = _mm_add_epi32(abef, abef0);
    cdgh = _mm_add_epi32(cdgh, cdgh0);
  }
  __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

ORVIK_SHA_TARGET void orvik_sha1_compress_shani(uint32_t state[5], const uint8_t *data,
                                                size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1b);
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks; blocks--, data += 64) {
    const __m128i abcd0 = abcd, e0 = e;
    __m128i w[4], prev;
    sha1_groups(abcd, e, prev, w, data, byte_swap, std::make_integer_sequence<int, 20>{});
    e = _mm_sha1nexte_epu32(prev, e0);
    abcd = _mm_add_epi32(abcd, abcd0);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

#endif
