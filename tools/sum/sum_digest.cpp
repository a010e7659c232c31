// SPDX-License-Identifier: MIT
// The digest code of orvik-sum; see sum_digest.hpp.
#include "sum/sum_digest.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"

const orvik_hash *find_algorithm(const char *name) {
  for (const orvik_hash *const *h = orvik_hashes; *h; h++)
    if (std::strcmp((*h)->name, name) == 0) return *h;
  return nullptr;
}

int hash_file(const orvik_hash *hash, void *ctx, FILE *f) {
  uint8_t buffer[HASH_FILE_BLOCK];
  for (;;) {
    size_t res = std::fread(buffer, 1, sizeof buffer, f);
    if (std::ferror(f)) return 0;
    hash->update(ctx, uint32_t(res), buffer);
    // Tested only after the update, because the last read can return bytes and set the end
    // indicator together: 20000 bytes come as 16384, then 3616 with the end reached.
    if (std::feof(f)) return 1;
  }
}

int compute_digest(const orvik_hash *alg, unsigned length, FILE *f, uint8_t *dst) {
  void *ctx = xalloc(alg->context_size);
  alg->init(ctx);
  int ok = hash_file(alg, ctx, f);
  // The failure reports read errno after this returns, and freeing the context may change it, so
  // the failed read's value is carried across the cleanup.
  int saved = errno;
  // After a failed read dst stays unwritten, so callers must test the result before using it.
  if (ok) alg->digest(ctx, length, dst);
  std::free(ctx);
  errno = saved;
  return ok;
}

void report_open_failure(const char *name) {
  werror("Cannot open `%s': %s\n", name, std::strerror(errno));
}

void report_read_failure(const char *name) {
  if (name)
    werror("Reading `%s' failed: %s\n", name, std::strerror(errno));
  else
    werror("Reading standard input failed: %s\n", std::strerror(errno));
}
