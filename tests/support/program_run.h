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
  int seconds = -1;     // after so long the run is ended by SIGALRM (exit code 142); -1: no limit
};

// The environment holds PATH, TZ, TARVEXIN_CONSOLE=sjis (unless given), the given variables, and
// LOCPATH and TARVEXIN_LOCALEDIR: the locales and the message catalogs of the build tree.
ProgramRun run_tarvexin(const std::vector<std::string>& arguments, const Environment& environment = {},
                        const std::string& working_directory = ".", const RunLimits& limits = {});

// A run that the test watches while it goes on: it can read standard error up to a point,
// leave the rest unread (so the program blocks on a full pipe), and send signals.
struct RunningProgram {
  int pid = -1;
  int standard_output = -1;
  int standard_error = -1;
};
RunningProgram start_tarvexin(const std::vector<std::string>& arguments, const Environment& environment = {},
                              const std::string& working_directory = ".", const RunLimits& limits = {});
// Reads standard error into `seen` until it holds `text` (false when the program ended first).
bool read_error_until(const RunningProgram& program, const std::string& text, std::string& seen);
// Reads both outputs to their ends and waits for the program; `seen_error` is what was read before.
ProgramRun finish(const RunningProgram& program, std::string seen_error = {});

// A command line of bash in the same environment, for what a shell arranges around the program
// (a redirection, a pipe).
ProgramRun run_in_bash(const std::string& command, const Environment& environment = {},
                       const std::string& working_directory = ".");

// A run whose standard output and standard error are one pseudo-terminal of so many columns:
// what a user at a terminal sees, escape sequences and all (each line end as "\n"). TERM is
// xterm and TARVEXIN_CONSOLE utf8 unless the environment names them.
struct TerminalRun {
  int exit_code = -1;
  std::string screen;
};
TerminalRun run_on_terminal(const std::vector<std::string>& arguments, const Environment& environment,
                            const std::string& working_directory, unsigned short columns = 80);

// The path of the built converter.
const char* tarvexin_binary();
