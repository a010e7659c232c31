// SPDX-License-Identifier: MIT
// The digest code of orvik-sum, shared by its output and its check mode:
// the algorithms by name, one stream through a hash, and the reports on an
// input that fails.
#ifndef TOOLS_SUM_DIGEST_HPP
#define TOOLS_SUM_DIGEST_HPP

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "orvik/hash.hpp"

// Bytes read from an input at a time.
inline constexpr size_t HASH_FILE_BLOCK = 16384;

// The first algorithm of the library's list named exactly `name`, or null.
const orvik_hash *find_algorithm(const char *name);

// Feeds the whole stream into the initialised context. Returns 1 at the
// end of the stream, 0 on a read error (the bytes of the failing read are
// not hashed, and errno tells the error). With stop, it also returns 0,
// errno ECANCELED, once stop is set, between two blocks.
int hash_file(const orvik_hash *hash, void *ctx, FILE *f, const std::atomic<bool> *stop = nullptr);

// Hashes the stream and stores its digest of `length` bytes at dst: the
// algorithm's own digest of that length where each length has one
// (init_length), else the first `length` bytes of the whole digest.
// Returns 1, or 0 when reading failed (or stop was set, as for hash_file);
// errno is then that of the failed read.
int compute_digest(const orvik_hash *alg, unsigned length, FILE *f, uint8_t *dst,
                   const std::atomic<bool> *stop = nullptr);

// Opens the named file for reading and hashes it as compute_digest does,
// through the system's own calls: no stream, whose creation and release
// pass through a lock that every thread of the process shares. Returns 1,
// or 0 with errno telling why; *opened tells whether the open succeeded, so
// that the failure was one of reading.
int compute_file_digest(const orvik_hash *alg, unsigned length, const char *name, uint8_t *dst,
                        bool *opened, const std::atomic<bool> *stop = nullptr);

// The reports on an input that fails, with errno still that of the failure;
// name is null for standard input, which is never opened.
void report_open_failure(const char *name);
void report_read_failure(const char *name);

#endif
