// SPDX-License-Identifier: MIT
// Runs keyvex's PEM input end to end on arbitrary text: the line reader,
// the BEGIN and END matchers, the in-place base64 decoding of each block
// and the conversion of the supported ones; and the raw base64 input of
// every type option, or the lines of --openssh-public-key, on the same
// bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "fuzz_exit.hpp"
#include "keyvex/keyvex.hpp"
#include "orvik/buffer.hpp"

namespace {

constexpr object_type types[] = {RSA_PRIVATE_KEY,     RSA_PUBLIC_KEY,    DSA_PRIVATE_KEY,
                                 GENERAL_PUBLIC_KEY,  GENERAL_PRIVATE_KEY, OPENSSH_PUBLIC_KEY,
                                 EC_PRIVATE_KEY};

int convert(const uint8_t *data, size_t size, object_type type, int base64) {
  // A memory stream needs at least one byte.
  FILE *in = size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : std::fopen("/dev/null", "r");
  if (!in) std::abort();
  orvik_buffer buffer;
  orvik_buffer_init_realloc(&buffer, nullptr, orvik_xrealloc);
  int res = -2;
  if (fuzz_guard([&] { res = convert_file(&buffer, in, type, base64); })) std::abort();
  orvik_buffer_clear(&buffer);
  std::fclose(in);
  return res;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The tool's notices and its keys are not looked at; the sanitizers'
  // reports still reach file descriptor 2.
  stderr = std::fopen("/dev/null", "w");
  stdout = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // keyvex never ends the run itself while converting, and answers 1 or 0.
  int res = convert(data, size, object_type{}, 0);
  if (res != 0 && res != 1) std::abort();
  res = convert(data, size, types[size % std::size(types)], 1);
  if (res != 0 && res != 1) std::abort();
  return 0;
}
