// SPDX-License-Identifier: MIT
// The CPU checks on reports made up bit by bit, and every algorithm's
// choice of block function for this CPU's report with features taken
// away: the first of its list that such a CPU can run, the baseline one
// when nothing is left, and always one that this CPU can run, so the
// tests that run the choices run what a CPU without the features would.
#include <gtest/gtest.h>

#include <string>

#include "block_impl_param.hpp"
#include "orvik/base16_blocks.hpp"
#include "orvik/base64_blocks.hpp"
#include "orvik/cpu_features.hpp"
#include "orvik/keccak.hpp"
#include "orvik/sha_compress.hpp"

namespace {

#if defined(__x86_64__) || defined(__i386__)

// Every bit a check reads, which of the three checks (SHA-NI, AVX2 and
// BMI, AVX-512VL) need it, and a report with all of them: without any
// one bit, exactly the checks that need it fail.
struct report_bit {
  const char *name;
  orvik_cpu bit;
  bool sha_ni, avx2, avx512;
};

const report_bit report_bits[] = {
    {"SSSE3", {ORVIK_CPUID1_ECX_SSSE3, 0, 0}, true, false, false},
    {"SSE4.1", {ORVIK_CPUID1_ECX_SSE41, 0, 0}, true, false, false},
    {"SHA", {0, ORVIK_CPUID7_EBX_SHA, 0}, true, false, false},
    {"OSXSAVE", {ORVIK_CPUID1_ECX_OSXSAVE, 0, 0}, false, true, true},
    {"AVX", {ORVIK_CPUID1_ECX_AVX, 0, 0}, false, true, true},
    {"AVX2", {0, ORVIK_CPUID7_EBX_AVX2, 0}, false, true, true},
    {"BMI1", {0, ORVIK_CPUID7_EBX_BMI1, 0}, false, true, true},
    {"BMI2", {0, ORVIK_CPUID7_EBX_BMI2, 0}, false, true, true},
    {"XCR0 SSE state", {0, 0, 0x2}, false, true, true},
    {"XCR0 AVX state", {0, 0, 0x4}, false, true, true},
    {"AVX-512F", {0, ORVIK_CPUID7_EBX_AVX512F, 0}, false, false, true},
    {"AVX-512VL", {0, ORVIK_CPUID7_EBX_AVX512VL, 0}, false, false, true},
    {"XCR0 mask registers", {0, 0, 0x20}, false, false, true},
    {"XCR0 low 512-bit halves", {0, 0, 0x40}, false, false, true},
    {"XCR0 high 512-bit registers", {0, 0, 0x80}, false, false, true},
};

orvik_cpu without(orvik_cpu cpu, const orvik_cpu &bit) {
  return {cpu.leaf1_ecx & ~bit.leaf1_ecx, cpu.leaf7_ebx & ~bit.leaf7_ebx, cpu.xcr0 & ~bit.xcr0};
}

TEST(CpuFeatures, EachCheckNeedsEachOfItsBits) {
  orvik_cpu all{0, 0, 0};
  for (const report_bit &b : report_bits) {
    all.leaf1_ecx |= b.bit.leaf1_ecx;
    all.leaf7_ebx |= b.bit.leaf7_ebx;
    all.xcr0 |= b.bit.xcr0;
  }
  EXPECT_TRUE(orvik_cpu_has_sha_ni(all));
  EXPECT_TRUE(orvik_cpu_has_avx2_bmi2(all));
  EXPECT_TRUE(orvik_cpu_has_avx512vl(all));
  for (const report_bit &b : report_bits) {
    SCOPED_TRACE(std::string("without ") + b.name);
    const orvik_cpu cpu = without(all, b.bit);
    EXPECT_EQ(orvik_cpu_has_sha_ni(cpu), !b.sha_ni);
    EXPECT_EQ(orvik_cpu_has_avx2_bmi2(cpu), !b.avx2);
    EXPECT_EQ(orvik_cpu_has_avx512vl(cpu), !b.avx512);
  }
  const orvik_cpu nothing{0, 0, 0};
  EXPECT_FALSE(orvik_cpu_has_sha_ni(nothing));
  EXPECT_FALSE(orvik_cpu_has_avx2_bmi2(nothing));
  EXPECT_FALSE(orvik_cpu_has_avx512vl(nothing));
}

// AVX-512VL is only ever reported with AVX2 and BMI, on this CPU too.
TEST(CpuFeatures, ThisCpu) {
  const orvik_cpu cpu = orvik_cpu_read();
  if (orvik_cpu_has_avx512vl(cpu)) {
    EXPECT_TRUE(orvik_cpu_has_avx2_bmi2(cpu));
  }
  // XCR0 is read only when the system has set OSXSAVE.
  if (!(cpu.leaf1_ecx & ORVIK_CPUID1_ECX_OSXSAVE)) {
    EXPECT_EQ(cpu.xcr0, 0u);
  }
}

#elif defined(__aarch64__)

TEST(CpuFeatures, EachCheckReadsItsBit) {
  const orvik_cpu nothing{0}, sha1{ORVIK_HWCAP_SHA1}, sha2{ORVIK_HWCAP_SHA2}, all{~0ul};
  EXPECT_FALSE(orvik_cpu_has_armv8_sha1(nothing));
  EXPECT_FALSE(orvik_cpu_has_armv8_sha2(nothing));
  EXPECT_TRUE(orvik_cpu_has_armv8_sha1(sha1));
  EXPECT_FALSE(orvik_cpu_has_armv8_sha2(sha1));
  EXPECT_FALSE(orvik_cpu_has_armv8_sha1(sha2));
  EXPECT_TRUE(orvik_cpu_has_armv8_sha2(sha2));
  EXPECT_TRUE(orvik_cpu_has_armv8_sha1(all));
  EXPECT_TRUE(orvik_cpu_has_armv8_sha2(all));
}

#endif

// One list's choice for a report: the first usable, one this CPU can
// run, and with nothing left the first that needs no check.
template <typename Func>
void check_choice(const char *list, std::span<const orvik_block_impl<Func>> impls, const cpu_profile &profile) {
  SCOPED_TRACE(std::string(list) + " on " + profile.name);
  Func *chosen = orvik_block_choose(impls, profile.cpu);
  check_selection(impls, profile.cpu, chosen);
  for (const auto &impl : impls)
    if (impl.func == chosen) {
      EXPECT_TRUE(orvik_block_usable(impl, orvik_cpu_read())) << impl.name;
    }
  if (std::string(profile.name) == "none") {
    for (const auto &impl : impls)
      if (!impl.usable) {
        EXPECT_EQ(chosen, impl.func) << "chose " << impl_name(impls, chosen) << ", not " << impl.name;
        break;
      }
  }
}

class Choice : public testing::TestWithParam<cpu_profile> {};

TEST_P(Choice, FirstUsableOfEachList) {
  check_choice("sha1", orvik_sha1_compress_impls, GetParam());
  check_choice("sha256", orvik_sha256_compress_impls, GetParam());
  check_choice("sha512", orvik_sha512_compress_impls, GetParam());
  check_choice("keccak", orvik_keccak_impls, GetParam());
  check_choice("base64 encoding", orvik_base64_encode_blocks_impls, GetParam());
  check_choice("base64 decoding", orvik_base64_decode_blocks_impls, GetParam());
  check_choice("base16 decoding", orvik_base16_decode_blocks_impls, GetParam());
}

// Without any feature, the hashes and the base64 encoder fall back on
// their portable functions; the decoders on the architecture's baseline
// vector versions, where it has them.
TEST(ChoiceWithoutFeatures, PortableHashesAndEncoder) {
  const cpu_profile none = cpu_profiles().front();
  ASSERT_STREQ(none.name, "none");
  EXPECT_EQ(orvik_block_choose(orvik_sha1_compress_impls, none.cpu), orvik_sha1_compress_portable);
  EXPECT_EQ(orvik_block_choose(orvik_sha256_compress_impls, none.cpu), orvik_sha256_compress_portable);
  EXPECT_EQ(orvik_block_choose(orvik_sha512_compress_impls, none.cpu), orvik_sha512_compress_portable);
  EXPECT_EQ(orvik_block_choose(orvik_keccak_impls, none.cpu), orvik_keccak_portable);
  EXPECT_EQ(orvik_block_choose(orvik_base64_encode_blocks_impls, none.cpu), orvik_base64_encode_blocks_portable);
}

INSTANTIATE_TEST_SUITE_P(Each, Choice, testing::ValuesIn(cpu_profiles()),
                         [](const testing::TestParamInfo<cpu_profile> &info) { return std::string(info.param.name); });

}  // namespace
