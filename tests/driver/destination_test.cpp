#include "driver/destination.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/program_run.h"
#include "tests/support/temporary_directory.h"

namespace {

const char* const no_such_directory = "指定されたディレクトリがありません\n"_sjis;
const char* const not_a_directory = "指定された名前はディレクトリではありません\n"_sjis;
const char* const wrong_directory = "ディレクトリの指定が違います\n"_sjis;

// Drive B and the working directory are one folder:
//   DATA/  SUB/DATA.DIR/  VERYLONG/  out_files/  RODIR/ (read-only)  .hidden/  FILE.TXT
class Destination : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* directory : {"DATA", "SUB", "SUB/DATA.DIR", "VERYLONG", "out_files", "RODIR", ".hidden"})
      ::mkdir((drive / directory).c_str(), 0755);
    ::chmod((drive / "RODIR").c_str(), 0555);
    write_file(drive / "FILE.TXT", "text");
    write_file(drive / "disk.img", "an image");
    ::setenv("TARVEXIN_A", (drive / "disk.img").c_str(), 1);
    ::setenv("TARVEXIN_B", drive.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TARVEXIN_A");
    ::unsetenv("TARVEXIN_B");
  }
  TemporaryDirectory drive;
};

struct Accepted {
  const char* argument;
  const char* prefix;
};

TEST_F(Destination, AcceptedDestinationsGiveTheirPrefix) {
  const std::string absolute = drive / "sub/data.dir";
  const std::string absolute_prefix = absolute + "/";
  const Accepted table[] = {
      // a drive letter: the DOS rules
      {"b:", "b:"},
      {"b:\\", "b:\\"},
      {"/A", ""},
      {"b:\\data", "b:\\data\\"},  // lower case for a directory stored in upper case
      {"b:data", "b:data\\"},
      {"b:\\sub\\data.dir", "b:\\sub\\data.dir\\"},
      {"b:/sub/data.dir", "b:/sub/data.dir\\"},
      {"b:\\sub\\data.dirx", "b:\\sub\\data.dir\\"},  // the extension is cut to a dot and 3
      {"b:\\verylongname", "b:\\verylong\\"},          // the base name is cut to 8
      // no drive letter: a host path, its last component whole, separators after it allowed
      {"\\", "\\"},
      {"data", "data/"},
      {"out_files", "out_files/"},
      {"OUT_FILES/", "OUT_FILES/"},
      {"sub/data.dir//", "sub/data.dir//"},
      {"sub\\data.dir\\", "sub\\data.dir\\"},
      {".", "./"},
      {"sub/..", "sub/../"},
      {"sub/data.dir/../../data", "sub/data.dir/../../data/"},
      {absolute.c_str(), absolute_prefix.c_str()},  // begins with '/' and holds another
      {"/", "/"},                                    // begins with '/' and names a directory
  };
  ASSERT_EQ(::chdir(drive.path().c_str()), 0);
  for (const Accepted& row : table) {
    SCOPED_TRACE(row.argument);
    std::string program = "tarvexin", source = "a:*", destination = row.argument;
    char* argv[] = {program.data(), source.data(), destination.data(), nullptr};
    const auto prefix = settle_destination_prefix(3, argv, {});
    ASSERT_TRUE(prefix) << prefix.error().dos.utf8;
    EXPECT_EQ(*prefix, row.prefix);
  }
  ASSERT_EQ(::chdir("/"), 0);
}

TEST_F(Destination, NoDestinationGivesAnEmptyPrefix) {
  std::string program = "tarvexin", source = "a:*";
  char* argv[] = {program.data(), source.data(), nullptr};
  const auto prefix = settle_destination_prefix(2, argv, {});
  ASSERT_TRUE(prefix);
  EXPECT_EQ(*prefix, "");
}

struct Refused {
  const char* argument;
  const char* message;
};

// Each refusal stands alone on the screen: no banner before it, exit code 1.
TEST_F(Destination, RefusedDestinationsEndTheRunWithTheirMessage) {
  const Refused table[] = {
      {"b:\\file.txt", not_a_directory},
      {"b:\\rodir", not_a_directory},        // a directory with the read-only bit
      {"b:\\fi*.*", not_a_directory},        // the first match is a file
      {"b:\\.hidden", no_such_directory},    // hidden entries are never matched
      {"b:\\missing", no_such_directory},
      {"b:\\data\\", no_such_directory},     // a separator after the name
      {"b:\\verylongname\\x", no_such_directory},
      {"z:\\data", no_such_directory},       // no such drive
      {"a:\\data", no_such_directory},       // a diskette drive has no directories
      {"b:\\da*", wrong_directory},          // a wildcard never passes
      {"b:\\d?ta", wrong_directory},
      {"b:/", no_such_directory},
      {"b:\\out_files", no_such_directory},  // cut to OUT_FILE
      // host paths
      {"file.txt", not_a_directory},
      {"file.txt/", not_a_directory},
      {"rodir/", not_a_directory},
      {"missing", no_such_directory},
      {"missing/..", no_such_directory},
      {"file.txt/..", no_such_directory},
      {"verylongname", no_such_directory},
      {"/nonexistent-directory/out", no_such_directory},
      {"da*", wrong_directory},
      {".hidden", no_such_directory},  // hidden entries are never matched, as on a drive
  };
  for (const Refused& row : table) {
    SCOPED_TRACE(row.argument);
    const ProgramRun run = run_tarvexin({"a:*", row.argument},
                                        {{"TARVEXIN_A", drive / "disk.img"}, {"TARVEXIN_B", drive.path()}}, drive.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, row.message);
    EXPECT_EQ(run.standard_output, "");
  }
}

// The files land where the destination says, host path or drive: the run's working directory
// is the folder of drive B, which holds out_files/ and SUB/.
TEST(DestinationRun, EachFormOfDestinationReceivesTheFiles) {
  DisketteDescription description;
  description.data_sets = {
      {label_slot(0), data_set_fields("TEST", "00080", "0080", "01001", "01002"), text_records({"LINE"}, 80)}};
  const Diskette diskette = build_diskette(description);
  const struct {
    std::string destination;
    std::string file;  // where TEST lands, below drive B
  } rows[] = {
      {"out_files", "out_files/TEST"},
      {"OUT_FILES/", "out_files/TEST"},
      {".", "TEST"},
      {"SUB/../out_files", "out_files/TEST"},
      {"b:\\sub", "SUB/TEST"},
      {"b:", "TEST"},
      {"/A", "TEST"},  // an option: the current directory, appended to
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.destination);
    ConversionRun conversion;
    ::mkdir(conversion.output_path("out_files").c_str(), 0755);
    ::mkdir(conversion.output_path("SUB").c_str(), 0755);
    const ProgramRun run = conversion.run(diskette, {"a:*", row.destination});
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    EXPECT_EQ(read_file(conversion.output_path(row.file)), "LINE\r\n");
  }
  ConversionRun absolute;
  ::mkdir(absolute.output_path("abs").c_str(), 0755);
  const ProgramRun run = absolute.run(diskette, {"a:*", absolute.output_path("abs"), "/S"});
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_EQ(read_file(absolute.output_path("abs/TEST")), std::string("LINE") + std::string(76, ' ') + "\r\n");
}

}  // namespace
