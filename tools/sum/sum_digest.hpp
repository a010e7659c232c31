// SPDX-License-Identifier: MIT
// The digest code of orvik-sum, shared by its output and its check mode:
// the algorithms by name, one stream through a hash, and the reports on an
// input that fails.
#ifndef TOOLS_SUM_DIGEST_HPP
#define TOOLS_SUM_DIGEST_HPP

#include <cstdint>
#include <cstdio>

#include "orvik/hash.hpp"

// Bytes read from an input at a time.
inline constexpr size_t HASH_FILE_BLOCK = 16384;

// The first algorithm of the library's list named exactly `name`, or null.
const orvik_hash *find_algorithm(const char *name);

// Feeds the whole stream into the initialised context. Returns 1 at the
// end of the stream, 0 on a read error (the bytes of the failing read are
// not hashed, and errno tells the error).
int hash_file(const orvik_hash *hash, void *ctx, FILE *f);

// Hashes the stream and stores the first `length` bytes of its digest at
// dst. Returns 1, or 0 when reading failed; errno is then that of the failed
// read.
int compute_digest(const orvik_hash *alg, unsigned length, FILE *f, uint8_t *dst);

// The reports on an input that fails, with errno still that of the failure;
// name is null for standard input, which is never opened.
void report_open_failure(const char *name);
void report_read_failure(const char *name);

#endif
