#pragma once
// What the processor offers beyond the x86-64 baseline, as the processor and the operating
// system report it: the conversion chooses its faster paths by this.

struct ProcessorFeatures {
  // AVX-512 F, BW, VL, VBMI and VBMI2, with BMI1, BMI2, POPCNT and PCLMULQDQ, and the system
  // saves the 512-bit registers.
  bool avx512_byte_permutes = false;
  // PCLMULQDQ, with SSSE3.
  bool carryless_multiply = false;
  // The SHA extensions, with SSE4.1 and SSSE3.
  bool sha256_instructions = false;
};

const ProcessorFeatures& processor_features();
