#include "platform/processor_features.h"

namespace {

ProcessorFeatures detect() {
  ProcessorFeatures features;
#if defined(__x86_64__)
  // The compiler's detection also asks the system (XGETBV) whether it saves the wider registers.
  __builtin_cpu_init();
  features.avx512_byte_permutes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                                  __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                                  __builtin_cpu_supports("pclmul");
#endif
  return features;
}

}  // namespace

const ProcessorFeatures& processor_features() {
  static const ProcessorFeatures features = detect();
  return features;
}
