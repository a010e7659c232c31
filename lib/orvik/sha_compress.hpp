// Block functions of SHA-1, SHA-256 and SHA-512, internal to the library
// and its tests. Each compresses `blocks` consecutive blocks (64 bytes,
// 128 for SHA-512) at data into the chaining state. The portable versions
// run anywhere; the SHA-NI versions use the x86 SHA extensions and may
// only be called when orvik_cpu_has_sha_ni() is true; of the SHA-512
// versions, the AVX2 one only when orvik_cpu_has_avx2_bmi2() is true and
// the AVX-512 one only when orvik_cpu_has_avx512vl() is. The hashes
// choose between them once, at first use.
#ifndef ORVIK_SHA_COMPRESS_HPP
#define ORVIK_SHA_COMPRESS_HPP

#include <cstddef>
#include <cstdint>

#include "cpu_features.hpp"

typedef void orvik_sha1_compress_func(uint32_t state[5], const uint8_t *data, size_t blocks);
typedef void orvik_sha256_compress_func(uint32_t state[8], const uint8_t *data, size_t blocks);
typedef void orvik_sha512_compress_func(uint64_t state[8], const uint8_t *data, size_t blocks);

orvik_sha1_compress_func orvik_sha1_compress_portable;
orvik_sha1_compress_func orvik_sha1_compress_shani;
orvik_sha256_compress_func orvik_sha256_compress_portable;
orvik_sha256_compress_func orvik_sha256_compress_shani;
orvik_sha512_compress_func orvik_sha512_compress_portable;
orvik_sha512_compress_func orvik_sha512_compress_avx2;
orvik_sha512_compress_func orvik_sha512_compress_avx512;

// The round constants of SHA-224/256 (64, 16-byte aligned) and of
// SHA-384/512 (80), shared by the portable and the accelerated versions.
extern const uint32_t orvik_sha256_k[64];
extern const uint64_t orvik_sha512_k[80];

// The block functions in use: SHA-NI when the CPU has it, for SHA-512
// AVX-512VL or else AVX2 when it has them, else portable.
// Decided on the first call, then fixed for the process.
orvik_sha1_compress_func *orvik_sha1_compress_selected();
orvik_sha256_compress_func *orvik_sha256_compress_selected();
orvik_sha512_compress_func *orvik_sha512_compress_selected();

#endif
