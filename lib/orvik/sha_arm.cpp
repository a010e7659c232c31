// SPDX-License-Identifier: MIT
// SHA-1 and SHA-256 block functions on the ARMv8 cryptography extension;
// see sha_compress.hpp. As on x86 the functions carry their own target
// attribute, so the rest of the library is built for the baseline CPU and
// this code only runs after the hardware capabilities have confirmed the
// instructions.
#include "sha_compress.hpp"

#if ORVIK_HAVE_SHA_ARMV8

#include <arm_neon.h>

#include <utility>

#if defined(__clang__)
#define ORVIK_ARM_SHA_TARGET
#else
#define ORVIK_ARM_SHA_TARGET __attribute__((target("+crypto")))
#endif
#define ORVIK_ARM_SHA_INLINE ORVIK_ARM_SHA_TARGET __attribute__((always_inline)) inline

namespace {

// Four message words, big-endian in memory, as lanes in order.
ORVIK_ARM_SHA_INLINE uint32x4_t load_words(const uint8_t *p) {
  return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p)));
}

// Four SHA-256 rounds, group G of 16. The message words of groups G-4 to
// G-1 sit in w[] by index mod 4; from group 4 on the new group replaces
// the oldest. sha256h advances A..D and sha256h2 E..H, each from both
// halves of the state as they were before the four rounds.
template <int G>
ORVIK_ARM_SHA_INLINE void sha256_group(uint32x4_t &abcd, uint32x4_t &efgh, uint32x4_t w[4],
                                       const uint8_t *data) {
  if constexpr (G < 4) {
    w[G] = load_words(data + 16 * G);
  } else {
    // W[t-16] + s0(W[t-15]), then + W[t-7] + s1(W[t-2]).
    w[G % 4] = vsha256su1q_u32(vsha256su0q_u32(w[G % 4], w[(G + 1) % 4]), w[(G + 2) % 4], w[(G + 3) % 4]);
  }
  const uint32x4_t wk = vaddq_u32(w[G % 4], vld1q_u32(orvik_sha256_k + 4 * G));
  const uint32x4_t abcd0 = abcd;
  abcd = vsha256hq_u32(abcd, efgh, wk);
  efgh = vsha256h2q_u32(efgh, abcd0, wk);
}

template <int... G>
ORVIK_ARM_SHA_INLINE void sha256_groups(uint32x4_t &abcd, uint32x4_t &efgh, uint32x4_t w[4],
                                        const uint8_t *data, std::integer_sequence<int, G...>) {
  (sha256_group<G>(abcd, efgh, w, data), ...);
}

// Round constants of SHA-1 (section 4.2.1), one per twenty rounds.
constexpr uint32_t sha1_k[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

// Four SHA-1 rounds, group G of 20, with the round function of its
// quarter: sha1c for Ch, sha1m for Maj, sha1p for parity. E enters as a
// scalar; sha1h gives the E of the next group, A of this one rotated.
template <int G>
ORVIK_ARM_SHA_INLINE void sha1_group(uint32x4_t &abcd, uint32_t &e, uint32x4_t w[4], const uint8_t *data) {
  if constexpr (G < 4) {
    w[G] = load_words(data + 16 * G);
  } else {
    // rotl1(W[t-16] ^ W[t-14] ^ W[t-8] ^ W[t-3]).
    w[G % 4] = vsha1su1q_u32(vsha1su0q_u32(w[G % 4], w[(G + 1) % 4], w[(G + 2) % 4]), w[(G + 3) % 4]);
  }
  const uint32x4_t wk = vaddq_u32(w[G % 4], vdupq_n_u32(sha1_k[G / 5]));
  const uint32_t next_e = vsha1h_u32(vgetq_lane_u32(abcd, 0));
  if constexpr (G < 5)
    abcd = vsha1cq_u32(abcd, e, wk);
  else if constexpr (G >= 10 && G < 15)
    abcd = vsha1mq_u32(abcd, e, wk);
  else
    abcd = vsha1pq_u32(abcd, e, wk);
  e = next_e;
}

template <int... G>
ORVIK_ARM_SHA_INLINE void sha1_groups(uint32x4_t &abcd, uint32_t &e, uint32x4_t w[4], const uint8_t *data,
                                      std::integer_sequence<int, G...>) {
  (sha1_group<G>(abcd, e, w, data), ...);
}

}  // namespace

ORVIK_ARM_SHA_TARGET void orvik_sha256_compress_armv8(uint32_t state[8], const uint8_t *data, size_t blocks) {
  uint32x4_t abcd = vld1q_u32(state), efgh = vld1q_u32(state + 4);
  for (; blocks; blocks--, data += 64) {
    const uint32x4_t abcd0 = abcd, efgh0 = efgh;
    uint32x4_t w[4];
    sha256_groups(abcd, efgh, w, data, std::make_integer_sequence<int, 16>{});
    abcd = vaddq_u32(abcd, abcd0);
    efgh = vaddq_u32(efgh, efgh0);
  }
  vst1q_u32(state, abcd);
  vst1q_u32(state + 4, efgh);
}

ORVIK_ARM_SHA_TARGET void orvik_sha1_compress_armv8(uint32_t state[5], const uint8_t *data, size_t blocks) {
  uint32x4_t abcd = vld1q_u32(state);
  uint32_t e = state[4];
  for (; blocks; blocks--, data += 64) {
    const uint32x4_t abcd0 = abcd;
    const uint32_t e0 = e;
    uint32x4_t w[4];
    sha1_groups(abcd, e, w, data, std::make_integer_sequence<int, 20>{});
    abcd = vaddq_u32(abcd, abcd0);
    e += e0;
  }
  vst1q_u32(state, abcd);
  state[4] = e;
}

#endif
