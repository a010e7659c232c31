// Block functions of SHA-1 and SHA-256, internal to the library and its
// tests. Each compresses `blocks` consecutive 64-byte blocks at data into
// the chaining state. The portable versions run anywhere; the SHA-NI
// versions use the x86 SHA extensions and may only be called when
// orvik_cpu_has_sha_ni() is true. The hashes choose between them once, at
// first use.
#ifndef ORVIK_SHA_COMPRESS_HPP
#define ORVIK_SHA_COMPRESS_HPP

#include <cstddef>
#include <cstdint>

typedef void orvik_sha1_compress_func(uint32_t state[5], const uint8_t *data, size_t blocks);
typedef void orvik_sha256_compress_func(uint32_t state[8], const uint8_t *data, size_t blocks);

orvik_sha1_compress_func orvik_sha1_compress_portable;
orvik_sha1_compress_func orvik_sha1_compress_shani;
orvik_sha256_compress_func orvik_sha256_compress_portable;
orvik_sha256_compress_func orvik_sha256_compress_shani;

// True when the CPU has the SHA extensions together with SSSE3 and SSE4.1,
// which the SHA-NI block functions also use. Always false off x86.
bool orvik_cpu_has_sha_ni();

// The block functions in use: SHA-NI when the CPU has it, else portable.
// Decided on the first call, then fixed for the process.
orvik_sha1_compress_func *orvik_sha1_compress_selected();
orvik_sha256_compress_func *orvik_sha256_compress_selected();

#endif
