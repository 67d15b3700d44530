#pragma once
// Runs a procedure of the program inside the test process with standard error and standard
// output caught: it writes through a Shift_JIS console of its own, which it sends out before it
// returns.

#include <functional>
#include <string>

#include "platform/console.h"

struct CapturedRun {
  std::string standard_output;
  std::string standard_error;
};

CapturedRun capture_run(const std::function<void(Console& console)>& procedure);
