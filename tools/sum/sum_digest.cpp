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

int hash_file(const orvik_hash *hash, void *ctx, FILE *f, const std::atomic<bool> *stop) {
  uint8_t buffer[HASH_FILE_BLOCK];
  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      errno = ECANCELED;
      return 0;
    }
    size_t res = std::fread(buffer, 1, sizeof buffer, f);
    if (std::ferror(f)) return 0;
    hash->update(ctx, uint32_t(res), buffer);
    if (std::feof(f)) return 1;
  }
}

int compute_digest(const orvik_hash *alg, unsigned length, FILE *f, uint8_t *dst,
                   const std::atomic<bool> *stop) {
  void *ctx = xalloc(alg->context_size);
  if (alg->init_length && length != alg->digest_size)
    alg->init_length(ctx, length);
  else
    alg->init(ctx);
  int ok = hash_file(alg, ctx, f, stop);
  int saved = errno;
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
