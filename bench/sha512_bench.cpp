// SPDX-License-Identifier: MIT
// The SHA-512 block functions on 64 KiB of random bytes, each entry point
// the CPU can run, so the portable, AVX2 and AVX-512VL versions can be
// compared directly without the process and reading costs of orvik-sum.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "orvik/sha_compress.hpp"

namespace {

constexpr size_t blocks = 512;

void run(benchmark::State &state, orvik_sha512_compress_func *compress, bool usable) {
  if (!usable) {
    state.SkipWithError("CPU lacks the instructions");
    return;
  }
  std::mt19937 gen(1);
  std::vector<uint8_t> data(128 * blocks);
  for (auto &b : data) b = static_cast<uint8_t>(gen());
  uint64_t h[8] = {};
  for (auto _ : state) {
    compress(h, data.data(), blocks);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void sha512_portable(benchmark::State &state) {
  run(state, orvik_sha512_compress_portable, true);
}
BENCHMARK(sha512_portable);

void sha512_avx2(benchmark::State &state) {
  run(state, orvik_sha512_compress_avx2, orvik_cpu_has_avx2_bmi2(orvik_cpu_read()));
}
BENCHMARK(sha512_avx2);

void sha512_avx512(benchmark::State &state) {
  run(state, orvik_sha512_compress_avx512, orvik_cpu_has_avx512vl(orvik_cpu_read()));
}
BENCHMARK(sha512_avx512);

}  // namespace
