// SPDX-License-Identifier: MIT
// The codecs on 64 KiB blocks: base64 and base16 encoding and decoding,
// and the decoders fed one character per call as the reader's one-byte
// path feeds them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "orvik/armor.hpp"
#include "orvik/base16.hpp"
#include "orvik/base64.hpp"

namespace {

// The fixed seed makes every call return the same bytes, so all the benchmarks, and repeated runs,
// work on equal data.
std::vector<uint8_t> random_block(size_t n) {
  std::mt19937 gen(1);
  std::vector<uint8_t> v(n);
  for (auto &b : v) b = static_cast<uint8_t>(gen());
  return v;
}

// 65536 is 3 * 21845 + 1, so base64 ends on a group of one byte: 21845 * 4 + 4 = 87384 characters,
// the last two of them "=".
constexpr size_t block = 65536;

void base64_encode(benchmark::State &state) {
  auto src = random_block(block);
  // The 3 bytes beyond the update's length are room for what the final call appends.
  std::vector<uint8_t> dst(orvik_base64_encode_length(block) + 3);
  for (auto _ : state) {
    base64_encode_ctx ctx;
    orvik_base64_encode_init(&ctx);
    uint32_t n = orvik_base64_encode_update(&ctx, dst.data(), block, src.data());
    n += orvik_base64_encode_final(&ctx, dst.data() + n);
    benchmark::DoNotOptimize(n);
  }
  // Encoders count the bytes read, decoders the characters read, so the two rates have different
  // bases.
  state.SetBytesProcessed(int64_t(state.iterations()) * block);
}
BENCHMARK(base64_encode);

std::vector<uint8_t> base64_text() {
  auto src = random_block(block);
  std::vector<uint8_t> text(orvik_base64_encode_length(block) + 3);
  base64_encode_ctx ctx;
  orvik_base64_encode_init(&ctx);
  uint32_t n = orvik_base64_encode_update(&ctx, text.data(), block, src.data());
  n += orvik_base64_encode_final(&ctx, text.data() + n);
  // Cuts the spare room off, since the decoders take the whole vector as text.
  text.resize(n);
  return text;
}

void base64_decode(benchmark::State &state) {
  auto text = base64_text();
  std::vector<uint8_t> dst(block);
  for (auto _ : state) {
    base64_decode_ctx ctx;
    orvik_base64_decode_init(&ctx);
    // Room on entry, bytes written on return, so it is set again for each pass.
    uint32_t done = static_cast<uint32_t>(dst.size());
    benchmark::DoNotOptimize(orvik_base64_decode_update(&ctx, &done, dst.data(), uint32_t(text.size()), text.data()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(base64_decode);

void base64_decode_one_char_per_call(benchmark::State &state) {
  auto text = base64_text();
  for (auto _ : state) {
    base64_decode_ctx ctx;
    // Once per pass, not per character: the context carries the unfinished group from one call to
    // the next.
    orvik_base64_decode_init(&ctx);
    uint8_t c;
    for (uint8_t ch : text) {
      // A character that completes no byte brings this back as 0, which would leave the next call
      // without room.
      uint32_t done = 1;
      benchmark::DoNotOptimize(orvik_base64.decode_update(&ctx, &done, &c, 1, &ch));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(base64_decode_one_char_per_call);

void base16_encode(benchmark::State &state) {
  auto src = random_block(block);
  // Two digits a byte, 131072 in all; no byte depends on its neighbours, so there is no context
  // and no final call.
  std::vector<uint8_t> dst(2 * block);
  for (auto _ : state) {
    orvik_base16_encode_update(dst.data(), block, src.data());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * block);
}
BENCHMARK(base16_encode);

void base16_decode(benchmark::State &state) {
  auto src = random_block(block);
  std::vector<uint8_t> text(2 * block), dst(block);
  // Encoded before the loop, so that only decoding is timed.
  orvik_base16_encode_update(text.data(), block, src.data());
  for (auto _ : state) {
    base16_decode_ctx ctx;
    orvik_base16_decode_init(&ctx);
    uint32_t done = block;
    benchmark::DoNotOptimize(orvik_base16_decode_update(&ctx, &done, dst.data(), uint32_t(text.size()), text.data()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(base16_decode);

void base16_decode_one_char_per_call(benchmark::State &state) {
  auto src = random_block(block);
  std::vector<uint8_t> text(2 * block);
  orvik_base16_encode_update(text.data(), block, src.data());
  for (auto _ : state) {
    base16_decode_ctx ctx;
    orvik_base16_decode_init(&ctx);
    uint8_t c;
    for (uint8_t ch : text) {
      // The first digit of a pair gives 0 bytes and the second gives 1, so one byte of room is
      // enough.
      uint32_t done = 1;
      benchmark::DoNotOptimize(orvik_base16.decode_update(&ctx, &done, &c, 1, &ch));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(base16_decode_one_char_per_call);

}  // namespace
