// SPDX-License-Identifier: MIT
// What the CPU offers beyond the baseline, for the library's accelerated
// block functions, which may only be called when the check for their
// instructions is true, and the one way each algorithm chooses among its
// block functions.
//
// The CPU's report is read into an orvik_cpu (CPUID and the register
// state the system saves across context switches on x86, the kernel's
// hardware capabilities on ARM), and each check is a plain function of
// that report. The algorithms read it once and keep their choice; the
// tests also hand the checks and the choice reports with features taken
// away, so the block functions that a CPU without them would use run on a
// CPU that has them. A check exists only on the architecture it is about.
#ifndef ORVIK_CPU_FEATURES_HPP
#define ORVIK_CPU_FEATURES_HPP

#include <cstdint>
#include <span>

#if defined(__x86_64__) || defined(__i386__)

struct orvik_cpu {
  uint32_t leaf1_ecx;  // CPUID leaf 1, ECX
  uint32_t leaf7_ebx;  // CPUID leaf 7 subleaf 0, EBX; 0 when there is no leaf 7
  uint64_t xcr0;       // the register state the system saves; 0 unless OSXSAVE
};

// The bits the checks read.
constexpr uint32_t ORVIK_CPUID1_ECX_SSSE3 = 1u << 9;
constexpr uint32_t ORVIK_CPUID1_ECX_SSE41 = 1u << 19;
constexpr uint32_t ORVIK_CPUID1_ECX_OSXSAVE = 1u << 27;
constexpr uint32_t ORVIK_CPUID1_ECX_AVX = 1u << 28;
constexpr uint32_t ORVIK_CPUID7_EBX_BMI1 = 1u << 3;
constexpr uint32_t ORVIK_CPUID7_EBX_AVX2 = 1u << 5;
constexpr uint32_t ORVIK_CPUID7_EBX_BMI2 = 1u << 8;
constexpr uint32_t ORVIK_CPUID7_EBX_AVX512F = 1u << 16;
constexpr uint32_t ORVIK_CPUID7_EBX_SHA = 1u << 29;
constexpr uint32_t ORVIK_CPUID7_EBX_AVX512VL = 1u << 31;
// The SSE and AVX registers; the mask registers and both parts of the
// 512-bit ones.
constexpr uint64_t ORVIK_XCR0_AVX = 0x6;
constexpr uint64_t ORVIK_XCR0_AVX512 = 0xe0;

// The SHA extensions together with SSSE3 and SSE4.1, which the SHA-NI
// block functions also use.
bool orvik_cpu_has_sha_ni(const orvik_cpu &cpu);

// AVX2, BMI1 and BMI2, with the 256-bit registers saved by the system.
bool orvik_cpu_has_avx2_bmi2(const orvik_cpu &cpu);

// Besides, AVX-512F and AVX-512VL, with the 512-bit registers saved.
bool orvik_cpu_has_avx512vl(const orvik_cpu &cpu);

#elif defined(__aarch64__)

struct orvik_cpu {
  unsigned long hwcap;  // the kernel's AT_HWCAP
};

// The bits the checks read, as the kernel reports them.
constexpr unsigned long ORVIK_HWCAP_SHA1 = 1ul << 5;
constexpr unsigned long ORVIK_HWCAP_SHA2 = 1ul << 6;

// The SHA-1 instructions of the ARMv8 cryptography extension.
bool orvik_cpu_has_armv8_sha1(const orvik_cpu &cpu);

// The SHA-256 instructions of the ARMv8 cryptography extension.
bool orvik_cpu_has_armv8_sha2(const orvik_cpu &cpu);

#else

// Nothing is checked here.
struct orvik_cpu {};

#endif

// This CPU's report.
orvik_cpu orvik_cpu_read();

// One block function of an algorithm: its name, what it needs of the CPU
// (for messages), the check for that, and the function. The portable one,
// and one that needs only the architecture's baseline, have no check.
template <typename Func>
struct orvik_block_impl {
  const char *name;
  const char *needs;
  bool (*usable)(const orvik_cpu &cpu);
  Func *func;
};

// Whether a CPU with this report can run the block function.
template <typename Func>
bool orvik_block_usable(const orvik_block_impl<Func> &impl, const orvik_cpu &cpu) {
  return !impl.usable || impl.usable(cpu);
}

// The first block function of the list that a CPU with this report can
// run. Each algorithm lists its own from the fastest to the portable one,
// which ends every list.
template <typename Func>
Func *orvik_block_choose(std::span<const orvik_block_impl<Func>> impls, const orvik_cpu &cpu) {
  for (const orvik_block_impl<Func> &impl : impls)
    if (orvik_block_usable(impl, cpu)) return impl.func;
  return impls.back().func;
}

#endif
