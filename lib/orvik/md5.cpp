// SPDX-License-Identifier: MIT
// MD5 (RFC 1321); contracts in md5.hpp and hash.hpp.
#include "md5.hpp"

#include <bit>
#include <cassert>
#include <cstring>

#include "hash.hpp"
#include "hash_block.hpp"
#include "hash_descriptor.hpp"

namespace {

// Assembling the word byte by byte gives the same value on any host byte order and needs no
// alignment of p: bytes 01 02 03 04 become 0x04030201. Each byte is widened to uint32_t before its
// shift, since a plain promoted int could overflow at << 24.
inline uint32_t load_le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The four auxiliary functions of RFC 1321, section 3.4, in forms that need
// fewer operations: F and G select bit by bit, so the two terms of G never
// share a bit and can be added, which lets the compiler start the sum early.
template <int S>
[[gnu::always_inline]] inline void ff(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  // Where a bit of b is 1, c ^ d ^ d leaves c; where it is 0, d remains.
  a = b + std::rotl(a + (d ^ (b & (c ^ d))) + x + k, S);
}
template <int S>
[[gnu::always_inline]] inline void gg(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  a = b + std::rotl(a + x + k + (~d & c) + (d & b), S);
}
template <int S>
[[gnu::always_inline]] inline void hh(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  a = b + std::rotl(a + (b ^ c ^ d) + x + k, S);
}
template <int S>
[[gnu::always_inline]] inline void ii(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k) {
  a = b + std::rotl(a + (c ^ (b | ~d)) + x + k, S);
}

// The chaining values stay in locals across blocks and reach state only after the last one, so
// zero blocks leave state unchanged. data must hold 64 * blocks bytes.
void md5_compress(uint32_t state[4], const uint8_t *data, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks; blocks--, data += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) x[i] = load_le32(data + 4 * i);
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // Each step overwrites its first argument, and the next step reads that result as its b, so
    // the steps cannot be reordered. Rotating the argument names replaces moving values; after
    // four steps they are back in place.
    ff<7>(a, b, c, d, x[0], 0xd76aa478);
    ff<12>(d, a, b, c, x[1], 0xe8c7b756);
    ff<17>(c, d, a, b, x[2], 0x242070db);
    ff<22>(b, c, d, a, x[3], 0xc1bdceee);
    ff<7>(a, b, c, d, x[4], 0xf57c0faf);
    ff<12>(d, a, b, c, x[5], 0x4787c62a);
    ff<17>(c, d, a, b, x[6], 0xa8304613);
    ff<22>(b, c, d, a, x[7], 0xfd469501);
    ff<7>(a, b, c, d, x[8], 0x698098d8);
    ff<12>(d, a, b, c, x[9], 0x8b44f7af);
    ff<17>(c, d, a, b, x[10], 0xffff5bb1);
    ff<22>(b, c, d, a, x[11], 0x895cd7be);
    ff<7>(a, b, c, d, x[12], 0x6b901122);
    ff<12>(d, a, b, c, x[13], 0xfd987193);
    ff<17>(c, d, a, b, x[14], 0xa679438e);
    ff<22>(b, c, d, a, x[15], 0x49b40821);

    // The word index now advances by 5 from 1, modulo 16: 1, 6, 11, 0, 5 and so on.
    gg<5>(a, b, c, d, x[1], 0xf61e2562);
    gg<9>(d, a, b, c, x[6], 0xc040b340);
    gg<14>(c, d, a, b, x[11], 0x265e5a51);
    gg<20>(b, c, d, a, x[0], 0xe9b6c7aa);
    gg<5>(a, b, c, d, x[5], 0xd62f105d);
    gg<9>(d, a, b, c, x[10], 0x02441453);
    gg<14>(c, d, a, b, x[15], 0xd8a1e681);
    gg<20>(b, c, d, a, x[4], 0xe7d3fbc8);
    gg<5>(a, b, c, d, x[9], 0x21e1cde6);
    gg<9>(d, a, b, c, x[14], 0xc33707d6);
    gg<14>(c, d, a, b, x[3], 0xf4d50d87);
    gg<20>(b, c, d, a, x[8], 0x455a14ed);
    gg<5>(a, b, c, d, x[13], 0xa9e3e905);
    gg<9>(d, a, b, c, x[2], 0xfcefa3f8);
    gg<14>(c, d, a, b, x[7], 0x676f02d9);
    gg<20>(b, c, d, a, x[12], 0x8d2a4c8a);

    // Here it advances by 3 from 5: 5, 8, 11, 14, 1.
    hh<4>(a, b, c, d, x[5], 0xfffa3942);
    hh<11>(d, a, b, c, x[8], 0x8771f681);
    hh<16>(c, d, a, b, x[11], 0x6d9d6122);
    hh<23>(b, c, d, a, x[14], 0xfde5380c);
    hh<4>(a, b, c, d, x[1], 0xa4beea44);
    hh<11>(d, a, b, c, x[4], 0x4bdecfa9);
    hh<16>(c, d, a, b, x[7], 0xf6bb4b60);
    hh<23>(b, c, d, a, x[10], 0xbebfbc70);
    hh<4>(a, b, c, d, x[13], 0x289b7ec6);
    hh<11>(d, a, b, c, x[0], 0xeaa127fa);
    hh<16>(c, d, a, b, x[3], 0xd4ef3085);
    hh<23>(b, c, d, a, x[6], 0x04881d05);
    hh<4>(a, b, c, d, x[9], 0xd9d4d039);
    hh<11>(d, a, b, c, x[12], 0xe6db99e5);
    hh<16>(c, d, a, b, x[15], 0x1fa27cf8);
    hh<23>(b, c, d, a, x[2], 0xc4ac5665);

    // Here it advances by 7 from 0: 0, 7, 14, 5, 12.
    ii<6>(a, b, c, d, x[0], 0xf4292244);
    ii<10>(d, a, b, c, x[7], 0x432aff97);
    ii<15>(c, d, a, b, x[14], 0xab9423a7);
    ii<21>(b, c, d, a, x[5], 0xfc93a039);
    ii<6>(a, b, c, d, x[12], 0x655b59c3);
    ii<10>(d, a, b, c, x[3], 0x8f0ccc92);
    ii<15>(c, d, a, b, x[10], 0xffeff47d);
    ii<21>(b, c, d, a, x[1], 0x85845dd1);
    ii<6>(a, b, c, d, x[8], 0x6fa87e4f);
    ii<10>(d, a, b, c, x[15], 0xfe2ce6e0);
    ii<15>(c, d, a, b, x[6], 0xa3014314);
    ii<21>(b, c, d, a, x[13], 0x4e0811a1);
    ii<6>(a, b, c, d, x[4], 0xf7537e82);
    ii<10>(d, a, b, c, x[11], 0xbd3af235);
    ii<15>(c, d, a, b, x[2], 0x2ad7d2bb);
    ii<21>(b, c, d, a, x[9], 0xeb86d391);

    // Adding the block's input values keeps the rounds from simply being run backwards. The sums
    // wrap modulo 2^32 and are the next block's input.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

// Gives md5_compress the (data, blocks) form that update and pad call. Copies share the same state
// array, so passing it by value still advances the context.
struct compress_into {
  uint32_t *state;
  void operator()(const uint8_t *data, size_t blocks) const { md5_compress(state, data, blocks); }
};

}  // namespace

// Bytes left in block need no clearing: with count 0 none of them counts as waiting.
void orvik_md5_init(orvik_md5_ctx *ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->count = 0;
}

// With 60 bytes waiting, 70 more complete the block with 4, compress 64 straight from data and
// leave 2 waiting.
void orvik_md5_update(orvik_md5_ctx *ctx, uint32_t length, const uint8_t *data) {
  orvik_hash_block::update<64>(ctx->block, ctx->count, length, data, compress_into{ctx->state});
}

void orvik_md5_digest(orvik_md5_ctx *ctx, uint32_t length, uint8_t *dst) {
  assert(length <= ORVIK_MD5_DIGEST_SIZE);
  compress_into compress{ctx->state};
  // With 55 bytes waiting, the 0x80 byte still fits before the length field; with 56, pad
  // compresses an extra block first. Either way bytes 56 to 63 remain to be written here.
  orvik_hash_block::pad<64, 8>(ctx->block, ctx->count, compress);
  // The length is in bits, modulo 2^64, and little-endian as MD5 requires. pad does not change
  // count, so it is still the message's own length.
  orvik_hash_block::put_le64(ctx->block + 56, ctx->count << 3);
  compress(ctx->block, 1);
  orvik_hash_block::put_digest(ctx->state, 4, orvik_hash_block::put_le32, length, dst);
  // Must follow put_digest, because it overwrites the state the digest is read from.
  orvik_md5_init(ctx);
}

// The extern declaration in hash.hpp gives this const object external linkage, which orvik_hashes
// needs to refer to it.
const orvik_hash orvik_md5 =
    orvik_hash_descriptor<orvik_md5_init, orvik_md5_update, orvik_md5_digest>("md5", ORVIK_MD5_DIGEST_SIZE, ORVIK_MD5_BLOCK_SIZE);
