// SPDX-License-Identifier: MIT
// Compression functions of BLAKE2b and BLAKE2s (RFC 7693, section 3.2),
// internal to the library and its tests, and the message path both
// algorithms share. Each compression function compresses `blocks`
// consecutive blocks (128 bytes, 64 for BLAKE2s) at data into the chaining
// state. The first block's counter is `counter`, the bytes of the message
// up to the end of that block, and each further block's is one block
// more; the last block of the run is flagged as the message's last when
// `last` is true. The portable versions run anywhere and are built
// everywhere; an accelerated version is built only for its own
// architecture and may only be called when the CPU check beside it in its
// algorithm's list is true. Each algorithm chooses from its list once, at
// first use (see orvik_block_choose); the updates and digests "_using" a
// compression function run the same message path with the one the caller
// gives, so the tests run every version of the list through it.
//
// Both lists hold only the portable versions. A BLAKE2b on 256-bit
// vectors, one row of the working vector in each, does a step of the four
// G in one instruction, but a message is one chain of dependent steps: on
// a CPU whose vector additions take two cycles (AMD Zen 5) it ran at 0.55
// times the speed of the scalar code, whose four G interleave at one cycle
// a step.
#ifndef ORVIK_BLAKE2_COMPRESS_HPP
#define ORVIK_BLAKE2_COMPRESS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "blake2.hpp"
#include "cpu_features.hpp"

typedef void orvik_blake2b_compress_func(uint64_t state[8], const uint8_t *data, size_t blocks, uint64_t counter,
                                         bool last);
typedef void orvik_blake2s_compress_func(uint32_t state[8], const uint8_t *data, size_t blocks, uint64_t counter,
                                         bool last);

orvik_blake2b_compress_func orvik_blake2b_compress_portable;
orvik_blake2s_compress_func orvik_blake2s_compress_portable;

// The initial values (section 2.6), the same as those of SHA-512 and
// SHA-256.
inline constexpr uint64_t orvik_blake2b_iv[8] = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};
inline constexpr uint32_t orvik_blake2s_iv[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// The message schedule (section 2.7): round r takes its message words in
// the order of row r % 10. BLAKE2b has 12 rounds, BLAKE2s 10.
inline constexpr uint8_t orvik_blake2_sigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

// The compression functions of each algorithm that this build has, the
// fastest first and the portable one last.
extern const std::span<const orvik_block_impl<orvik_blake2b_compress_func>> orvik_blake2b_compress_impls;
extern const std::span<const orvik_block_impl<orvik_blake2s_compress_func>> orvik_blake2s_compress_impls;

// The compression function in use: the first of the list that the CPU can
// run, decided on the first call, then fixed for the process.
orvik_blake2b_compress_func *orvik_blake2b_compress_selected();
orvik_blake2s_compress_func *orvik_blake2s_compress_selected();

// The updates and digests with the compression function given.
void orvik_blake2b_update_using(orvik_blake2b_compress_func *compress, orvik_blake2b_ctx *ctx, uint32_t length,
                                const uint8_t *data);
void orvik_blake2b_digest_using(orvik_blake2b_compress_func *compress, orvik_blake2b_ctx *ctx, uint32_t length,
                                uint8_t *dst);
void orvik_blake2s_update_using(orvik_blake2s_compress_func *compress, orvik_blake2s_ctx *ctx, uint32_t length,
                                const uint8_t *data);
void orvik_blake2s_digest_using(orvik_blake2s_compress_func *compress, orvik_blake2s_ctx *ctx, uint32_t length,
                                uint8_t *dst);

// The message path of both algorithms, on a context's block and byte
// count. compress(data, blocks, counter, last) is the algorithm's
// compression function on its state.
namespace orvik_blake2 {

// How many of the message's bytes wait in the block: none before the
// first, else 1 to BlockSize, since the last block, full or not, is
// compressed only when the digest is asked for.
template <size_t BlockSize>
inline size_t waiting(uint64_t count) {
  return count ? size_t((count - 1) % BlockSize) + 1 : 0;
}

// Adds length bytes to the message. The waiting bytes are topped up to a
// block, which is compressed once more bytes follow it; then every whole
// block of data but the last is compressed straight from data, several
// per call, and the last 1 to BlockSize bytes wait.
template <size_t BlockSize, typename Compress>
inline void update(uint8_t *block, uint64_t &count, uint32_t length, const uint8_t *data, Compress compress) {
  if (!length) return;
  if (size_t pos = waiting<BlockSize>(count)) {
    const size_t fill = BlockSize - pos;
    if (length <= fill) {
      std::memcpy(block + pos, data, length);
      count += length;
      return;
    }
    if (fill) std::memcpy(block + pos, data, fill);
    count += fill;
    data += fill;
    length -= uint32_t(fill);
    compress(block, 1, count, false);
  }
  if (const size_t blocks = (length - 1) / BlockSize) {
    compress(data, blocks, count + BlockSize, false);
    count += blocks * BlockSize;
    data += blocks * BlockSize;
    length -= uint32_t(blocks * BlockSize);
  }
  std::memcpy(block, data, length);
  count += length;
}

// Compresses the waiting bytes, zero-padded to a block, as the last block:
// its counter is the message's length (section 3.3).
template <size_t BlockSize, typename Compress>
inline void finish(uint8_t *block, uint64_t count, Compress compress) {
  const size_t pos = waiting<BlockSize>(count);
  std::memset(block + pos, 0, BlockSize - pos);
  compress(block, 1, count, true);
}

}  // namespace orvik_blake2

#endif
