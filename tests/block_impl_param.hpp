// SPDX-License-Identifier: MIT
// The block functions of an algorithm's list as the parameters of a test
// suite, each test named after its function. A function the CPU cannot
// run is skipped with a message that names what the CPU lacks; the
// portable one, last in every list, runs everywhere. The tests run each
// through the library's whole path with the calls "_using" a block
// function, so every version of a list is tested on a CPU that has
// them, and the portable one on a CPU that would not choose it.
//
// And this CPU's report with features taken away: the lists' choice for
// a CPU without them is always one this CPU can run.
#ifndef TESTS_BLOCK_IMPL_PARAM_HPP
#define TESTS_BLOCK_IMPL_PARAM_HPP

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "orvik/cpu_features.hpp"

template <typename Func>
class block_impl_test : public testing::TestWithParam<orvik_block_impl<Func>> {
 protected:
  void SetUp() override {
    if (!orvik_block_usable(this->GetParam(), orvik_cpu_read()))
      GTEST_SKIP() << "CPU without " << this->GetParam().needs;
  }
  Func *func() const { return this->GetParam().func; }
};

// Every function of the list, or the accelerated ones only (a build may
// have none: their suites are then allowed to stay empty).
template <typename Func>
auto every_impl(std::span<const orvik_block_impl<Func>> impls) {
  return testing::ValuesIn(impls.begin(), impls.end());
}
template <typename Func>
auto accelerated_impls(std::span<const orvik_block_impl<Func>> impls) {
  return testing::ValuesIn(impls.begin(), impls.end() - 1);
}

// A parameter in messages, by its name.
template <typename Func>
void PrintTo(const orvik_block_impl<Func> &impl, std::ostream *os) {
  *os << impl.name;
}

struct block_impl_name {
  template <typename Func>
  std::string operator()(const testing::TestParamInfo<orvik_block_impl<Func>> &info) const {
    return info.param.name;
  }
};

// The function a CPU with this report gets is the first of the list that
// it can run, and the list ends with the portable one, which needs
// nothing.
template <typename Func>
void check_selection(std::span<const orvik_block_impl<Func>> impls, const orvik_cpu &cpu, Func *selected) {
  ASSERT_FALSE(impls.empty());
  EXPECT_STREQ(impls.back().name, "portable");
  EXPECT_EQ(impls.back().usable, nullptr);
  for (const auto &impl : impls) {
    if (!orvik_block_usable(impl, cpu)) continue;
    EXPECT_EQ(selected, impl.func) << "first usable: " << impl.name;
    return;
  }
}

// The name of a function of the list, for messages.
template <typename Func>
std::string impl_name(std::span<const orvik_block_impl<Func>> impls, Func *func) {
  for (const auto &impl : impls)
    if (impl.func == func) return impl.name;
  return "(not in the list)";
}

// This CPU's report with only some of the features the library checks
// left, named after them: none, each on its own, and all it has.
struct cpu_profile {
  const char *name;
  orvik_cpu cpu;
};

inline std::vector<cpu_profile> cpu_profiles() {
  const orvik_cpu real = orvik_cpu_read();
#if defined(__x86_64__) || defined(__i386__)
  struct mask {
    const char *name;
    uint32_t leaf1_ecx, leaf7_ebx;
    uint64_t xcr0;
  };
  constexpr uint32_t avx_ecx = ORVIK_CPUID1_ECX_OSXSAVE | ORVIK_CPUID1_ECX_AVX;
  constexpr uint32_t avx2_ebx = ORVIK_CPUID7_EBX_BMI1 | ORVIK_CPUID7_EBX_AVX2 | ORVIK_CPUID7_EBX_BMI2;
  const mask masks[] = {
      {"none", 0, 0, 0},
      {"sha", ORVIK_CPUID1_ECX_SSSE3 | ORVIK_CPUID1_ECX_SSE41, ORVIK_CPUID7_EBX_SHA, 0},
      {"avx2", avx_ecx, avx2_ebx, ORVIK_XCR0_AVX},
      {"avx512", avx_ecx, avx2_ebx | ORVIK_CPUID7_EBX_AVX512F | ORVIK_CPUID7_EBX_AVX512VL,
       ORVIK_XCR0_AVX | ORVIK_XCR0_AVX512},
      {"all", ~0u, ~0u, ~uint64_t{0}},
  };
  std::vector<cpu_profile> profiles;
  for (const mask &m : masks)
    profiles.push_back({m.name, {real.leaf1_ecx & m.leaf1_ecx, real.leaf7_ebx & m.leaf7_ebx, real.xcr0 & m.xcr0}});
  return profiles;
#elif defined(__aarch64__)
  return {{"none", {0}},
          {"sha1", {real.hwcap & ORVIK_HWCAP_SHA1}},
          {"sha2", {real.hwcap & ORVIK_HWCAP_SHA2}},
          {"all", real}};
#else
  // Nothing is checked: the report is empty.
  return {{"none", real}};
#endif
}

#endif
