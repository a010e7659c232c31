// SPDX-License-Identifier: MIT
// Base16 (RFC 4648, section 8); contracts in base16.hpp.
#include "base16.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base16_blocks.hpp"
#include "thunk.hpp"

namespace {

constexpr char digits[17] = "0123456789abcdef";

// Decoding classes above the 16 digit values; both have the top bit set.
constexpr uint8_t CLASS_SPACE = 0x80;
constexpr uint8_t CLASS_INVALID = 0xff;

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> t{};
  for (auto &v : t) v = CLASS_INVALID;
  for (int i = 0; i < 10; i++) t['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; i++) t['a' + i] = t['A' + i] = static_cast<uint8_t>(10 + i);
  t[' '] = t['\t'] = t['\r'] = t['\n'] = CLASS_SPACE;
  return t;
}

constexpr std::array<uint8_t, 256> decode_table = make_decode_table();

// The two digits of each byte.
constexpr std::array<std::array<uint8_t, 2>, 256> make_pair_table() {
  std::array<std::array<uint8_t, 2>, 256> t{};
  for (unsigned v = 0; v < 256; v++)
    t[v] = {static_cast<uint8_t>(digits[v >> 4]), static_cast<uint8_t>(digits[v & 0xf])};
  return t;
}

constexpr std::array<std::array<uint8_t, 2>, 256> pair_table = make_pair_table();

static_assert(decode_table['F'] == 15 && decode_table['f'] == 15 && decode_table['g'] == CLASS_INVALID);

// The shortest run of characters handed to a block function: the vector
// versions' smallest round.
constexpr size_t DECODE_BLOCKS_MIN = 16;

// One pair of digits to a byte; false, writing nothing, when it holds
// anything else. The update's own loop spells the same steps out:
// written so, its one-character calls keep their registers.
inline bool decode_pair(uint8_t *dst, const uint8_t *src) {
  uint8_t hi = decode_table[src[0]], lo = decode_table[src[1]];
  if ((hi | lo) & 0x80) return false;
  *dst = static_cast<uint8_t>(hi << 4 | lo);
  return true;
}

constexpr orvik_block_impl<orvik_base16_decode_blocks_func> decode_blocks_impls[] = {
#if ORVIK_HAVE_BASE16_X86
    {"avx2", "AVX2 and BMI", orvik_cpu_has_avx2_bmi2, orvik_base16_decode_blocks_avx2},
    {"sse2", nullptr, nullptr, orvik_base16_decode_blocks_sse2},
#endif
#if ORVIK_HAVE_BASE16_NEON
    {"neon", nullptr, nullptr, orvik_base16_decode_blocks_neon},
#endif
    {"portable", nullptr, nullptr, orvik_base16_decode_blocks_portable},
};

}  // namespace

size_t orvik_base16_decode_blocks_portable(uint8_t *dst, const uint8_t *src, size_t length) {
  size_t i = 0;
  for (; length - i >= 2 && decode_pair(dst, src + i); i += 2) dst++;
  return i;
}

constinit const std::span<const orvik_block_impl<orvik_base16_decode_blocks_func>> orvik_base16_decode_blocks_impls{
    decode_blocks_impls};

orvik_base16_decode_blocks_func *orvik_base16_decode_blocks_selected() {
  static orvik_base16_decode_blocks_func *const selected =
      orvik_block_choose(orvik_base16_decode_blocks_impls, orvik_cpu_read());
  return selected;
}

void orvik_base16_encode_update(uint8_t *dst, uint32_t length, const uint8_t *src) {
  uint32_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time with SSE2, which every x86-64 CPU has: each half
  // byte is a digit's value, "0" to "9" by adding "0", "a" to "f" by
  // adding 39 more, and the two digits of each byte are interleaved high
  // first.
  auto to_digits = [](__m128i values) {
    const __m128i letters = _mm_cmpgt_epi8(values, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8('0')),
                        _mm_and_si128(letters, _mm_set1_epi8('a' - '0' - 10)));
  };
  for (; length - i >= 16; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
    const __m128i high = to_digits(_mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0f)));
    const __m128i low = to_digits(_mm_and_si128(bytes, _mm_set1_epi8(0x0f)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i + 16), _mm_unpackhi_epi8(high, low));
  }
#endif
  for (; i < length; i++) std::memcpy(dst + 2 * i, pair_table[src[i]].data(), 2);
}

void orvik_base16_decode_init(base16_decode_ctx *ctx) {
  ctx->word = 0;
  ctx->bits = 0;
}

namespace {

// The update, with long runs handed to the block function when LongRuns.
template <bool LongRuns>
[[gnu::always_inline]] inline int decode_update(orvik_base16_decode_blocks_func *blocks, base16_decode_ctx *ctx,
                                                uint32_t *dst_length, uint8_t *dst, uint32_t length,
                                                const uint8_t *src) {
  const uint32_t room = *dst_length;
  uint32_t word = ctx->word;
  unsigned bits = ctx->bits;
  uint32_t i = 0, out = 0;
  int ok = 1;
  while (i < length) {
    // Whole pairs: long runs with the block function, given no more
    // characters than the room left holds the pairs of, the rest of them
    // one at a time; out stays below i, so decoding in place is safe.
    if (bits == 0) {
      if (LongRuns) {
        const size_t n = std::min<uint64_t>(length - i, uint64_t{room - out} * 2);
        if (n >= DECODE_BLOCKS_MIN) {
          const size_t done = blocks(dst + out, src + i, n);
          i += static_cast<uint32_t>(done);
          out += static_cast<uint32_t>(done / 2);
        }
      }
      while (length - i >= 2 && out < room) {
        uint8_t hi = decode_table[src[i]], lo = decode_table[src[i + 1]];
        if ((hi | lo) & 0x80) break;
        dst[out++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
      }
      // White space between pairs, as a wrapped or indented text has it,
      // passed over as a run: the block function looks at up to a round of
      // each width before it gives up at a blank, and from each blank of a
      // long run that look would cost a hundred bytes a blank.
      if (LongRuns && i < length && decode_table[src[i]] == CLASS_SPACE) {
        do i++;
        while (i < length && decode_table[src[i]] == CLASS_SPACE);
        continue;
      }
      if (i == length) break;
    }
    uint8_t v = decode_table[src[i++]];
    if (v == CLASS_SPACE) continue;
    if (v == CLASS_INVALID) {
      ok = 0;
      break;
    }
    if (bits == 0) {
      word = v;
      bits = 4;
    } else {
      if (out == room) {
        ok = 0;
        break;
      }
      dst[out++] = static_cast<uint8_t>(word << 4 | v);
      word = 0;
      bits = 0;
    }
  }
  ctx->word = word;
  ctx->bits = bits;
  *dst_length = out;
  return ok;
}

// Texts of a run's length or more go to a copy of the update that hands
// runs to the block function, which it asks for only then; shorter ones,
// such as the character or two of the tools' one-byte path, take the loop
// without the call, at the cost of the loop before there were block
// functions.
template <typename Blocks>
[[gnu::noinline]] int decode_long_runs(Blocks blocks, base16_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst,
                                       uint32_t length, const uint8_t *src) {
  return decode_update<true>(blocks(), ctx, dst_length, dst, length, src);
}

}  // namespace

int orvik_base16_decode_update_using(orvik_base16_decode_blocks_func *blocks, base16_decode_ctx *ctx,
                                     uint32_t *dst_length, uint8_t *dst, uint32_t length, const uint8_t *src) {
  if (length >= DECODE_BLOCKS_MIN) [[unlikely]]
    return decode_long_runs([blocks] { return blocks; }, ctx, dst_length, dst, length, src);
  return decode_update<false>(nullptr, ctx, dst_length, dst, length, src);
}

int orvik_base16_decode_update(base16_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst, uint32_t length,
                               const uint8_t *src) {
  if (length >= DECODE_BLOCKS_MIN) [[unlikely]]
    return decode_long_runs(orvik_base16_decode_blocks_selected, ctx, dst_length, dst, length, src);
  return decode_update<false>(nullptr, ctx, dst_length, dst, length, src);
}

int orvik_base16_decode_final(base16_decode_ctx *ctx) { return ctx->bits == 0; }

// Encoding keeps no state, so the context the caller hands over is ignored
// and nothing is left for the end of a text.
namespace {

void armor_encode_init(void *) {}

uint32_t armor_encode_update(void *, uint8_t *dst, uint32_t length, const uint8_t *src) {
  orvik_base16_encode_update(dst, length, src);
  return orvik_base16_encode_length(length);
}

uint32_t armor_encode_final(void *, uint8_t *) { return 0; }

}  // namespace

const orvik_armor orvik_base16 = {
    "base16",
    0,
    sizeof(base16_decode_ctx),
    0,
    armor_encode_init,
    orvik_base16_encode_length,
    armor_encode_update,
    armor_encode_final,
    orvik_thunk<orvik_base16_decode_init>::call,
    orvik_base16_decode_length,
    orvik_thunk<orvik_base16_decode_update>::call,
    orvik_thunk<orvik_base16_decode_final>::call,
};
