#pragma once
// What a fuzz target does when a promise is broken: says which one where the sanitizers report
// (libFuzzer points that at its own output, also when it keeps the target's standard error
// closed) and aborts, which libFuzzer counts as a crash and keeps the input for.

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <string>

inline void require(bool holds, const std::string& promise) {
  if (holds) return;
  __sanitizer_report_error_summary(("tarvexin fuzz check failed: " + promise).c_str());
  std::abort();
}
