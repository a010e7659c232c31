// What the CPU offers beyond the baseline, for the library's accelerated
// block functions, which may only be called when the check for their
// instructions is true. Each check asks CPUID (and, for the vector
// registers, whether the system saves them across context switches) on
// every call; the callers decide once and keep the answer. All are false
// off x86.
#ifndef ORVIK_CPU_FEATURES_HPP
#define ORVIK_CPU_FEATURES_HPP

// The SHA extensions together with SSSE3 and SSE4.1, which the SHA-NI
// block functions also use.
bool orvik_cpu_has_sha_ni();

// AVX2, BMI1 and BMI2, with the 256-bit registers saved by the system.
bool orvik_cpu_has_avx2_bmi2();

// Besides, AVX-512F and AVX-512VL, with the 512-bit registers saved.
bool orvik_cpu_has_avx512vl();

#endif
