#include "platform/processor_features.h"

namespace {

// What the compiler's runtime found when the program started: it asks the processor once, and
// counts a feature of the wide registers only where the system also saves them.
ProcessorFeatures detect() {
  ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  features.avx512_byte_permutes =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
  features.carryless_multiply = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
#endif
  return features;
}

}  // namespace

const ProcessorFeatures& processor_features() {
  static const ProcessorFeatures features = detect();
  return features;
}
