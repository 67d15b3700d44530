/*
 * Points descriptors 1 and 2 at temporary files while a procedure runs, then restores them and
 * reads the files back.
 */
#include "tests/support/captured_console.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>


namespace {

std::string drain(FILE* file) {
  std::string bytes;
  std::rewind(file);
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

}  // namespace

CapturedRun capture_run(const std::function<void(Console& console)>& procedure) {
  FILE* err_file = std::tmpfile();
  FILE* out_file = std::tmpfile();
  if (err_file == nullptr || out_file == nullptr) throw std::runtime_error("tmpfile");
  // Text already waiting in stdout's buffer would otherwise land in the capture; the second flush
  // sends the procedure's own text before the descriptors go back.
  std::fflush(stdout);
  const int saved_err = ::dup(STDERR_FILENO);
  const int saved_out = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(err_file), STDERR_FILENO);
  ::dup2(::fileno(out_file), STDOUT_FILENO);
  {
    // The block ends the console while the descriptors still lead to the files.
    Console console(ConsoleCode::shift_jis);
    procedure(console);
  }
  std::fflush(stdout);
  ::dup2(saved_err, STDERR_FILENO);
  ::dup2(saved_out, STDOUT_FILENO);
  ::close(saved_err);
  ::close(saved_out);
  CapturedRun run;
  run.standard_error = drain(err_file);
  run.standard_output = drain(out_file);
  return run;
}
