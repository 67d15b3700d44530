/*
 * Gives a fuzz target its surroundings: one temporary folder per process, the argument list handed
 * back to libFuzzer, and the environment variables that set the drives and console. The folder is
 * made when its name is first asked for. The prepare functions build on each other, the conversion
 * one adding to what the drive A one sets.
 */
#include "tests/fuzz/fuzz_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/fuzz/fuzz_check.h"

namespace {

std::string make_folder() {
  struct stat status {};
  const char* base = ::stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) && ::access("/dev/shm", W_OK) == 0
                         ? "/dev/shm"
                         : std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  std::string pattern = std::string(base) + "/tarvexin-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern holds the folder's real name afterwards.
  require(::mkdtemp(pattern.data()) != nullptr, "a folder for the fuzz target");
  return pattern;
}

void remove_folder() {
  std::error_code ignored;
  // With an error code remove_all reports a failure instead of throwing; an exception leaving an
  // exit handler would end the process in std::terminate.
  std::filesystem::remove_all(fuzz_folder(), ignored);
}

}  // namespace

// Never destroyed: the removal at exit needs its name.
const std::string& fuzz_folder() {
  static const std::string* folder = [] {
    const std::string* made = new std::string(make_folder());
    std::atexit(remove_folder);
    return made;
  }();
  return *folder;
}

void keep_console_quiet(int* argument_count, char*** argument_vector) {
  // Static, because the caller's argument vector points into these after the return.
  static std::vector<char*> arguments;
  static char quiet[] = "-close_fd_mask=2";
  arguments.assign(*argument_vector, *argument_vector + *argument_count);
  // Right after the program name, so that a -close_fd_mask of the command line comes later and wins.
  arguments.insert(arguments.begin() + 1, quiet);
  // The closing null that argv must end with; the count leaves it out.
  arguments.push_back(nullptr);
  *argument_count = static_cast<int>(arguments.size()) - 1;
  *argument_vector = arguments.data();
}

void prepare_drive_a_target(int* argument_count, char*** argument_vector, const std::string& image_path) {
  keep_console_quiet(argument_count, argument_vector);
  ::setenv("TARVEXIN_A", image_path.c_str(), 1);
  ::setenv("TARVEXIN_CONSOLE", "sjis", 1);
}

void prepare_conversion_target(int* argument_count, char*** argument_vector, const std::string& image_path,
                               const std::string& destination) {
  prepare_drive_a_target(argument_count, argument_vector, image_path);
  ::setenv("TARVEXIN_B", destination.c_str(), 1);
  ::unsetenv("KC");
}

void empty_folder(const std::string& folder) {
  // A link is removed itself, its target left alone.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

std::vector<std::string> entries_below(const std::string& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    // By the path's words alone: resolving each entry's links costs a deep tree its depth again.
    entries.push_back(entry.path().lexically_relative(folder).string());
  // Directory iteration has no set order; sorted, two listings can be compared.
  std::sort(entries.begin(), entries.end());
  return entries;
}
