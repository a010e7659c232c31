// Base16 (RFC 4648, section 8); contracts in base16.hpp.
#include "base16.hpp"

#include <array>
#include <cstring>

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

}  // namespace

void orvik_base16_encode_update(uint8_t *dst, uint32_t length, const uint8_t *src) {
  for (uint32_t i = 0; i < length; i++) std::memcpy(dst + 2 * i, pair_table[src[i]].data(), 2);
}

void orvik_base16_decode_init(base16_decode_ctx *ctx) {
  ctx->word = 0;
  ctx->bits = 0;
}

int orvik_base16_decode_update(base16_decode_ctx *ctx, uint32_t *dst_length, uint8_t *dst,
                               uint32_t length, const uint8_t *src) {
  const uint32_t room = *dst_length;
  uint32_t word = ctx->word;
  unsigned bits = ctx->bits;
  uint32_t i = 0, out = 0;
  int ok = 1;
  while (i < length) {
    // Whole pairs; out stays below i, so decoding in place is safe.
    if (bits == 0) {
      while (length - i >= 2 && out < room) {
        uint8_t hi = decode_table[src[i]], lo = decode_table[src[i + 1]];
        if ((hi | lo) & 0x80) break;
        dst[out++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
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
