// Whole runs of the program on command lines the fuzzer makes, over a fixed sample diskette in
// drive A and a destination folder as drive B, in a scratch working directory that also holds a
// folder its owner may not write (read-only to DOS, "locked"): every option,
// the DOS arguments and the destinations, in any order and form. Each input is the command line,
// its words apart at line ends; a first word KC=CODE is the environment's KC for the run, as a
// DOS user sets it. A run ends with an exit code the manual gives, never writes the
// image or anything outside the scratch folder, and what it writes are files.
//
// Words that could name a place outside the scratch folder (one with "..", an absolute path that
// exists) are not run: they would write where the fuzzer has no business.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/support/temporary_directory.h"
#include "tools/diskette_image_writer.h"
#include "tools/sample_diskette.h"

// The program's own main (driver/main.cpp, built into this target under this name).
int tarvexin_main(int argument_count, char** argument_vector);

namespace {

constexpr std::size_t most_words = 10;
constexpr const char* outside_text = "OUTSIDE\r\n";

struct Places {
  std::string root = fuzz_folder();
  std::string scratch = root + "/scratch";
  std::string image = root + "/sample.imd";
  std::string image_in_scratch = scratch + "/disk.imd";  // for -i
  std::string outside = root + "/outside";
  std::string destination = scratch + "/out";
  std::string locked = scratch + "/locked";
};

const Places& places() {
  static const Places the_places;
  return the_places;
}

const std::string& image_bytes() {
  static const std::string bytes = [] {
    const std::vector<std::uint8_t> image = imd_image(sample_diskette(256));
    return std::string(image.begin(), image.end());
  }();
  return bytes;
}

std::vector<std::string> words_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = {"tarvexin"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      words.push_back(word);
      word.clear();
    } else if (data[i] != 0) {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool may_run(const std::vector<std::string>& words) {
  if (words.size() > most_words + 1) return false;
  for (const std::string& word : words) {
    if (word.find("..") != std::string::npos) return false;
    const std::size_t at = word.find('=');
    for (const std::string& part : {word, at == std::string::npos ? std::string() : word.substr(at + 1)}) {
      struct stat status {};
      if (!part.empty() && part[0] == '/' && (part.find('/', 1) != std::string::npos || ::stat(part.c_str(), &status) == 0))
        return false;
    }
  }
  return true;
}

void check_scratch(const std::string& folder) {
  for (const std::string& entry : entries_below(folder)) {
    struct stat status {};
    require(::lstat((folder + "/" + entry).c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)),
            "what a run leaves is files: " + entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argument_count, char*** argument_vector) {
  prepare_conversion_target(argument_count, argument_vector, places().image, places().destination);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = words_of(data, size);
  if (!may_run(words)) return 0;
  const bool kc_given = words.size() > 1 && words[1].rfind("KC=", 0) == 0;
  if (kc_given) {
    ::setenv("KC", words[1].c_str() + 3, 1);
    words.erase(words.begin() + 1);
  }
  const Places& at = places();
  empty_folder(at.root);
  write_file(at.image, image_bytes());
  write_file(at.outside, outside_text);
  require(::mkdir(at.scratch.c_str(), 0755) == 0 && ::mkdir(at.destination.c_str(), 0755) == 0 &&
              ::mkdir(at.locked.c_str(), 0555) == 0,
          "the run's folders");
  write_file(at.image_in_scratch, image_bytes());

  std::vector<char*> argument_vector;
  for (std::string& word : words) argument_vector.push_back(word.data());
  argument_vector.push_back(nullptr);
  const int working_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  require(working_directory >= 0 && ::chdir(at.scratch.c_str()) == 0, "into the scratch folder");
  // The program puts its own Ctrl-C handler in place; libFuzzer's comes back after the run.
  struct sigaction fuzzer_handler {};
  ::sigaction(SIGINT, nullptr, &fuzzer_handler);
  const int exit_code = tarvexin_main(static_cast<int>(words.size()), argument_vector.data());
  ::sigaction(SIGINT, &fuzzer_handler, nullptr);
  if (kc_given) ::unsetenv("KC");
  require(::fchdir(working_directory) == 0, "back from the scratch folder");
  ::close(working_directory);

  require(exit_code == 0 || exit_code == 1 || exit_code == 2, "a run ends with an exit code of the manual");
  require(read_file(at.image) == image_bytes(), "the image is never written");
  if (file_exists(at.image_in_scratch))  // a run may write another file over its name, never its bytes
    require(read_file(at.image_in_scratch).size() > 0, "the image of -i is no empty file");
  require(read_file(at.outside) == outside_text, "nothing outside the scratch folder is written");
  const std::vector<std::string> in_root = entries_below(at.root);
  for (const std::string& entry : in_root)
    require(entry == "sample.imd" || entry == "outside" || entry.rfind("scratch", 0) == 0,
            "nothing is written beside the scratch folder: " + entry);
  check_scratch(at.scratch);
  return 0;
}
