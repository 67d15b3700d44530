#pragma once
// Runs a procedure of the program inside the test process, with standard error and standard
// output caught and the end of the process turned into a return.

#include <functional>
#include <optional>
#include <string>

struct CapturedRun {
  std::optional<int> exit_code;  // set when the procedure ended the process
  std::string standard_output;
  std::string standard_error;
};

CapturedRun capture_run(const std::function<void()>& procedure);
