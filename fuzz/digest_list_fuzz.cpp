// SPDX-License-Identifier: MIT
// Runs orvik-sum's digest-list reader on arbitrary bytes: every line
// through parse_digest_line, with and without an algorithm given, checking
// what a valid line holds; then the whole input as a list through the
// check. A list that names a path with a "/" could reach any file of the
// system (a device that never ends, say), so such inputs are only parsed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sum/check_run.hpp"
#include "sum/digest_list.hpp"
#include "fuzz_exit.hpp"

namespace {

// The algorithms whose tagged and untagged lines may list fewer bytes than
// the whole digest: BLAKE2 at each length, SHAKE's prefixes.
bool listed_shorter(const orvik_hash *alg) {
  return digest_length_is_own(alg) || std::strncmp(alg->name, "shake", 5) == 0;
}

// The number of algorithms in the library's list.
size_t algorithm_count() {
  size_t n = 0;
  while (orvik_hashes[n]) n++;
  return n;
}

void parse_line(const uint8_t *data, size_t size, const orvik_hash *alg) {
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  digest_line d;
  digest_line_kind kind = parse_digest_line(line.data(), size, alg, &d);
  if (kind == DIGEST_LINE_SKIPPED || kind == DIGEST_LINE_MALFORMED) return;
  if (kind != DIGEST_LINE_VALID) std::abort();
  // A valid line names a file, zero-terminated, in the line, and lists at
  // most the whole digest of the algorithm it names or was given.
  if (d.name_size == 0 || std::strlen(d.name) != d.name_size) std::abort();
  if (d.name < line.data() || d.name + d.name_size > line.data() + size) std::abort();
  if (d.length == 0 || d.length > d.alg->digest_size || (alg && d.alg != alg)) std::abort();
  if (d.layout != DIGEST_OWN && d.length != d.alg->digest_size && !listed_shorter(d.alg)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The verdicts and the reports are not looked at; the sanitizers' reports
  // still reach file descriptor 2.
  stderr = std::fopen("/dev/null", "w");
  stdout = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const orvik_hash *given = size ? orvik_hashes[data[0] % algorithm_count()] : nullptr;
  for (size_t start = 0; start <= size;) {
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data + start, '\n', size - start));
    size_t length = end ? size_t(end - (data + start)) : size - start;
    if (length <= LIST_LINE_MAX) {
      parse_line(data + start, length, nullptr);
      parse_line(data + start, length, given);
    }
    start += length + 1;
  }
  if (std::memchr(data, '/', size)) return 0;

  // A memory stream needs at least one byte.
  FILE *list = size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : std::fopen("/dev/null", "r");
  if (!list) std::abort();
  FILE *saved = stdin;
  stdin = list;
  check_options o{size > 1 ? given : nullptr, false, false, size > 2 && data[1] % 2, 0};
  int status = -1, output_errno = 0;
  if (fuzz_guard([&] { status = check_lists(&o, 0, nullptr, &output_errno); })) std::abort();
  stdin = saved;
  std::fclose(list);
  if (status != 0 && status != 1) std::abort();
  return 0;
}
