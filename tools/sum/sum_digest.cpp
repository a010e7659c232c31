// SPDX-License-Identifier: MIT
// The digest code of orvik-sum; see sum_digest.hpp.
#include "sum/sum_digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/misc.hpp"

namespace {

// A fresh context for a digest of `length` bytes, from xalloc.
void *start_digest(const orvik_hash *alg, unsigned length) {
  void *ctx = xalloc(alg->context_size);
  // A full-length digest takes plain init even where init_length exists; so does a cut one where
  // it doesn't, and the digest call then gets the smaller length.
  if (alg->init_length && length != alg->digest_size)
    alg->init_length(ctx, length);
  else
    alg->init(ctx);
  return ctx;
}

// Sets errno only when it returns true, so a cancelled run reaches the caller as a failed read
// does. A null stop never cancels. Relaxed order is enough, as the flag guards no other data here.
bool stopped(const std::atomic<bool> *stop) {
  if (!stop || !stop->load(std::memory_order_relaxed)) return false;
  errno = ECANCELED;
  return true;
}

}  // namespace

const orvik_hash *find_algorithm(const char *name) {
  for (const orvik_hash *const *h = orvik_hashes; *h; h++)
    if (std::strcmp((*h)->name, name) == 0) return *h;
  return nullptr;
}

int hash_file(const orvik_hash *hash, void *ctx, FILE *f, const std::atomic<bool> *stop) {
  uint8_t buffer[HASH_FILE_BLOCK];
  for (;;) {
    if (stopped(stop)) return 0;
    size_t res = std::fread(buffer, 1, sizeof buffer, f);
    if (std::ferror(f)) return 0;
    // The last block is hashed before the end is tested: 20000 bytes go in as 16384 and then 3616,
    // the read that meets the end.
    hash->update(ctx, uint32_t(res), buffer);
    if (std::feof(f)) return 1;
  }
}

int compute_digest(const orvik_hash *alg, unsigned length, FILE *f, uint8_t *dst,
                   const std::atomic<bool> *stop) {
  void *ctx = start_digest(alg, length);
  int ok = hash_file(alg, ctx, f, stop);
  int saved = errno;
  // On failure dst is left unwritten.
  if (ok) alg->digest(ctx, length, dst);
  std::free(ctx);
  errno = saved;
  return ok;
}

int compute_file_digest(const orvik_hash *alg, unsigned length, const char *name, uint8_t *dst,
                        bool *opened, const std::atomic<bool> *stop) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  *opened = fd >= 0;
  // Nothing is allocated yet, so there is nothing to release and errno is still that of open.
  if (fd < 0) return 0;
  void *ctx = start_digest(alg, length);
  uint8_t buffer[HASH_FILE_BLOCK];
  int ok = 1;
  for (;;) {
    if (stopped(stop)) {
      ok = 0;
      break;
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // An interrupted read took no bytes; the retry passes the stop test again.
    if (got < 0 && errno == EINTR) continue;
    // Only 0 means the end; a short count is hashed and reading goes on.
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    alg->update(ctx, uint32_t(got), buffer);
  }
  // Saved before free and close, either of which may change errno.
  const int saved = errno;
  if (ok) alg->digest(ctx, length, dst);
  std::free(ctx);
  close(fd);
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
