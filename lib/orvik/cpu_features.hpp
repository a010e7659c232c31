// What the CPU offers beyond the baseline, for the library's accelerated
// block functions, which may only be called when the check for their
// instructions is true, and the one way each algorithm chooses among its
// block functions. Each check asks the CPU (CPUID on x86, with whether the
// system saves the vector registers across context switches) or the
// system (the hardware capabilities on ARM) on every call; the algorithms
// decide once and keep the answer. A check exists only on the
// architecture it is about.
#ifndef ORVIK_CPU_FEATURES_HPP
#define ORVIK_CPU_FEATURES_HPP

#include <span>

#if defined(__x86_64__) || defined(__i386__)

// The SHA extensions together with SSSE3 and SSE4.1, which the SHA-NI
// block functions also use.
bool orvik_cpu_has_sha_ni();

// AVX2, BMI1 and BMI2, with the 256-bit registers saved by the system.
bool orvik_cpu_has_avx2_bmi2();

// Besides, AVX-512F and AVX-512VL, with the 512-bit registers saved.
bool orvik_cpu_has_avx512vl();

#endif

#if defined(__aarch64__)

// The SHA-1 instructions of the ARMv8 cryptography extension.
bool orvik_cpu_has_armv8_sha1();

// The SHA-256 instructions of the ARMv8 cryptography extension.
bool orvik_cpu_has_armv8_sha2();

#endif

// One block function of an algorithm: its name, what it needs of the CPU
// (for messages), the check for that, and the function. The portable one
// needs nothing and has no check.
template <typename Func>
struct orvik_block_impl {
  const char *name;
  const char *needs;
  bool (*usable)();
  Func *func;
};

// Whether this CPU can run the block function.
template <typename Func>
bool orvik_block_usable(const orvik_block_impl<Func> &impl) {
  return !impl.usable || impl.usable();
}

// The first block function of the list that this CPU can run. Each
// algorithm lists its own from the fastest to the portable one, which
// ends every list.
template <typename Func>
Func *orvik_block_choose(std::span<const orvik_block_impl<Func>> impls) {
  for (const orvik_block_impl<Func> &impl : impls)
    if (orvik_block_usable(impl)) return impl.func;
  return impls.back().func;
}

#endif
