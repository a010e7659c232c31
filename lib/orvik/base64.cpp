// Base64 with "=" padding (RFC 4648, section 4); contracts in base64.hpp.
//
// Both directions keep the bits of an unfinished group in the context, so a
// text may be handed over in pieces of any size. The loops take whole groups
// (three bytes, four characters) through table lookups while they can and
// fall back to one unit at a time at the edges of a group.
#include "base64.hpp"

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

constexpr orvik_block_impl<orvik_base64_encode_blocks_func> encode_blocks_impls[] = {
#if ORVIK_HAVE_BASE64_AVX2
    {"avx2", "AVX2 and BMI", orvik_cpu_has_avx2_bmi2, orvik_base64_encode_blocks_avx2},
#endif
    {"portable", nullptr, nullptr, orvik_base64_encode_blocks_portable},
};

}  // namespace

size_t orvik_base64_encode_blocks_portable(uint8_t *dst, const uint8_t *src, size_t length) {
  return encode_pairs(dst, src, length);
}

constinit const std::span<const orvik_block_impl<orvik_base64_encode_blocks_func>> orvik_base64_encode_blocks_impls{
    encode_blocks_impls};

orvik_base64_encode_blocks_func *orvik_base64_encode_blocks_selected() {
  static orvik_base64_encode_blocks_func *const selected = orvik_block_choose(orvik_base64_encode_blocks_impls);
  return selected;
}

void orvik_base64_encode_init(base64_encode_ctx *ctx) {
  ctx->word = 0;
  ctx->bits = 0;
}

uint32_t orvik_base64_encode_update(base64_encode_ctx *ctx, uint8_t *dst, uint32_t length,
                                    const uint8_t *src) {
  uint32_t word = ctx->word;
  unsigned bits = ctx->bits;
  uint32_t i = 0, out = 0;
  // Finish the group begun by an earlier call.
  while (bits != 0 && i < length) {
    word = word << 8 | src[i++];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      dst[out++] = encode_table[(word >> bits) & 0x3f];
    }
    word &= (1u << bits) - 1;
  }
  // Long runs of whole groups with the block function chosen for the CPU,
  // the rest of them two at a time.
  static orvik_base64_encode_blocks_func *const encode_blocks = orvik_base64_encode_blocks_selected();
  if (length - i >= 28) {
    const size_t done = encode_blocks(dst + out, src + i, length - i);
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
  // At most two bytes remain; they start a new group.
  for (; i < length; i++) {
    word = word << 8 | src[i];
    bits += 8;
    bits -= 6;
    dst[out++] = encode_table[(word >> bits) & 0x3f];
    word &= (1u << bits) - 1;
  }
  ctx->word = word;
  ctx->bits = bits;
  return out;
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

int orvik_base64_decode_update(base64_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst,
                               uint32_t length, const uint8_t *src) {
  const uint32_t room = *dst_length;
  uint32_t word = ctx->word;
  unsigned bits = ctx->bits;
  unsigned padding = ctx->padding;
  uint32_t i = 0, out = 0;
  int ok = 1;
  while (i < length) {
    // Whole groups of four digits. All four characters are read before any
    // byte is written, and out never passes i, so decoding in place is safe.
    if (bits == 0 && padding == 0) {
      while (length - i >= 4 && room - out >= 3) {
        uint8_t a = decode_table[src[i]], b = decode_table[src[i + 1]], c = decode_table[src[i + 2]],
                d = decode_table[src[i + 3]];
        if ((a | b | c | d) & 0xc0) break;
        uint32_t group = uint32_t{a} << 18 | uint32_t{b} << 12 | uint32_t{c} << 6 | d;
        dst[out] = static_cast<uint8_t>(group >> 16);
        dst[out + 1] = static_cast<uint8_t>(group >> 8);
        dst[out + 2] = static_cast<uint8_t>(group);
        i += 4;
        out += 3;
      }
      if (i == length) break;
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
