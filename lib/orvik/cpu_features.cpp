// The CPU checks; contracts in cpu_features.hpp.
#include "cpu_features.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>

#include <cstdint>

namespace {

// XCR0, the register state the system saves across context switches.
uint64_t saved_state() {
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return uint64_t(hi) << 32 | lo;
}

}  // namespace

bool orvik_cpu_has_sha_ni() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = ecx & (1u << 9), sse41 = ecx & (1u << 19);
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = ebx & (1u << 29);
  return ssse3 && sse41 && sha;
}

bool orvik_cpu_has_avx2_bmi2() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool osxsave = ecx & (1u << 27), avx = ecx & (1u << 28);
  // The SSE and AVX registers (XCR0 bits 1 and 2).
  if (!osxsave || !avx || (saved_state() & 0x6) != 0x6) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool bmi1 = ebx & (1u << 3), avx2 = ebx & (1u << 5), bmi2 = ebx & (1u << 8);
  return bmi1 && avx2 && bmi2;
}

bool orvik_cpu_has_avx512vl() {
  if (!orvik_cpu_has_avx2_bmi2()) return false;
  // Also the mask registers and the upper halves and upper sixteen of the
  // 512-bit registers (XCR0 bits 5 to 7).
  if ((saved_state() & 0xe6) != 0xe6) return false;
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool avx512f = ebx & (1u << 16), avx512vl = ebx & (1u << 31);
  return avx512f && avx512vl;
}

#endif

#if defined(__aarch64__)

#include <sys/auxv.h>

// The kernel reports the instructions in the hardware capabilities, so
// the check needs no instruction that user code may not run.
bool orvik_cpu_has_armv8_sha1() { return getauxval(AT_HWCAP) & HWCAP_SHA1; }

bool orvik_cpu_has_armv8_sha2() { return getauxval(AT_HWCAP) & HWCAP_SHA2; }

#endif
