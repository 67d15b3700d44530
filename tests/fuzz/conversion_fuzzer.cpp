// A whole conversion of a fuzzed image, through the procedures the program runs: drive A is the image, drive B a destination folder that
// holds a few entries of its own. After every run nothing outside the destination has changed
// (the image included), the entries it held are as they were, or begin with their old bytes
// where /A appended to them (with -n not even that), and everything new in it is a file that a
// data set name gives. Only a salvaging run may end with exit code 2 (damage found).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_file.h"
#include "tests/fuzz/conversion_input.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/support/temporary_directory.h"

// The program's own main (driver/main.cpp, built into this target under this name), which gives
// back the run's exit code.
int tarvexin_main(int argument_count, char** argument_vector);

namespace {

constexpr const char* outside_text = "OUTSIDE\r\n";
constexpr const char* read_only_text = "READ ONLY\r\n";

struct Places {
  std::string root = fuzz_folder();
  std::string image = root + "/diskette.img";
  std::string outside = root + "/outside";
  std::string working_directory = root + "/cwd";
  std::string destination = root + "/out";
  std::string in_destination(const char* name) const { return destination + "/" + name; }
};

const Places& places() {
  static const Places the_places;
  return the_places;
}

void prepare(const Places& at, const std::uint8_t* image, std::size_t size) {
  empty_folder(at.root);
  write_file(at.image, std::string(reinterpret_cast<const char*>(image), size));
  write_file(at.outside, outside_text);
  require(::mkdir(at.working_directory.c_str(), 0755) == 0 && ::mkdir(at.destination.c_str(), 0755) == 0 &&
              ::mkdir(at.in_destination(directory_entry).c_str(), 0755) == 0,
          "the run's folders");
  write_file(at.in_destination(existing_text_file), existing_text);
  write_file(at.in_destination(read_only_file), read_only_text);
  require(::chmod(at.in_destination(read_only_file).c_str(), 0444) == 0 &&
              ::mkfifo(at.in_destination(pipe_entry).c_str(), 0644) == 0 &&
              ::symlink("../outside", at.in_destination(link_entry).c_str()) == 0,
          "the destination's own entries");
}

void run_program(const std::vector<std::string>& words, bool salvage) {
  std::vector<std::string> storage = words;
  std::vector<char*> argument_vector;
  for (std::string& word : storage) argument_vector.push_back(word.data());
  argument_vector.push_back(nullptr);
  // The program puts its own Ctrl-C handler in place; libFuzzer's comes back after the run.
  struct sigaction fuzzer_handler {};
  ::sigaction(SIGINT, nullptr, &fuzzer_handler);
  const int exit_code = tarvexin_main(static_cast<int>(storage.size()), argument_vector.data());
  ::sigaction(SIGINT, &fuzzer_handler, nullptr);
  require(exit_code == 0 || exit_code == 1 || (salvage && exit_code == 2),
          "a run ends with exit code 0 or 1, or 2 when it salvages");
}

// The JIS8 bytes of a host file name (ASCII, and half-width katakana as UTF-8), or nothing.
std::optional<std::string> jis8_of(const std::string& host_name) {
  std::string jis8;
  for (std::size_t i = 0; i < host_name.size();) {
    const auto c = static_cast<std::uint8_t>(host_name[i]);
    if (c < 0x80) {
      jis8.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c != 0xEF || i + 2 >= host_name.size()) return std::nullopt;
    const unsigned code_point =
        (c & 0x0Fu) << 12 | (static_cast<std::uint8_t>(host_name[i + 1]) & 0x3Fu) << 6 |
        (static_cast<std::uint8_t>(host_name[i + 2]) & 0x3Fu);
    if (code_point < 0xFF61 || code_point > 0xFF9F) return std::nullopt;
    jis8.push_back(static_cast<char>(0xA1 + (code_point - 0xFF61)));
    i += 3;
  }
  return jis8;
}

// A new entry of the destination must be a regular file whose name a data set name gives.
void check_new_entry(const Places& at, const std::string& name) {
  struct stat status {};
  require(::lstat(at.in_destination(name.c_str()).c_str(), &status) == 0 && S_ISREG(status.st_mode),
          "the destination's new entry " + name + " is a file");
  std::optional<std::string> jis8 = jis8_of(name);
  require(jis8 && jis8->size() <= 8, "the new file " + name + " has the name of a data set");
  jis8->resize(8, ' ');
  require(host_file_name(jis8->c_str()) == name, "the new file " + name + " has the name of a data set");
}

bool begins_with(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

void check_after_run(const Places& at, const std::uint8_t* image, std::size_t size, const ConversionOptions& options,
                     const ConversionRun& run) {
  const std::string image_now = read_file(at.image);
  require(image_now.size() == size && std::memcmp(image_now.data(), image, size) == 0, "the image is never written");
  require(read_file(at.outside) == outside_text, "the file outside the destination keeps its bytes");
  const std::string read_only_now = read_file(at.in_destination(read_only_file));
  struct stat status {};
  require(read_only_now == read_only_text && ::stat(at.in_destination(read_only_file).c_str(), &status) == 0 &&
              (status.st_mode & 0777) == 0444,
          "the read-only file stays as it was");
  require(::lstat(at.in_destination(directory_entry).c_str(), &status) == 0 && S_ISDIR(status.st_mode),
          "the directory stays a directory");
  require(::lstat(at.in_destination(pipe_entry).c_str(), &status) == 0 && S_ISFIFO(status.st_mode),
          "the pipe stays a pipe");
  char target[64] = {};
  require(::readlink(at.in_destination(link_entry).c_str(), target, sizeof target - 1) > 0 &&
              std::strcmp(target, "../outside") == 0,
          "the link stays a link");
  const std::string existing_now = read_file(at.in_destination(existing_text_file));
  if (run.no_clobber)
    require(existing_now == existing_text, "an existing file keeps its bytes with -n");
  else if (options.append)
    require(begins_with(existing_now, existing_text), "an existing file appended to begins with its old bytes");

  const std::vector<std::string> own = {"cwd",
                                        "diskette.img",
                                        "out",
                                        std::string("out/") + directory_entry,
                                        std::string("out/") + existing_text_file,
                                        std::string("out/") + link_entry,
                                        std::string("out/") + pipe_entry,
                                        std::string("out/") + read_only_file,
                                        "outside"};
  for (const std::string& entry : entries_below(at.root)) {
    if (std::find(own.begin(), own.end(), entry) != own.end()) continue;
    require(begins_with(entry, "out/") && entry.find('/', 4) == std::string::npos,
            "nothing is written outside the destination: " + entry);
    check_new_entry(at, entry.substr(4));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argument_count, char*** argument_vector) {
  prepare_conversion_target(argument_count, argument_vector, places().image, places().destination);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const ConversionOptions options = options_of(data[0]);
  const ConversionRun run = run_of(data[1]);
  const Places& at = places();
  prepare(at, data + 2, size - 2);

  const int working_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  require(working_directory >= 0 && ::chdir(at.working_directory.c_str()) == 0, "into the run's working directory");
  std::vector<std::string> words = command_line_of(options);
  if (run.salvage) words.push_back("--salvage");
  if (run.no_clobber) words.push_back("-n");
  run_program(words, run.salvage);
  require(::fchdir(working_directory) == 0, "back from the run's working directory");
  ::close(working_directory);
  check_after_run(at, data + 2, size - 2, options, run);
  return 0;
}
