#pragma once
// Runs the built converter as a user would: its own process, a clean environment, a working
// directory of the test's choosing; collects exit code, standard output and standard error.

#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  int exit_code = -1;  // the signal number plus 128 when a signal ended it
  std::string standard_output;
  std::string standard_error;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Limits the host sets for the run.
struct RunLimits {
  long file_size = -1;  // bytes a file may grow to (a full disk of sorts); -1: no limit
};

// The environment holds PATH, TZ, TARVEXIN_CONSOLE=sjis (unless given) and the given variables only.
ProgramRun run_tarvexin(const std::vector<std::string>& arguments, const Environment& environment = {},
                        const std::string& working_directory = ".", const RunLimits& limits = {});

// The path of the built converter.
const char* tarvexin_binary();
