// SPDX-License-Identifier: MIT
// Base64 with "=" padding (RFC 4648, section 4); contracts in base64.hpp.
//
// Both directions keep the bits of an unfinished group in the context, so a
// text may be handed over in pieces of any size. The loops take whole groups
// (three bytes, four characters) through table lookups while they can and
// fall back to one unit at a time at the edges of a group; long runs of
// whole groups go to the block functions of base64_blocks.hpp.
#include "base64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base64_blocks.hpp"
#include "thunk.hpp"

namespace {

constexpr char encode_table[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding classes above the 64 digit values. Every class has one of the
// two top bits set, so the OR of four lookups tells at once whether a group
// holds digits only.
constexpr uint8_t CLASS_SPACE = 0x80;
constexpr uint8_t CLASS_PAD = 0x81;
constexpr uint8_t CLASS_INVALID = 0xff;

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> t{};
  for (auto &v : t) v = CLASS_INVALID;
  for (int i = 0; i < 64; i++) t[static_cast<uint8_t>(encode_table[i])] = static_cast<uint8_t>(i);
  t[' '] = t['\t'] = t['\r'] = t['\n'] = CLASS_SPACE;
  t['='] = CLASS_PAD;
  return t;
}

constexpr std::array<uint8_t, 256> decode_table = make_decode_table();

// The two characters for each 12-bit value: a group of three bytes takes
// two lookups instead of four.
constexpr std::array<std::array<uint8_t, 2>, 4096> make_pair_table() {
  std::array<std::array<uint8_t, 2>, 4096> t{};
  for (unsigned v = 0; v < 4096; v++)
    t[v] = {static_cast<uint8_t>(encode_table[v >> 6]), static_cast<uint8_t>(encode_table[v & 0x3f])};
  return t;
}

constexpr std::array<std::array<uint8_t, 2>, 4096> pair_table = make_pair_table();

static_assert(decode_table['A'] == 0 && decode_table['/'] == 63 && decode_table['='] == CLASS_PAD);

// The eight bytes as a big-endian number.
inline uint64_t load_big_endian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The number of bits left over identifies the place in a group of four
// characters: 0 after a whole group, 6 after one character, 4 after two,
// 2 after three.
constexpr unsigned BITS_AFTER_TWO = 4;
constexpr unsigned BITS_AFTER_THREE = 2;

// The shortest run of characters handed to a decoding block function:
// the vector versions' smallest round.
constexpr size_t DECODE_BLOCKS_MIN = 16;

// Two groups at a time from one 64-bit load, of which the top six bytes
// are used: four pair lookups, one 8-byte store. Returns the bytes
// encoded; fewer than 8 are left.
inline size_t encode_pairs(uint8_t *dst, const uint8_t *src, size_t length) {
  size_t i = 0;
  for (; length - i >= 8; i += 6, dst += 8) {
    uint64_t v;
    std::memcpy(&v, src + i, 8);
    v = load_big_endian(v);
    uint8_t chars[8];
    std::memcpy(chars, pair_table[(v >> 52) & 0xfff].data(), 2);
    std::memcpy(chars + 2, pair_table[(v >> 40) & 0xfff].data(), 2);
    std::memcpy(chars + 4, pair_table[(v >> 28) & 0xfff].data(), 2);
    std::memcpy(chars + 6, pair_table[(v >> 16) & 0xfff].data(), 2);
    std::memcpy(dst, chars, 8);
  }
  return i;
}

// One group of four digits to three bytes; false, writing nothing, when
// it holds anything else. All four characters are read before any byte
// is written, so decoding in place is safe. The update's own loop spells
// the same steps out: written so, its one-character calls keep their
// registers.
inline bool decode_group(uint8_t *dst, const uint8_t *src) {
  uint8_t a = decode_table[src[0]], b = decode_table[src[1]], c = decode_table[src[2]], d = decode_table[src[3]];
  if ((a | b | c | d) & 0xc0) return false;
  uint32_t group = uint32_t{a} << 18 | uint32_t{b} << 12 | uint32_t{c} << 6 | d;
  dst[0] = static_cast<uint8_t>(group >> 16);
  dst[1] = static_cast<uint8_t>(group >> 8);
  dst[2] = static_cast<uint8_t>(group);
  return true;
}

constexpr orvik_block_impl<orvik_base64_encode_blocks_func> encode_blocks_impls[] = {
#if ORVIK_HAVE_BASE64_X86
    {"avx2", "AVX2 and BMI", orvik_cpu_has_avx2_bmi2, orvik_base64_encode_blocks_avx2},
#endif
    {"portable", nullptr, nullptr, orvik_base64_encode_blocks_portable},
};

constexpr orvik_block_impl<orvik_base64_decode_blocks_func> decode_blocks_impls[] = {
#if ORVIK_HAVE_BASE64_X86
    {"avx2", "AVX2 and BMI", orvik_cpu_has_avx2_bmi2, orvik_base64_decode_blocks_avx2},
    {"sse2", nullptr, nullptr, orvik_base64_decode_blocks_sse2},
#endif
#if ORVIK_HAVE_BASE64_NEON
    {"neon", nullptr, nullptr, orvik_base64_decode_blocks_neon},
#endif
    {"portable", nullptr, nullptr, orvik_base64_decode_blocks_portable},
};

}  // namespace

size_t orvik_base64_encode_blocks_portable(uint8_t *dst, const uint8_t *src, size_t length) {
  return encode_pairs(dst, src, length);
}

size_t orvik_base64_decode_blocks_portable(uint8_t *dst, const uint8_t *src, size_t length) {
  size_t i = 0;
  for (; length - i >= 4 && decode_group(dst, src + i); i += 4) dst += 3;
  return i;
}

constinit const std::span<const orvik_block_impl<orvik_base64_encode_blocks_func>> orvik_base64_encode_blocks_impls{
    encode_blocks_impls};
constinit const std::span<const orvik_block_impl<orvik_base64_decode_blocks_func>> orvik_base64_decode_blocks_impls{
    decode_blocks_impls};

namespace {

// The encoder's choice, made on the first call; in line in the update,
// where asking costs the test of its guard.
inline orvik_base64_encode_blocks_func *encode_blocks_chosen() {
  static orvik_base64_encode_blocks_func *const selected =
      orvik_block_choose(orvik_base64_encode_blocks_impls, orvik_cpu_read());
  return selected;
}

}  // namespace

orvik_base64_encode_blocks_func *orvik_base64_encode_blocks_selected() { return encode_blocks_chosen(); }

orvik_base64_decode_blocks_func *orvik_base64_decode_blocks_selected() {
  static orvik_base64_decode_blocks_func *const selected =
      orvik_block_choose(orvik_base64_decode_blocks_impls, orvik_cpu_read());
  return selected;
}

void orvik_base64_encode_init(base64_encode_ctx *ctx) {
  ctx->word = 0;
  ctx->bits = 0;
}

namespace {

// The update, with long runs handed to the block function when LongRuns.
// A group left open by an earlier call is finished first, in one step
// when this call brings the bytes it lacks: two bytes pending (4 bits
// left) lack one, which gives two characters; one pending (2 bits left)
// lacks two, which give three.
template <bool LongRuns>
[[gnu::always_inline]] inline uint32_t encode_update(orvik_base64_encode_blocks_func *blocks, base64_encode_ctx *ctx,
                                                     uint8_t *dst, uint32_t length, const uint8_t *src) {
  uint32_t word = ctx->word;
  unsigned bits = ctx->bits;
  uint32_t i = 0, out = 0;
  if (bits == 4 && length >= 1) {
    std::memcpy(dst, pair_table[word << 8 | src[0]].data(), 2);
    i = 1;
    out = 2;
    word = 0;
    bits = 0;
  } else if (bits == 2 && length >= 2) {
    const uint32_t group = word << 16 | uint32_t{src[0]} << 8 | src[1];
    dst[0] = static_cast<uint8_t>(encode_table[group >> 12]);
    std::memcpy(dst + 1, pair_table[group & 0xfff].data(), 2);
    i = 2;
    out = 3;
    word = 0;
    bits = 0;
  }
  if (bits == 0) {
    // Long runs of whole groups with the block function, the rest of them
    // two at a time, then one at a time.
    if (LongRuns && length - i >= 28) {
      const size_t done = blocks(dst + out, src + i, length - i);
      i += static_cast<uint32_t>(done);
      out += static_cast<uint32_t>(done / 3 * 4);
    }
    const size_t in_pairs = encode_pairs(dst + out, src + i, length - i);
    i += static_cast<uint32_t>(in_pairs);
    out += static_cast<uint32_t>(in_pairs / 3 * 4);
    for (; length - i >= 3; i += 3, out += 4) {
      uint32_t group = uint32_t{src[i]} << 16 | uint32_t{src[i + 1]} << 8 | src[i + 2];
      std::memcpy(dst + out, pair_table[group >> 12].data(), 2);
      std::memcpy(dst + out + 2, pair_table[group & 0xfff].data(), 2);
    }
  }
  // At most two bytes remain, which start a new group or, when this call
  // brought too few to finish the open one, go on with it: each gives the
  // characters whose six bits are whole.
  for (; i < length; i++) {
    word = word << 8 | src[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      dst[out++] = static_cast<uint8_t>(encode_table[(word >> bits) & 0x3f]);
    }
    word &= (1u << bits) - 1;
  }
  ctx->word = word;
  ctx->bits = bits;
  return out;
}

// One byte, the tools' per-character call: it gives the one character
// whose six bits it completes, or two when it ends a group.
[[gnu::always_inline]] inline uint32_t encode_byte(base64_encode_ctx *ctx, uint8_t *dst, uint8_t byte) {
  const uint32_t word = ctx->word << 8 | byte;
  if (ctx->bits == 4) {
    std::memcpy(dst, pair_table[word].data(), 2);
    ctx->word = 0;
    ctx->bits = 0;
    return 2;
  }
  const unsigned bits = ctx->bits + 2;
  dst[0] = static_cast<uint8_t>(encode_table[word >> bits]);
  ctx->word = word & ((1u << bits) - 1);
  ctx->bits = bits;
  return 1;
}

// The shortest call that may reach the block function: an open group's
// two bytes and a block function's smallest run.
constexpr uint32_t ENCODE_BLOCKS_MIN = 2 + 28;

// Calls of a run's length or more go to a copy of the update that asks
// for the block function, and only they ask for it; shorter ones, such as
// the byte or the few bytes of the tools' per-character path, take the
// loops alone.
template <typename Blocks>
[[gnu::noinline]] uint32_t encode_long_runs(Blocks blocks, base64_encode_ctx *ctx, uint8_t *dst, uint32_t length,
                                            const uint8_t *src) {
  return encode_update<true>(blocks(), ctx, dst, length, src);
}

// Calls of a few bytes take the loops alone, out of line, so that the
// one-byte call keeps no registers of theirs.
[[gnu::noinline]] uint32_t encode_short(base64_encode_ctx *ctx, uint8_t *dst, uint32_t length, const uint8_t *src) {
  return encode_update<false>(nullptr, ctx, dst, length, src);
}

}  // namespace

uint32_t orvik_base64_encode_update_using(orvik_base64_encode_blocks_func *encode_blocks, base64_encode_ctx *ctx,
                                          uint8_t *dst, uint32_t length, const uint8_t *src) {
  if (length == 1) return encode_byte(ctx, dst, src[0]);
  if (length >= ENCODE_BLOCKS_MIN)
    return encode_long_runs([encode_blocks] { return encode_blocks; }, ctx, dst, length, src);
  return encode_short(ctx, dst, length, src);
}

uint32_t orvik_base64_encode_update(base64_encode_ctx *ctx, uint8_t *dst, uint32_t length,
                                    const uint8_t *src) {
  if (length == 1) return encode_byte(ctx, dst, src[0]);
  if (length >= ENCODE_BLOCKS_MIN)
    return encode_long_runs([] { return encode_blocks_chosen(); }, ctx, dst, length, src);
  return encode_short(ctx, dst, length, src);
}

uint32_t orvik_base64_encode_final(base64_encode_ctx *ctx, uint8_t *dst) {
  uint32_t out = 0;
  if (ctx->bits != 0) {
    // 2 bits left after one byte of a group, 4 after two; the last digit
    // is filled up with zero bits and the group with "=".
    dst[out++] = encode_table[(ctx->word << (6 - ctx->bits)) & 0x3f];
    for (unsigned pad = ctx->bits == 2 ? 2 : 1; pad > 0; pad--) dst[out++] = '=';
  }
  orvik_base64_encode_init(ctx);
  return out;
}

void orvik_base64_decode_init(base64_decode_ctx *ctx) {
  ctx->word = 0;
  ctx->bits = 0;
  ctx->padding = 0;
}

namespace {

// The three bytes of a group of four digits, whose 24 bits are in group.
[[gnu::always_inline]] inline void store_group(uint8_t *dst, uint32_t group) {
  dst[0] = static_cast<uint8_t>(group >> 16);
  dst[1] = static_cast<uint8_t>(group >> 8);
  dst[2] = static_cast<uint8_t>(group);
}

// The long-run copy: whole groups from src[i] on, the long runs with the
// block function when LongRuns, given no more characters than the room
// left holds the groups of, then one group at a time while four digits in
// a row follow and three bytes of room are left. All four characters of a
// group are read before any byte is written and out never passes i, so
// decoding in place is safe. Stops at the first group that is not four
// digits, leaving i and out after the last group taken.
template <bool LongRuns>
[[gnu::always_inline]] inline void copy_whole_groups(orvik_base64_decode_blocks_func *blocks, uint8_t *dst,
                                                     uint32_t room, const uint8_t *src, uint32_t length,
                                                     uint32_t &i, uint32_t &out) {
  if (LongRuns) {
    const size_t n = std::min<uint64_t>(length - i, uint64_t{room - out} / 3 * 4);
    if (n >= DECODE_BLOCKS_MIN) {
      const size_t done = blocks(dst + out, src + i, n);
      i += static_cast<uint32_t>(done);
      out += static_cast<uint32_t>(done / 4 * 3);
    }
  }
  while (length - i >= 4 && room - out >= 3) {
    uint8_t a = decode_table[src[i]], b = decode_table[src[i + 1]], c = decode_table[src[i + 2]],
            d = decode_table[src[i + 3]];
    if ((a | b | c | d) & 0xc0) break;
    store_group(dst + out, uint32_t{a} << 18 | uint32_t{b} << 12 | uint32_t{c} << 6 | d);
    i += 4;
    out += 3;
  }
}

// The split-group gather, at a group's start: the four digits of a group
// that white space splits, as a wrapped text's line breaks do, gathered
// past it in one step, so that the groups after it stay whole for the
// block function. Returns true with the group's 24 bits in *group and *i
// after its fourth digit. Otherwise (fewer than four digits before the
// text's end, an "=" or a byte outside the alphabet) returns false with *i
// on the first character that is not white space, which the caller then
// takes one at a time: the white space before it is passed over once, and
// no look starts again inside it, which from each blank of a long run
// would cost its length squared. White space changes nothing for the
// one-character path, so passing it over here gives the same result.
[[gnu::always_inline]] inline bool gather_split_group(const uint8_t *src, uint32_t length, uint32_t *i,
                                                      uint32_t *group) {
  uint32_t bits = 0;
  unsigned got = 0;
  for (uint32_t p = *i; p < length; p++) {
    const uint8_t v = decode_table[src[p]];
    if (v < 64) {
      bits = bits << 6 | v;
      if (++got == 4) {
        *group = bits;
        *i = p + 1;
        return true;
      }
    } else if (v != CLASS_SPACE) {
      break;
    }
  }
  // The white space before the first character that is not white space,
  // walked again only here, so that a gather that succeeds (a wrapped
  // text's every line break) keeps no count of where it was.
  while (*i < length && decode_table[src[*i]] == CLASS_SPACE) ++*i;
  return false;
}

// The update, with long runs handed to the block function when LongRuns.
template <bool LongRuns>
[[gnu::always_inline]] inline int decode_update(orvik_base64_decode_blocks_func *blocks, base64_decode_ctx *ctx,
                                                uint32_t *dst_length, uint8_t *dst, uint32_t length,
                                                const uint8_t *src) {
  const uint32_t room = *dst_length;
  uint32_t word = ctx->word;
  unsigned bits = ctx->bits;
  unsigned padding = ctx->padding;
  uint32_t i = 0, out = 0;
  int ok = 1;
  while (i < length) {
    // At a group's start: whole groups at once, then a group split by
    // white space, and anything else one character at a time below.
    if (bits == 0 && padding == 0) {
      copy_whole_groups<LongRuns>(blocks, dst, room, src, length, i, out);
      if (i == length) break;
      if (LongRuns && room - out >= 3) {
        uint32_t group;
        if (gather_split_group(src, length, &i, &group)) {
          store_group(dst + out, group);
          out += 3;
          continue;
        }
        if (i == length) break;
      }
    }
    // One character.
    uint8_t v = decode_table[src[i++]];
    if (v < 64) {
      if (padding != 0) {
        ok = 0;  // data after the padding
        break;
      }
      word = word << 6 | v;
      bits += 6;
      if (bits >= 8) {
        if (out == room) {
          ok = 0;
          break;
        }
        bits -= 8;
        dst[out++] = static_cast<uint8_t>(word >> bits);
        word &= (1u << bits) - 1;
      }
    } else if (v == CLASS_SPACE) {
      continue;
    } else if (v == CLASS_PAD) {
      // "=" stands for the third and fourth character of a group, or for
      // the fourth alone; the bits left over carry no data.
      if (bits == BITS_AFTER_THREE || (bits == BITS_AFTER_TWO && padding == 0)) {
        bits -= 2;
        word = 0;
        padding++;
      } else {
        ok = 0;
        break;
      }
    } else {
      ok = 0;
      break;
    }
  }
  ctx->word = word;
  ctx->bits = bits;
  ctx->padding = padding;
  *dst_length = out;
  return ok;
}

// Texts of a run's length or more go to a copy of the update that hands
// runs to the block function, which it asks for only then; shorter ones,
// such as the character or two of the tools' one-byte path, take the loop
// without the call, at the cost of the loop before there were block
// functions.
template <typename Blocks>
[[gnu::noinline]] int decode_long_runs(Blocks blocks, base64_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst,
                                       uint32_t length, const uint8_t *src) {
  return decode_update<true>(blocks(), ctx, dst_length, dst, length, src);
}

}  // namespace

int orvik_base64_decode_update_using(orvik_base64_decode_blocks_func *blocks, base64_decode_ctx *ctx,
                                     uint32_t *dst_length, uint8_t *dst, uint32_t length, const uint8_t *src) {
  if (length >= DECODE_BLOCKS_MIN) [[unlikely]]
    return decode_long_runs([blocks] { return blocks; }, ctx, dst_length, dst, length, src);
  return decode_update<false>(nullptr, ctx, dst_length, dst, length, src);
}

int orvik_base64_decode_update(base64_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst, uint32_t length,
                               const uint8_t *src) {
  if (length >= DECODE_BLOCKS_MIN) [[unlikely]]
    return decode_long_runs(orvik_base64_decode_blocks_selected, ctx, dst_length, dst, length, src);
  return decode_update<false>(nullptr, ctx, dst_length, dst, length, src);
}

int orvik_base64_decode_final(base64_decode_ctx *ctx) { return ctx->bits == 0; }

const orvik_armor orvik_base64 = {
    "base64",
    sizeof(base64_encode_ctx),
    sizeof(base64_decode_ctx),
    orvik_base64_encode_final_length,
    orvik_thunk<orvik_base64_encode_init>::call,
    orvik_base64_encode_length,
    orvik_thunk<orvik_base64_encode_update>::call,
    orvik_thunk<orvik_base64_encode_final>::call,
    orvik_thunk<orvik_base64_decode_init>::call,
    orvik_base64_decode_length,
    orvik_thunk<orvik_base64_decode_update>::call,
    orvik_thunk<orvik_base64_decode_final>::call,
};
