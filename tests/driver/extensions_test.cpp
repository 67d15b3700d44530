// The extensions of the command line end to end through the built program: the image option,
// quiet, help and version, and every way a line of them can be wrong. Each row is one command
// line with its exit code, both outputs and the files it leaves in the destination.
#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/run_folder.h"
#include "tests/support/transcode.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/sample_diskette.h"

namespace {

// Only the list of data sets is filled in; the rest of the description keeps its defaults, so the
// fixture's images differ just in their data sets and, for the damaged one, in a sector removed
// afterwards.
Diskette diskette_of(std::vector<DataSetOnDiskette> data_sets) {
  DisketteDescription description;
  description.data_sets = std::move(data_sets);
  return build_diskette(description);
}

// The tables fill this by position, so a new field belongs at the end, with a default. The two
// defaulted fields are checked too: a row that leaves them out demands an empty out/ and nothing
// on standard output. That suits a run refused before it writes a file.
struct Row {
  const char* what;
  std::vector<std::string> arguments;
  Environment environment;
  int exit_code;
  std::string standard_error;
  std::vector<std::string> files_in_out = {};
  std::string standard_output = "";
};

// The working directory of every run: disk.imd (TEST, three lines), other.imd (OTHER), names.imd
// (a name that is no file name, then TEST), damaged.imd (TEST, whose first sector is missing),
// and the destination out/.
class Extensions : public RunFolder {
 protected:
  // Runs once before each test, so files a run leaves outside out/ do not reach the next test. The
  // rows name images and destination by relative path, as in "disk.imd" and "out", and count on
  // the runs starting in this folder.
  void SetUp() override {
    write_image("disk.imd", diskette_of({three_lines("TEST")}));
    write_image("other.imd", diskette_of({three_lines("OTHER")}));
    write_image("names.imd", diskette_of({three_lines("A/B"), three_lines("TEST", 1)}));
    Diskette damaged = diskette_of({three_lines("TEST")});
    // Cylinder 1, head 0, record 1 is the sector that the disk error row expects to be named as
    // 01001. Moving the hole means changing that message as well.
    remove_sector(damaged, 1, 0, 1);
    write_image("damaged.imd", damaged);
    ::mkdir((folder / "out").c_str(), 0755);
  }

  std::vector<std::string> names_in(const std::string& directory) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / directory))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order. Sorting makes the comparison with a
    // row's list repeatable, so a row with several files has to list them in ascending order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the row's command line in a fresh destination and holds the outcome against the row.
  void check_row(const Row& row) {
    SCOPED_TRACE(row.what);
    // The rows of a table share one folder. Without this, the TEST of an earlier row would still
    // be there when a later row expects out/ to be empty.
    empty_out();
    const ProgramRun program = run(row.arguments, row.environment);
    EXPECT_EQ(program.exit_code, row.exit_code);
    EXPECT_EQ(program.standard_error, row.standard_error);
    EXPECT_EQ(program.standard_output, row.standard_output);
    // Failing rows are held to this as well, so a refused command line may not leave a file in
    // out/, while a run that ends with 1 after converting something has to list what it wrote.
    EXPECT_EQ(names_in("out"), row.files_in_out);
  }

  // Removes what is in out/ but keeps the folder itself: SetUp makes it once per test, and the
  // runs that follow need it as an existing destination.
  void empty_out() {
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) std::filesystem::remove_all(entry);
  }
};

// The Linux command line finds the code of each data set (AUTO): text without kanji is a tie.
const std::string converted = linux_banner("AUTO") + linux_data_set_line("TEST    ", 3, "  (AUTO: JEF, tie)");

// The text holds the whole argument taken as the source. After "--", a word such as -i or --list
// ends up there, which is how the rows show that it was no longer read as an option.
std::string drive_number_error(const std::string& source) {
  return "tarvexin: the source " + source + " names no drive: a drive letter and a colon come first (a:*)\n";
}

// The reason comes from strerror for the errno value the row expects, so the row states the cause,
// such as ENOENT or EISDIR, and the wording follows the host's library.
std::string unreadable(const std::string& path, int error) {
  return "tarvexin: cannot read the image file " + path + " (" + std::strerror(error) + ")\n";
}

// Rows that use an extension expect the Linux banner and English messages; the one with plain DOS
// arguments expects the DOS banner and Shift_JIS text. In the pair of images, damaged.imd lacks
// record 1 of cylinder 1 and disk.imd has it, so the run ends with 0 and reports no disk error.
// The /KC=BINARY row succeeds with an empty out/ because it names no destination.
TEST_F(Extensions, TheImageOptionMapsTheSourceDriveForTheRun) {
  const Row table[] = {
      {"-i FILE before the DOS arguments", {"-i", "disk.imd", "a:*", "out"}, {}, 0, converted, {"TEST"}},
      {"--image FILE", {"--image", "disk.imd", "a:*", "out"}, {}, 0, converted, {"TEST"}},
      {"--image=FILE", {"--image=disk.imd", "a:*", "out"}, {}, 0, converted, {"TEST"}},
      {"-i FILE after them", {"a:*", "out", "/A", "-i", "disk.imd"}, {}, 0, converted, {"TEST"}},
      {"the drive the source names", {"-i", "disk.imd", "p:test", "out"}, {}, 0, converted, {"TEST"}},
      {"over TARVEXIN_A", {"-i", "disk.imd", "a:*", "out"}, {{"TARVEXIN_A", "other.imd"}}, 0, converted, {"TEST"}},
      {"another drive keeps its variable", {"-i", "disk.imd", "a:*", "b:"}, {{"TARVEXIN_B", "out"}}, 0, converted,
       {"TEST"}},
      {"a file that does not exist", {"-i", "missing.imd", "a:*", "out"}, {}, 1,
       linux_banner("AUTO") + unreadable("missing.imd", ENOENT)},
      {"a directory", {"-i", "out", "a:*", "out"}, {}, 1, linux_banner("AUTO") + unreadable("out", EISDIR)},
      {"-i without its file", {"a:*", "out", "-i"}, {}, 1,
       "tarvexin: --image needs a value (tarvexin --help shows the usage)\n"},
      {"--image= without its file", {"--image=", "a:*"}, {}, 1,
       "tarvexin: --image needs a value (tarvexin --help shows the usage)\n"},
      {"a TARVEXIN_A that does not exist, on the DOS command line", {"a:*", "out"}, {{"TARVEXIN_A", "missing.imd"}}, 1,
       banner("JEF") + "イメージファイルを読めません : "_sjis + "missing.imd (" + std::strerror(ENOENT) + ")\n" + "\n\x1b[1m" +
           "ドライブの準備が出来ていません.\n"_sjis + "\x1b[0m"},
      {"-i twice: two images of one diskette, read as one", {"-i", "damaged.imd", "-i", "disk.imd", "a:*", "out"}, {},
       0, converted, {"TEST"}},
      {"-i twice, the second unreadable", {"-i", "disk.imd", "-i", "missing.imd", "a:*", "out"}, {}, 1,
       linux_banner("AUTO") + unreadable("missing.imd", ENOENT)},
      {"a first argument without a drive is the destination", {"-i", "disk.imd", "out"}, {}, 0, converted, {"TEST"}},
      {"or an option of a:*", {"-i", "disk.imd", "/KC=BINARY"}, {}, 0,
       linux_banner("BINARY") + linux_data_set_line("TEST    ", 3)},
      {"-- ends the extensions", {"-i", "disk.imd", "--", "a:*", "out"}, {}, 0, converted, {"TEST"}},
      {"-i after -- is a DOS argument", {"--", "-i", "disk.imd"}, {}, 1, drive_number_error("-i")},
  };
  for (const Row& row : table) check_row(row);
}

TEST_F(Extensions, TheImageAloneConvertsEveryDataSetIntoTheCurrentDirectory) {
  const ProgramRun alone = run({"-i", "disk.imd"});
  EXPECT_EQ(alone.exit_code, 0);
  EXPECT_EQ(alone.standard_error, converted);
  // With no destination named, the file lands beside the images and not in out/. The three records
  // become three lines, each ended by CR LF, as --utf8 is not given.
  EXPECT_EQ(read_file(folder / "TEST"), "L1\r\nL2\r\nL3\r\n");
}

TEST_F(Extensions, QuietLeavesOnlyTheFailureMessagesOnTheScreen) {
  // The slash in the data set name A/B cannot be part of a file name, and the run is expected to
  // report this as EINVAL. The same text serves the quiet and the ordinary row, since quiet may
  // drop the banner and the data set lines but not a failure.
  const std::string open_message = std::string("tarvexin: cannot open the file out/A/B (") + std::strerror(EINVAL) + ")\n";
  // One character more than a single path component may have, in a path that is short as a whole.
  // This tests the limit on a name apart from the limit on a path.
  const std::string long_name(NAME_MAX + 1, 'd');
  // Grows by 201 characters a step, a slash and a 200-character name, until it reaches PATH_MAX.
  // With a limit of 4096, 21 steps give 3 + 21 * 201 = 4224. Each name stays below the usual
  // NAME_MAX of 255, so only the total length is at fault.
  std::string long_path = "out";
  while (long_path.size() < PATH_MAX) long_path += "/" + std::string(200, 'd');
  // The scan goes on past a file that cannot be opened, and the run ends with 1.
  const Row table[] = {
      {"a complete run", {"-q", "-i", "disk.imd", "a:*", "out"}, {}, 0, "", {"TEST"}},
      {"--quiet, with /A", {"a:*", "out", "/A", "--quiet", "-i", "disk.imd"}, {}, 0, "", {"TEST"}},
      {"an output file that cannot be opened", {"-q", "-i", "names.imd", "a:*", "out"}, {}, 1, open_message, {"TEST"}},
      {"the same, not quiet", {"-i", "names.imd", "a:*", "out"}, {}, 1,
       linux_banner("AUTO") + open_message + linux_data_set_line("TEST    ", 3, "  (AUTO: JEF, tie)"), {"TEST"}},
      {"a disk error", {"-q", "-i", "damaged.imd", "a:*", "out"}, {}, 1,
       "tarvexin: sector 01001 (cylinder 1, head 0, record 1) of data set TEST did not read:\n  record not found.\n",
       {"TEST"}},
      {"an image that cannot be read", {"-q", "-i", "missing.imd", "a:*", "out"}, {}, 1, unreadable("missing.imd", ENOENT)},
      {"a destination that is no directory", {"-q", "-i", "disk.imd", "a:*", "disk.imd"}, {}, 1,
       "tarvexin: the destination disk.imd is not a directory\n"},
      {"a destination longer than the system takes", {"-q", "-i", "disk.imd", "a:*", long_path}, {}, 1,
       "tarvexin: the destination " + long_path + " is longer than the system takes (File name too long)\n"},
      {"a name in it longer than the system takes", {"-q", "-i", "disk.imd", "a:*", "out/" + long_name}, {}, 1,
       "tarvexin: the destination out/" + long_name + " is longer than the system takes (File name too long)\n"},
  };
  for (const Row& row : table) check_row(row);
}

// --utf8 writes the text iconv makes of the Shift_JIS file, with LF for CR LF, in every kanji
// code of the sample diskette; with /S1 the same without line ends; /A appends in the same form;
// binary data sets stay as they are.
TEST_F(Extensions, Utf8TextIsWhatIconvMakesOfTheShiftJisText) {
  write_image("sample.imd", sample_diskette(256));
  // Empties out/ first, so the text returned can only come from this run. The file stays there
  // until the next call, and the /A step below depends on that.
  const auto converted_file = [&](std::vector<std::string> arguments, const std::string& name) {
    empty_out();
    arguments.insert(arguments.end(), {"-i", "sample.imd"});
    const ProgramRun program = run(arguments);
    EXPECT_EQ(program.exit_code, 0);
    return read_file(folder / ("out/" + name));
  };
  // Dropping each CR byte cannot damage a kanji, because the second byte of a Shift_JIS pair is
  // 40h or higher and so is never 0Dh.
  const auto without_cr = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  // Each data set is paired with the code it is written in, and the code is passed explicitly, so
  // the result does not depend on the AUTO detection.
  const struct {
    const char* data_set;
    const char* code;
  } data_sets[] = {{"JEFTEXT", "/KC=JEF"}, {"KEISTEXT", "/KC=KEIS"}, {"EJSETEXT", "/KC=EJSE"}, {"INTTEXT", "/KC=INTERNAL"}};
  for (const auto& [data_set, code] : data_sets) {
    SCOPED_TRACE(data_set);
    const std::string source = std::string("a:") + data_set;
    const std::string sjis = converted_file({source, "out", code}, data_set);
    const std::string utf8 = converted_file({"--utf8", source, "out", code}, data_set);
    // Makes sure the Shift_JIS file has CR LF line ends at all; otherwise the checks on the
    // missing CR below would prove nothing.
    ASSERT_NE(sjis.find("\r\n"), std::string::npos);
    EXPECT_EQ(utf8.find('\r'), std::string::npos);
    EXPECT_EQ(utf8, transcode("UTF-8", "CP932", without_cr(sjis)));
    // Under /S1 there are no line ends to change, so the Shift_JIS text is transcoded as it is,
    // without taking out any CR.
    EXPECT_EQ(converted_file({"--utf8", source, "out", code, "/S1"}, data_set),
              transcode("UTF-8", "CP932", converted_file({source, "out", code, "/S1"}, data_set)));
    // Appended to a file that holds the lines once.
    EXPECT_EQ(converted_file({"--utf8", source, "out", code}, data_set), utf8);
    // Calls run directly, since converted_file would empty out/ and leave /A nothing to append to.
    // The conversion just before left one copy, so the file must now hold the text exactly twice.
    const ProgramRun again = run({"--utf8", "-i", "sample.imd", source, "out", code, "/A"});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(read_file(folder / ("out/" + std::string(data_set))), utf8 + utf8);
  }
  // Each call returns the file's contents as a string before the other empties out/, so the two
  // runs can be compared in either order.
  EXPECT_EQ(converted_file({"--utf8", "a:bindata", "out", "/KC=BINARY"}, "BINDATA"),
            converted_file({"a:bindata", "out", "/KC=BINARY"}, "BINDATA"));
}

TEST_F(Extensions, HelpAndVersionStandAloneWhateverFollows) {
  // The text of this plain run is the measure for the rows below, which check that other arguments
  // do not change it. Its wording is checked in the next test.
  const ProgramRun help = run({"--help"});
  const std::string version = std::string("tarvexin ") + TARVEXIN_PROJECT_VERSION + "\n";
  // Help wins over version even when --version comes first, and both win over faults that would
  // otherwise end the run with 1, such as an unknown option, a conflict or an -i without its file.
  const Row table[] = {
      {"-h", {"-h"}, {}, 0, "", {}, help.standard_output},
      {"with DOS arguments", {"a:*", "out", "--help"}, {}, 0, "", {}, help.standard_output},
      {"with an unknown option", {"--bogus", "-h"}, {}, 0, "", {}, help.standard_output},
      {"with a conflict", {"--utf8", "--list", "--help"}, {}, 0, "", {}, help.standard_output},
      {"with -i lacking its file", {"--help", "-i"}, {}, 0, "", {}, help.standard_output},
      {"help and version", {"--version", "--help"}, {}, 0, "", {}, help.standard_output},
      {"--version", {"--version"}, {}, 0, "", {}, version},
      {"--version with anything", {"-i", "disk.imd", "a:*", "--version", "/S9"}, {}, 0, "", {}, version},
      {"/H is the DOS example screen still", {"/H", "--version"}, {}, 0, "", {}, version},
  };
  for (const Row& row : table) check_row(row);
}

TEST_F(Extensions, HelpNamesTheFormsTheOptionsTheEnvironmentAndTheExitCodes) {
  const ProgramRun help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.standard_error, "");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with the usage line.
  ASSERT_EQ(help.standard_output.rfind("Usage: tarvexin ", 0), 0u);
  for (const char* word : {"-i, --image=FILE", "-l, --list", "--json", "--utf8", "--export=FILE", "-q, --quiet",
                           "-h, --help", "--version", "-n, --no-clobber", "--code=CODE", "/A", "/S1", "/KC=code", "/H",
                           "TARVEXIN_A", "KC", "LC_MESSAGES", "NO_COLOR", "tarvexin payroll.imd out",
                           "TARVEXIN_CONSOLE", "Exit status: 0", "tarvexin -i payroll.imd a:* out",
                           "tarvexin --list -i payroll.imd", "tarvexin --export payroll.imd -i payroll.td0",
                           "TARVEXIN_A=payroll.imd TARVEXIN_B=out tarvexin a:* b:"})
    EXPECT_NE(help.standard_output.find(word), std::string::npos) << word;
  // Walks the text line by line, where end - at is the length without the line feed. For
  // "ab\ncd\n" it measures 0 to 2, then 3 to 5. A line over 92 bytes fails and is printed.
  for (std::size_t at = 0, end; (end = help.standard_output.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 92u) << help.standard_output.substr(at, end - at);
}

TEST_F(Extensions, AnUnknownOptionOrAConflictIsOneLineAndExitOne) {
  // No row expects a banner or a file, so these faults must be found before any conversion starts.
  // The names in a conflict message have a fixed order: --json --utf8 is still reported as "--utf8
  // and --json". A listing asked for with --json and given too many arguments is reported under
  // --list.
  const Row table[] = {
      {"an unknown word", {"--bogus", "a:*"}, {}, 1, "tarvexin: unknown option --bogus (tarvexin --help lists the options)\n"},
      {"an unknown word with a value", {"a:*", "--bogus=1"}, {}, 1,
       "tarvexin: unknown option --bogus (tarvexin --help lists the options)\n"},
      {"a word an option begins with", {"--exp", "x.imd", "-i", "disk.imd"}, {}, 1,
       "tarvexin: unknown option --exp (tarvexin --help lists the options)\n"},
      {"a value for a flag", {"--list=yes", "-i", "disk.imd"}, {}, 1, "tarvexin: --list takes no value\n"},
      {"the first fault decides", {"--quiet=1", "--bogus"}, {}, 1, "tarvexin: --quiet takes no value\n"},
      {"--utf8 with --list", {"--utf8", "-l", "-i", "disk.imd"}, {}, 1,
       "tarvexin: --utf8 and --list cannot be used together\n"},
      {"--utf8 with --json", {"-i", "disk.imd", "--json", "--utf8"}, {}, 1,
       "tarvexin: --utf8 and --json cannot be used together\n"},
      {"a listing with a destination", {"--list", "-i", "disk.imd", "a:*", "out"}, {}, 1,
       "tarvexin: --list takes a source alone, not out\n"},
      {"a listing with a DOS option", {"a:*", "/KC=KEIS", "--json", "-i", "disk.imd"}, {}, 1,
       "tarvexin: --list takes a source alone, not /KC=KEIS\n"},
      {"a listing of the examples", {"--list", "/H"}, {}, 1, "tarvexin: --list takes a source alone, not /H\n"},
      // a word of one dash is an option too (the Linux command line); "-" alone is none
      {"an unknown short option", {"-x", "out"}, {}, 1, "tarvexin: unknown option -x (tarvexin --help lists the options)\n"},
      {"-v", {"-v"}, {}, 1, "tarvexin: unknown option -v (tarvexin --help lists the options)\n"},
      {"an extension after -- is a DOS argument", {"--", "--list"}, {}, 1, drive_number_error("--list")},
  };
  for (const Row& row : table) check_row(row);
}

}  // namespace
