// SPDX-License-Identifier: MIT
// The CPU checks; contracts in cpu_features.hpp.
#include "cpu_features.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>

namespace {

// XCR0, the register state the system saves across context switches.
// XGETBV faults unless the system has set OSXSAVE.
uint64_t saved_state() {
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return uint64_t(hi) << 32 | lo;
}

bool has_all(uint32_t word, uint32_t bits) { return (word & bits) == bits; }

}  // namespace

orvik_cpu orvik_cpu_read() {
  orvik_cpu cpu{0, 0, 0};
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return cpu;
  cpu.leaf1_ecx = ecx;
  if (ecx & ORVIK_CPUID1_ECX_OSXSAVE) cpu.xcr0 = saved_state();
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) cpu.leaf7_ebx = ebx;
  return cpu;
}

bool orvik_cpu_has_sha_ni(const orvik_cpu &cpu) {
  return has_all(cpu.leaf1_ecx, ORVIK_CPUID1_ECX_SSSE3 | ORVIK_CPUID1_ECX_SSE41) &&
         has_all(cpu.leaf7_ebx, ORVIK_CPUID7_EBX_SHA);
}

bool orvik_cpu_has_avx2_bmi2(const orvik_cpu &cpu) {
  return has_all(cpu.leaf1_ecx, ORVIK_CPUID1_ECX_OSXSAVE | ORVIK_CPUID1_ECX_AVX) &&
         (cpu.xcr0 & ORVIK_XCR0_AVX) == ORVIK_XCR0_AVX &&
         has_all(cpu.leaf7_ebx, ORVIK_CPUID7_EBX_BMI1 | ORVIK_CPUID7_EBX_AVX2 | ORVIK_CPUID7_EBX_BMI2);
}

bool orvik_cpu_has_avx512vl(const orvik_cpu &cpu) {
  const uint64_t state = ORVIK_XCR0_AVX | ORVIK_XCR0_AVX512;
  return orvik_cpu_has_avx2_bmi2(cpu) && (cpu.xcr0 & state) == state &&
         has_all(cpu.leaf7_ebx, ORVIK_CPUID7_EBX_AVX512F | ORVIK_CPUID7_EBX_AVX512VL);
}

#elif defined(__aarch64__)

#include <sys/auxv.h>

// The kernel reports the instructions in the hardware capabilities, so
// the check needs no instruction that user code may not run.
static_assert(ORVIK_HWCAP_SHA1 == HWCAP_SHA1 && ORVIK_HWCAP_SHA2 == HWCAP_SHA2);

orvik_cpu orvik_cpu_read() { return {getauxval(AT_HWCAP)}; }

bool orvik_cpu_has_armv8_sha1(const orvik_cpu &cpu) { return cpu.hwcap & ORVIK_HWCAP_SHA1; }

bool orvik_cpu_has_armv8_sha2(const orvik_cpu &cpu) { return cpu.hwcap & ORVIK_HWCAP_SHA2; }

#else

orvik_cpu orvik_cpu_read() { return {}; }

#endif
