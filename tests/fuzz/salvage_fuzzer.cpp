// A salvaging conversion of a pair of fuzzed images of one diskette, through the program's own
// main: every data set into drive B (out/), its damage report beside it. Whatever the images hold, the run
// ends with 0, 1 or 2; nothing but the files of data sets and the report is left behind; the
// report reads back strictly with the members the manual gives, ranges that lie inside their data
// set in order, and damage exactly when the exit code is 2. One image given twice converts exactly
// as that image alone.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/salvage_input.h"
#include "tests/support/json_value.h"
#include "tests/support/temporary_directory.h"

// Splits each fuzz input into options and image bytes, writes the images into one folder shared by
// the whole process, and calls the program's main there as an ordinary function. What the run
// leaves on disk is gathered into an Outcome, which is then judged by its exit code and by the
// report parsed as JSON. An input marked as one image twice goes through a second run in the same
// folder, and the two outcomes are compared. The environment has to be set by the initializer
// before the first run.
int tarvexin_main(int argument_count, char** argument_vector);

namespace {

// An exit code of -1 lies outside the accepted 0 to 2, so an Outcome that was never filled in
// cannot pass for a finished run. An empty report means that no report.json was found, which
// differs from a report with no text.
struct Outcome {
  int exit_code = -1;
  std::map<std::string, std::string> files;  // in out/
  std::optional<std::string> report;
};

Outcome run_program(const std::string& root, const std::vector<std::string>& words) {
  // The images stay, but the output of an earlier run must go, or a comparison run would collect
  // files it did not write itself.
  for (const char* made : {"out", "report.json"}) std::filesystem::remove_all(root + "/" + made);
  std::filesystem::create_directory(root + "/out");
  // The argument vector needs writable characters, so the words are copied. The copy is complete
  // before any pointer into it is taken and must not change size afterwards.
  std::vector<std::string> storage = words;
  std::vector<char*> argument_vector;
  for (std::string& word : storage) argument_vector.push_back(word.data());
  argument_vector.push_back(nullptr);
  // The images and the report are named relative to the current folder, so the run needs root as
  // its working directory. The descriptor keeps the way back.
  const int working_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  require(working_directory >= 0 && ::chdir(root.c_str()) == 0, "into the run's folder");
  // The program puts its own Ctrl-C handler in place; libFuzzer's comes back after the run.
  struct sigaction fuzzer_handler {};
  ::sigaction(SIGINT, nullptr, &fuzzer_handler);
  Outcome outcome;
  outcome.exit_code = tarvexin_main(static_cast<int>(storage.size()), argument_vector.data());
  ::sigaction(SIGINT, &fuzzer_handler, nullptr);
  require(::fchdir(working_directory) == 0, "back from the run's folder");
  ::close(working_directory);
  require(outcome.exit_code >= 0 && outcome.exit_code <= 2, "a run ends with exit code 0, 1 or 2");

  for (const std::string& entry : entries_below(root)) {
    if (entry == "first.img" || entry == "second.img" || entry == "out") continue;
    if (entry == "report.json") {
      outcome.report = read_file(root + "/" + entry);
      continue;
    }
    // The search starts at index 4, just after "out/": "out/A" passes, while "out/sub/A" has a
    // second slash and fails.
    require(entry.starts_with("out/") && entry.find('/', 4) == std::string::npos &&
                std::filesystem::is_regular_file(root + "/" + entry),
            "nothing but data set files and the report is left: " + entry);
    outcome.files[entry.substr(4)] = read_file(root + "/" + entry);
  }
  return outcome;
}

// The text as written is tested besides the value: 3.0 and 1e2 are whole numbers but are refused,
// and so is -0, which the comparison with zero would let through.
bool is_count(const JsonValue& value) {
  return value.kind == JsonValue::Kind::number && value.number >= 0 && value.text.find_first_of(".eE-") == std::string::npos;
}

// Five decimal digits kept as a string, so leading zeros survive: "00108" passes, "108" does not.
bool is_cchrr(const JsonValue& value) {
  return value.kind == JsonValue::Kind::string && value.text.size() == 5 &&
         value.text.find_first_not_of("0123456789") == std::string::npos;
}

bool is_kind(const JsonValue& value) { return value.text == "crc_error" || value.text == "unreadable"; }

// The report's facts, and whether it lists any damage.
bool check_report(const std::string& text, const std::vector<std::string>& images) {
  const JsonReading reading = read_json(text);
  require(reading.value.has_value(), "the report reads back: " + reading.fault);
  const JsonValue& report = *reading.value;
  require(report.names() == std::vector<std::string>{"images", "labels", "data_sets"}, "the report's members");
  require(report["images"].elements.size() == images.size(), "the report names every image");
  for (std::size_t i = 0; i < images.size(); ++i) require(report["images"][i].text == images[i], "an image as given");
  // A damaged label sector counts as damage by itself, even when no data set has a damaged range.
  bool damage = !report["labels"].elements.empty();
  for (const JsonValue& label : report["labels"].elements)
    require(label.names() == std::vector<std::string>{"address", "kind"} && is_cchrr(label["address"]) &&
                is_kind(label["kind"]),
            "a label sector's address and kind");
  for (const JsonValue& data_set : report["data_sets"].elements) {
    require(data_set.names() == std::vector<std::string>{"name", "file", "records", "damaged"}, "a data set's members");
    require(data_set["name"].kind == JsonValue::Kind::string && data_set["file"].text.starts_with("b:") &&
                is_count(data_set["records"]),
            "a data set's name, file and records");
    // Records count from 1, so starting at 0 lets the first range begin at record 1. After a range
    // 1 to 3 the next may begin at 4, but one beginning at 3 overlaps and fails.
    double after = 0;
    for (const JsonValue& range : data_set["damaged"].elements) {
      require(range.names() == std::vector<std::string>{"first_record", "last_record", "address", "kind", "bytes"},
              "a range's members");
      require(is_count(range["first_record"]) && is_count(range["last_record"]) && is_cchrr(range["address"]) &&
                  is_kind(range["kind"]),
              "a range's numbers, address and kind");
      require(range["first_record"].number > after && range["last_record"].number >= range["first_record"].number &&
                  range["last_record"].number <= data_set["records"].number,
              "ranges in order inside their data set");
      require(range["bytes"].text == (range["kind"].text == "crc_error" ? "kept" : "filled"), "kept with a CRC error");
      after = range["last_record"].number;
      damage = true;
    }
  }
  return damage;
}

void check_outcome(const Outcome& outcome, const std::vector<std::string>& images) {
  // A run that ends with 1 may have stopped before its report. One that exists must still be well
  // formed, but whether it lists damage is not held against the exit code.
  if (outcome.exit_code == 1) {
    if (outcome.report) check_report(*outcome.report, images);
    return;
  }
  require(outcome.report.has_value(), "a run that completes writes its report");
  require(check_report(*outcome.report, images) == (outcome.exit_code == 2), "exit code 2 exactly with damage");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argument_count, char*** argument_vector) {
  keep_console_quiet(argument_count, argument_vector);
  ::setenv("TARVEXIN_B", (fuzz_folder() + "/out").c_str(), 1);
  ::setenv("TARVEXIN_CONSOLE", "sjis", 1);
  ::unsetenv("KC");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An input under four bytes gives default options and two empty images, and is still run.
  const SalvageInput input = salvage_input_of({data, size});
  const std::string& root = fuzz_folder();
  empty_folder(root);
  write_file(root + "/first.img", std::string(input.first.begin(), input.first.end()));
  const std::vector<std::string> pair = {"first.img", input.one_image_twice ? "first.img" : "second.img"};
  if (!input.one_image_twice) write_file(root + "/second.img", std::string(input.second.begin(), input.second.end()));

  const Outcome both = run_program(root, salvage_command_line(input.options, pair));
  check_outcome(both, pair);
  if (!input.one_image_twice) return 0;
  const Outcome alone = run_program(root, salvage_command_line(input.options, {"first.img"}));
  check_outcome(alone, {"first.img"});
  // The reports are left out of the comparison because they list the images as given, two names
  // against one.
  require(alone.exit_code == both.exit_code && alone.files == both.files, "one image twice converts as it does alone");
  return 0;
}
