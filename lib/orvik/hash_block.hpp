// SPDX-License-Identifier: MIT
// Block buffering and padding shared by the Merkle-Damgard hashes of the
// library (MD5, SHA-1, the SHA-2 family). A context keeps its chaining
// state, the total byte count and one partial block; the position inside
// that block is always count % block size, so the two cannot disagree.
#ifndef ORVIK_HASH_BLOCK_HPP
#define ORVIK_HASH_BLOCK_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvik_hash_block {

inline void put_be32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline void put_le32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline void put_be64(uint8_t *p, uint64_t v) {
  put_be32(p, uint32_t(v >> 32));
  put_be32(p + 4, uint32_t(v));
}

inline void put_le64(uint8_t *p, uint64_t v) {
  put_le32(p, uint32_t(v));
  put_le32(p + 4, uint32_t(v >> 32));
}

// Writes the first length bytes of the digest made of the given words of
// state, each stored with put: the whole digest goes straight to dst, a
// word at a time, a shorter one through a copy.
template <typename Word, size_t Words>
inline void put_digest(const Word (&state)[Words], unsigned words, void (*put)(uint8_t *, Word), uint32_t length,
                       uint8_t *dst) {
  uint8_t full[sizeof state];
  uint8_t *const out = length == words * sizeof(Word) ? dst : full;
  for (unsigned i = 0; i < words; i++) put(out + sizeof(Word) * i, state[i]);
  if (out == full && length) std::memcpy(dst, full, length);
}

// Adds length bytes to the message. The partial block is topped up first;
// then whole blocks are compressed straight from data, several per call,
// and the tail is kept for later. compress(data, blocks) consumes
// blocks * BlockSize bytes.
template <size_t BlockSize, typename Compress>
inline void update(uint8_t *block, uint64_t &count, uint32_t length, const uint8_t *data,
                   Compress compress) {
  size_t pos = count % BlockSize;
  count += length;
  if (pos) {
    size_t fill = BlockSize - pos;
    if (length < fill) {
      if (length) std::memcpy(block + pos, data, length);
      return;
    }
    std::memcpy(block + pos, data, fill);
    compress(block, 1);
    data += fill;
    length -= uint32_t(fill);
  }
  if (size_t blocks = length / BlockSize) {
    compress(data, blocks);
    data += blocks * BlockSize;
    length -= uint32_t(blocks * BlockSize);
  }
  if (length) std::memcpy(block, data, length);
}

// Appends the 0x80 byte and zeros up to the length field, which occupies
// the last LengthBytes bytes of the final block, and compresses what is
// full. The caller writes the length field into block and compresses it.
template <size_t BlockSize, size_t LengthBytes, typename Compress>
inline void pad(uint8_t *block, uint64_t count, Compress compress) {
  size_t pos = count % BlockSize;
  block[pos++] = 0x80;
  if (pos > BlockSize - LengthBytes) {
    std::memset(block + pos, 0, BlockSize - pos);
    compress(block, 1);
    pos = 0;
  }
  std::memset(block + pos, 0, BlockSize - 8 - pos);
}

}  // namespace orvik_hash_block

#endif
