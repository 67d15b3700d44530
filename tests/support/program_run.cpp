/*
 * Starts programs as child processes with an environment built from scratch and collects what they
 * write and how they end. start_program forks with a pipe for each output, and finish drains both
 * pipes, closes them and reaps the child. Between the two a test may read part of standard error
 * with read_error_until, and must then pass that text to finish to have it in the result.
 * run_on_terminal does the whole course by itself on a pseudo-terminal, where both outputs arrive
 * as one stream.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

const char* tarvexin_binary() { return TARVEXIN_BINARY; }

namespace {

RunningProgram start_program(const char* program, const std::vector<std::string>& arguments,
                             const Environment& environment, const std::string& working_directory,
                             const RunLimits& limits) {
  // The pointers for execve refer into these strings, so the vector must be complete before they
  // are taken: a later addition could move the strings.
  std::vector<std::string> variables;
  if (const char* path = std::getenv("PATH")) variables.push_back(std::string("PATH=") + path);
  if (const char* zone = std::getenv("TZ")) variables.push_back(std::string("TZ=") + zone);
  bool console_given = false;
  for (const auto& [name, value] : environment) {
    variables.push_back(name + "=" + value);
    console_given = console_given || name == "TARVEXIN_CONSOLE";
  }
  if (!console_given) variables.emplace_back("TARVEXIN_CONSOLE=sjis");
  variables.emplace_back(std::string("LOCPATH=") + TARVEXIN_TEST_LOCALES);
  variables.emplace_back(std::string("TARVEXIN_LOCALEDIR=") + TARVEXIN_BUILT_CATALOGS);

  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these descriptors out of the started program and of programs started
  // later. The copies that dup2 makes in the child lack the flag and survive as its standard
  // output and error.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // _exit leaves without flushing the output buffers copied from the test process or running its
    // exit handlers. Code 126 tells a missing working directory from 127, a program that could not
    // be started.
    if (::chdir(working_directory.c_str()) != 0) ::_exit(126);
    if (limits.file_size >= 0) {
      const rlimit limit{static_cast<rlim_t>(limits.file_size), static_cast<rlim_t>(limits.file_size)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    }
    // A pending alarm outlives execve, as do the file size limit and the ignored signal set above,
    // so they hold for the program itself.
    if (limits.seconds > 0) ::alarm(static_cast<unsigned>(limits.seconds));  // SIGALRM ends a run that waits
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The write ends are closed in this process by now; if one stayed open, finish would wait
  // forever for the end of the output. The read ends pass to the caller, and finish closes them.
  return {child, out_pipe[0], err_pipe[0]};
}

}  // namespace

RunningProgram start_tarvexin(const std::vector<std::string>& arguments, const Environment& environment,
                              const std::string& working_directory, const RunLimits& limits) {
  return start_program(tarvexin_binary(), arguments, environment, working_directory, limits);
}

ProgramRun run_in_bash(const std::string& command, const Environment& environment, const std::string& working_directory) {
  return finish(start_program("/bin/bash", {"-c", command}, environment, working_directory, {}));
}

// Searches all that was seen so far, so a text split between two reads is found, and one already
// in `seen` needs no read. `seen` may end up holding more than the text.
bool read_error_until(const RunningProgram& program, const std::string& text, std::string& seen) {
  while (seen.find(text) == std::string::npos) {
    char chunk[512];
    const ssize_t got = ::read(program.standard_error, chunk, sizeof chunk);
    if (got <= 0) return false;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Both pipes are watched at once: reading one to its end first could leave the program blocked on
// the other, full one, and neither side would go on.
ProgramRun finish(const RunningProgram& program, std::string seen_error) {
  ProgramRun run;
  run.standard_error = std::move(seen_error);
  pollfd fds[2] = {{program.standard_output, POLLIN, 0}, {program.standard_error, POLLIN, 0}};
  std::string* sinks[2] = {&run.standard_output, &run.standard_error};
  int open_pipes = 2;
  while (open_pipes > 0) {
    // A poll broken off by a signal is simply repeated.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        // poll passes over negative descriptors, so the other pipe can be awaited alone.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  ::waitpid(program.pid, &status, 0);
  // A run killed by signal 9 gives 137, as a shell reports it.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ProgramRun run_tarvexin(const std::vector<std::string>& arguments, const Environment& environment,
                        const std::string& working_directory, const RunLimits& limits) {
  return finish(start_tarvexin(arguments, environment, working_directory, limits));
}

// PATH and TZ are not handed on here, unlike in the piped runs. A CR without an LF after it stays
// in the screen text, so a line written over itself remains visible.
TerminalRun run_on_terminal(const std::vector<std::string>& arguments, const Environment& environment,
                            const std::string& working_directory, unsigned short columns) {
  // The given variables first: the first of a name is the one a program reads.
  std::vector<std::string> variables;
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  variables.insert(variables.end(), {std::string("LOCPATH=") + TARVEXIN_TEST_LOCALES,
                                     std::string("TARVEXIN_LOCALEDIR=") + TARVEXIN_BUILT_CATALOGS, "TERM=xterm",
                                     "TARVEXIN_CONSOLE=utf8"});
  std::vector<char*> argv{const_cast<char*>(tarvexin_binary())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int terminal = -1;
  winsize size{24, columns, 0, 0};
  // The child gets the new terminal as its standard input, output and error, with 24 rows and the
  // given columns.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    if (::chdir(working_directory.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  std::string seen;
  char chunk[4096];
  // On Linux the read fails, rather than returning 0, once the child's side of the terminal is
  // closed, so either result ends the loop.
  for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) > 0;) seen.append(chunk, static_cast<std::size_t>(got));
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  TerminalRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The terminal turns each line end into CR LF.
  for (std::size_t at = 0; at < seen.size(); ++at)
    if (seen[at] != '\r' || at + 1 == seen.size() || seen[at + 1] != '\n') run.screen.push_back(seen[at]);
  return run;
}
