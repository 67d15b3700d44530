#include "platform/processor_features.h"

#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__) && !defined(_Bool)
// The C library's header returns C's _Bool, which clang's C++ does not know (GCC's does).
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

namespace {

// What the C library found when it loaded the program, each feature only where the system also
// saves its registers. Asking the processor again would cost a trip to the hypervisor on a
// virtual machine for every question.
ProcessorFeatures detect() {
  ProcessorFeatures features;
#if __has_include(<sys/platform/x86.h>)
  features.avx512_byte_permutes = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                                  CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI) &&
                                  CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(BMI1) &&
                                  CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(POPCNT) &&
                                  CPU_FEATURE_ACTIVE(PCLMULQDQ);
  features.carryless_multiply = CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSSE3);
  features.sha256_instructions = CPU_FEATURE_ACTIVE(SHA) && CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(SSSE3);
#endif
  return features;
}

}  // namespace

const ProcessorFeatures& processor_features() {
  static const ProcessorFeatures features = detect();
  return features;
}
