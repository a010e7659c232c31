// The base64 encoding of whole groups with vector instructions, internal
// to the library and its tests.
#ifndef ORVIK_BASE64_BLOCKS_HPP
#define ORVIK_BASE64_BLOCKS_HPP

#include <cstddef>
#include <cstdint>

// Encodes groups from the start of the `length` bytes at src, 24 bytes at
// a time while at least 28 are left, into 32 characters each at dst;
// returns the number of bytes encoded (a multiple of 24, 0 when fewer than
// 28 are given). Only when orvik_cpu_has_avx2_bmi2() is true; off x86 it
// encodes nothing.
size_t orvik_base64_encode_blocks_avx2(uint8_t *dst, const uint8_t *src, size_t length);

#endif
