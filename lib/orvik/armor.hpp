// SPDX-License-Identifier: MIT
// ASCII codec descriptors: a constant table of operations through which the
// tools drive base64 and base16 without naming either.
#ifndef ORVIK_ARMOR_HPP
#define ORVIK_ARMOR_HPP

#include <cstdint>

typedef void orvik_armor_init_func(void *ctx);
// Largest number of characters (encode) or bytes (decode) that `length`
// input units can produce in one update.
typedef uint32_t orvik_armor_length_func(uint32_t length);
// Encodes `length` bytes from src into dst; returns the characters written.
typedef uint32_t orvik_armor_encode_update_func(void *ctx, uint8_t *dst, uint32_t length,
                                                const uint8_t *src);
// Writes the characters that end the text (at most `encode_final_length`).
typedef uint32_t orvik_armor_encode_final_func(void *ctx, uint8_t *dst);
// Decodes `length` characters from src into dst. On entry *dst_length is the
// room in dst, on return the number of bytes written. dst may equal src.
// Returns 1 on success, 0 when the text is invalid.
typedef int orvik_armor_decode_update_func(void *ctx, uint32_t *dst_length, uint8_t *dst,
                                           uint32_t length, const uint8_t *src);
// Returns 1 when the text ended on a complete group, else 0.
typedef int orvik_armor_decode_final_func(void *ctx);

struct orvik_armor {
  const char *name;
  unsigned encode_context_size;
  unsigned decode_context_size;
  unsigned encode_final_length;
  orvik_armor_init_func *encode_init;
  orvik_armor_length_func *encode_length;
  orvik_armor_encode_update_func *encode_update;
  orvik_armor_encode_final_func *encode_final;
  orvik_armor_init_func *decode_init;
  orvik_armor_length_func *decode_length;
  orvik_armor_decode_update_func *decode_update;
  orvik_armor_decode_final_func *decode_final;
};

extern const orvik_armor orvik_base64;
extern const orvik_armor orvik_base16;

#endif
