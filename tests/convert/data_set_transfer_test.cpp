// One data set into one file, end to end: the converter runs on a diskette image built from
// labels and records, and the file, the screen and the file's date are checked byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "driver/run_screen.h"
#include "tarvexin/tarvexin.h"
#include "tests/support/captured_console.h"
#include "tests/support/conversion_run.h"
#include "tests/support/image_drive.h"
#include "tests/support/transcode.h"
#include "tools/exchange_diskette.h"
#include "tools/host_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The end given here is the end-of-data address, the first sector after the data: 01001 to 01002
// is one sector, and an end equal to the begin is an empty data set. The extent end stays at 07126
// for each label.
DataSetLabelFields label(std::string name, std::string block, std::string record, std::string begin, std::string end,
                         std::string spare = "", std::string date = "") {
  DataSetLabelFields fields;
  fields.name = std::move(name);
  fields.block_length = std::move(block);
  fields.record_length = std::move(record);
  fields.extent_begin = std::move(begin);
  fields.extent_end = "07126";
  fields.end_of_data = std::move(end);
  fields.spare_bytes = std::move(spare);
  fields.creation_date = std::move(date);
  return fields;
}

// The expected file text for records made by numbered_texts(): their trailing blanks are gone and
// each line ends in CR LF, as the converter writes text when no option keeps the blanks.
std::string numbered(const char* stem, int count, int first = 1) {
  std::string lines;
  for (int i = first; i < first + count; ++i) lines += stem + std::to_string(i) + "\r\n";
  return lines;
}

// The three blanks after each number are part of the record text, so a test that expects
// numbered() also checks that trailing blanks are dropped.
std::vector<std::string> numbered_texts(const char* stem, int count) {
  std::vector<std::string> texts;
  for (int i = 1; i <= count; ++i) texts.push_back(stem + std::to_string(i) + "   ");
  return texts;
}

struct TransferRow {
  const char* what;
  DataSetLabelFields label;
  Bytes extent;
  std::vector<std::string> options;  // after a:* b:
  // Nothing means that no file is there, while an empty string means an existing file of no bytes;
  // the append rows need both cases.
  std::optional<std::string> existing;  // the file TEST before the run
  std::string expected_file;
  // Counts records, not lines: the record with a line break inside gives two lines in the file and
  // still counts as 1.
  int records;
  // Used only for the expected banner, so it has to repeat the /KC option of the row; JEF is what
  // the banner names when that option is absent.
  const char* kanji_code = "JEF";
};

TEST(DataSetTransfer, RecordsGoIntoTheFileAsTheLabelAndTheOptionsSay) {
  // Three records of 80 bytes fill 240 bytes of one 256-byte sector. The label decides how much of
  // them is read: a block of 00240 gives all three lines, a block of 00080 only L1.
  const Bytes three_lines = text_records({"L1", "L2", "L3"}, 80);
  const Bytes two_binary = text_records({"B1  ", "B2  "}, 80);
  // Spare bytes are taken off the last block. In the 2048/128 row a block takes 8 sectors, 01001
  // to 01017 is two blocks or 32 records, and 384 / 128 = 3 of them are spare, which leaves 29. An
  // end before the begin still reads one block: 240 / 80 = 3 records less 160 / 80 = 2 leaves L1.
  // String literals such as "\x88\x9F" "A" are split because A is a hex digit and would otherwise
  // join the escape.
  const TransferRow table[] = {
      {"empty data set", label("TEST", "00240", "0080", "01001", "01001"), three_lines, {}, std::nullopt, "", 0},
      {"empty data set appended", label("TEST", "00240", "0080", "01001", "01001"), three_lines, {"/A"}, "old\r\n",
       "old\r\n", 0},
      {"end of data one block on", label("TEST", "00240", "0080", "01001", "01002", "00080"), three_lines, {}, std::nullopt,
       "L1\r\nL2\r\n", 2},
      {"end of data before the begin", label("TEST", "00240", "0080", "01005", "01001", "00160"), three_lines, {},
       std::nullopt, "L1\r\n", 1},
      {"two blocks of 16 records, 384 spare bytes", label("TEST", "02048", "0128", "01001", "01017", "00384"),
       text_records(numbered_texts("R", 32), 128), {}, std::nullopt, numbered("R", 29), 29},
      {"a block over a track end", label("TEST", "00512", "0256", "01026", "01103"),
       text_records(numbered_texts("T", 4), 256), {}, std::nullopt, numbered("T", 4), 4},
      {"blank record length: one record a block", label("TEST", "00256", "", "01001", "01003"),
       text_records({"L1", "L2", "L3"}, 256), {}, std::nullopt, "L1\r\nL2\r\n", 2},
      {"BINARY ignores /S1", label("TEST", "00160", "0080", "01001", "01002"), two_binary, {"/KC=BINARY", "/S1"},
       std::nullopt, std::string(two_binary.begin(), two_binary.end()), 2, "BINARY"},
      {"keeping blanks without line ends", label("TEST", "00010", "0005", "01001", "01002"),
       text_records({"AB", "C"}, 5), {"/S1"}, std::nullopt, "AB   C    ", 2},
      {"kanji and katakana in JEF", label("TEST", "00008", "0008", "01001", "01002"),
       {0x28, 0xB0, 0xA1, 0x29, 0xC1, 0x81, 0x40, 0x40}, {}, std::nullopt, "\x88\x9F" "A\xB1\r\n", 1},
      {"the same text in KEIS", label("TEST", "00008", "0008", "01001", "01002"),
       {0x0A, 0x42, 0xB0, 0xA1, 0x0A, 0x41, 0xC1, 0x81}, {"/KC=KEIS"}, std::nullopt, "\x88\x9F" "A\xB1\r\n", 1, "KEIS"},
      {"the same text in EJSE", label("TEST", "00008", "0008", "01001", "01002"),
       {0x1A, 0x70, 0xF0, 0x4F, 0x1A, 0x71, 0xC1, 0x81}, {"/KC=EJSE"}, std::nullopt, "\x88\x9F" "A\xB1\r\n", 1, "EJSE"},
      {"the same text in INTERNAL", label("TEST", "00004", "0004", "01001", "01002"), {0x74, 0x4F, 0xC1, 0x81},
       {"/KC=INTERNAL"}, std::nullopt, "\x88\x9F" "A\xB1\r\n", 1, "INTERNAL"},
      {"a line break inside a record", label("TEST", "00004", "0004", "01001", "01002"), {0xC1, 0x15, 0xC2, 0x40}, {},
       std::nullopt, "A\r\nB\r\n", 1},
      {"a JEF extension kanji as the geta mark", label("TEST", "00008", "0008", "01001", "01002"),
       {0x28, 0x41, 0xA1, 0xB0, 0xA1, 0x29, 0xC1, 0x40}, {}, std::nullopt, "\x81\xAC\x88\x9F" "A\r\n", 1},
      {"a KEIS extension kanji and the double-byte blank", label("TEST", "00008", "0008", "01001", "01002"),
       {0x0A, 0x42, 0x73, 0xFA, 0x40, 0x40, 0xB0, 0xA1}, {"/KC=KEIS"}, std::nullopt, "\x81\xAC\x81\x40\x88\x9F\r\n", 1,
       "KEIS"},
      // an existing file of the name
      {"replaced without /A", label("TEST", "00240", "0080", "01001", "01002"), three_lines, {}, "old contents",
       "L1\r\nL2\r\nL3\r\n", 3},
      {"appended after CR LF", label("TEST", "00080", "0080", "01001", "01002"), three_lines, {"/A"}, "old\r\n",
       "old\r\nL1\r\n", 1},
      {"a final Ctrl-Z removed", label("TEST", "00080", "0080", "01001", "01002"), three_lines, {"/A"}, "old\r\n\x1A",
       "old\r\nL1\r\n", 1},
      {"two Ctrl-Z: the first overwritten", label("TEST", "00080", "0080", "01001", "01002"), three_lines, {"/A"},
       "old\r\n\x1A\x1A", "old\r\nL1\r\n", 1},
      {"two Ctrl-Z and nothing to write", label("TEST", "00080", "0080", "01001", "01001"), three_lines, {"/A"},
       "old\r\n\x1A\x1A", "old\r\n\x1A", 0},
      {"a file of one Ctrl-Z", label("TEST", "00080", "0080", "01001", "01002"), three_lines, {"/A"}, "\x1A", "L1\r\n", 1},
      {"appending to an empty file", label("TEST", "00080", "0080", "01001", "01002"), three_lines, {"/A"}, "", "L1\r\n",
       1},
      {"appending creates a missing file", label("TEST", "00080", "0080", "01001", "01002"), three_lines, {"/A"},
       std::nullopt, "L1\r\n", 1},
      {"BINARY appends after the last byte", label("TEST", "00080", "0080", "01001", "01002"), two_binary,
       {"/A", "/KC=BINARY"}, "old\x1A", "old\x1A" + std::string(two_binary.begin(), two_binary.begin() + 80), 1,
       "BINARY"},
  };
  for (const TransferRow& row : table) {
    SCOPED_TRACE(row.what);
    ConversionRun conversion;
    // The file has to be there before the run, as replacing, appending and the handling of a final
    // Ctrl-Z all depend on what it holds.
    if (row.existing) write_file(conversion.output_path("TEST"), *row.existing);
    DisketteDescription description;
    description.data_sets = {{label_slot(0), row.label, row.extent}};
    std::vector<std::string> arguments = {"a:*", "b:"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    const ProgramRun run = conversion.run(build_diskette(description), arguments);
    EXPECT_EQ(run.exit_code, 0);
    // All that the user sees goes to standard error: the banner, then one line for the data set
    // with its record count. Standard output stays empty.
    EXPECT_EQ(run.standard_error, banner(row.kanji_code) + data_set_line("TEST    ", row.records));
    EXPECT_EQ(run.standard_output, "");
    // The folder must hold the one file and nothing else, so a helper file left behind by the run
    // would fail here.
    EXPECT_EQ(conversion.output_names(), std::vector<std::string>{"TEST"});
    EXPECT_EQ(conversion.output("TEST"), row.expected_file);
  }
}

struct DateRow {
  const char* creation_date;
  std::optional<std::tm> expected;  // nothing: the time of writing stays
};

// Builds the file time expected for a date: local time, two seconds after midnight. struct tm
// counts years from 1900 and months from 0, so 15 March 1991 is stored as 91, 2, 15.
std::tm day(int year, int month, int day_of_month) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day_of_month;
  t.tm_sec = 2;
  return t;
}

// A label date sets the file's modification time. Years 80 to 99 belong to 19xx and 00 to 79 to
// 20xx, so 800101 is 1980 and 791231 is 2079. A blank or zero date, or one that is not in the
// calendar, leaves the time of writing.
TEST(DataSetTransfer, TheFileTakesTheCreationDateOfTheLabel) {
  const DateRow table[] = {
      {"", std::nullopt},
      {"000000", std::nullopt},
      {"910315", day(1991, 3, 15)},
      {"991231", day(1999, 12, 31)},
      {"800101", day(1980, 1, 1)},
      {"050704", day(2005, 7, 4)},  // two-digit years below 80 are this century's
      {"791231", day(2079, 12, 31)},
      {"911315", std::nullopt},  // month 13
      {"910230", std::nullopt},  // 30 February
      {"910300", std::nullopt},  // day 0
  };
  // Each date is tried with an empty data set as well, because a file of no records takes the date
  // in the same way.
  for (bool empty : {false, true}) {
    for (const DateRow& row : table) {
      SCOPED_TRACE(std::string(row.creation_date) + (empty ? " empty" : ""));
      ConversionRun conversion;
      DisketteDescription description;
      description.data_sets = {{label_slot(0), label("TEST", "00080", "0080", "01001", empty ? "01001" : "01002", "", row.creation_date),
                                text_records({"L1"}, 80)}};
      // Taken before the run, so that a file left undated must have a time between this one and
      // the moment of the check.
      const std::time_t before = std::time(nullptr);
      const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:"});
      ASSERT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.standard_output, "");
      struct stat status {};
      ASSERT_EQ(::stat(conversion.output_path("TEST").c_str(), &status), 0);
      if (!row.expected) {
        // One second of slack on either side, as file times and std::time need not come from the
        // same clock reading.
        EXPECT_GE(status.st_mtime, before - 1);
        EXPECT_LE(status.st_mtime, std::time(nullptr) + 1);
        continue;
      }
      // A copy, because mktime normalises the structure it is given and the table is const.
      std::tm expected = *row.expected;
      // Lets mktime find out whether daylight saving time holds on that day. With 0 the expected
      // time for 4 July 2005 would be an hour off in zones that have it.
      expected.tm_isdst = -1;
      EXPECT_EQ(status.st_mtime, std::mktime(&expected));
    }
  }
}

TEST(DataSetTransfer, TrailingBlanksOfTheNameStayOnTheScreenAndLeaveTheFileName) {
  ConversionRun conversion;
  DisketteDescription description;
  description.data_sets = {{label_slot(0), label("AB", "00080", "0080", "01001", "01002"), text_records({"X"}, 80)},
                           {label_slot(1), label("ABCDEFGH", "00080", "0080", "01002", "01003"), text_records({"Y"}, 80)}};
  const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_error, banner("JEF") + data_set_line("AB      ", 1) + data_set_line("ABCDEFGH", 1));
  // Checks data_set_line() itself against a literal, since the other comparisons rely on it. 29
  // bytes are 23 single-byte characters and three kanji of two bytes each in Shift_JIS.
  EXPECT_EQ(data_set_line("AB      ", 1).substr(0, 29), "            AB         " + std::string("変換中"_sjis));
  EXPECT_EQ(conversion.output_names(), (std::vector<std::string>{"AB", "ABCDEFGH"}));
}

struct RefusedRow {
  const char* what;
  std::string name;  // as the label holds it
  // The destination as typed, then the name filled up with blanks to its eight positions: RO is
  // followed by six.
  std::string message_path;
};

// A file that cannot be opened is reported and passed over; the run goes on and ends with 1, as
// a data set was not written.
TEST(DataSetTransfer, AnOutputFileThatCannotBeOpenedIsPassedOver) {
  const RefusedRow table[] = {
      {"a read-only file", "RO", "b:RO      "},
      {"a directory of the name", "DIR", "b:DIR     "},
      {"a name that climbs out", "..\\X", "b:..\\X    "},
      {"a name with a separator", "A/B", "b:A/B     "},
      {"a blank name", "", "b:        "},
      {"a name of a dot", ".", "b:.       "},
  };
  for (const RefusedRow& row : table) {
    SCOPED_TRACE(row.what);
    ConversionRun conversion;
    // The read-only file and the directory are made for each row, also where the name is another
    // one, so the folder listing at the end is the same for all rows.
    write_file(conversion.output_path("RO"), "keep");
    ::chmod(conversion.output_path("RO").c_str(), 0444);
    ::mkdir(conversion.output_path("DIR").c_str(), 0755);
    DisketteDescription description;
    // NEXT reads the same sector as the refused data set. Its line on the screen shows that the
    // run went on.
    description.data_sets = {{label_slot(0), label(row.name, "00080", "0080", "01001", "01002"), text_records({"X"}, 80)},
                             {label_slot(1), label("NEXT", "00080", "0080", "01001", "01002"), text_records({"X"}, 80)}};
    // Run once without and once with /A, as neither way of opening may succeed. The second run
    // finds the NEXT that the first one wrote.
    for (const char* append : {"/S", "/A"}) {
      const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:", append});
      EXPECT_EQ(run.exit_code, 1);
      // The message stands where the line of the refused data set would be, so no record count is
      // shown for it.
      EXPECT_EQ(run.standard_error, banner("JEF") + "ファイルがオープン出来ません : "_sjis + row.message_path + " \n" +
                                        data_set_line("NEXT    ", 1));
    }
    // The read-only file was neither emptied nor added to by the two runs.
    EXPECT_EQ(conversion.output("RO"), "keep");
    EXPECT_EQ(conversion.output_names(), (std::vector<std::string>{"DIR", "NEXT", "RO"}));
  }
}

// The name part of the open message in its screen form, the destination prefix as the user
// gave it: here a directory named in Shift_JIS, whose lead bytes the screen form would garble.
TEST(DataSetTransfer, TheOpenMessageShowsThePrefixAsGivenAndTheNameInItsScreenForm) {
  const std::string directory = "データ"_sjis;
  ConversionRun conversion;
  // Made before the run, so that NEXT can be written into it; the open error then comes from the
  // name with the control character and not from the folder.
  std::filesystem::create_directory(conversion.output_path(directory));
  DisketteDescription description;
  // ESC is a control character that the screen form writes as ^[. The name is filled up to eight
  // positions before that, so the message shows ^[X and six blanks, nine characters in all.
  description.data_sets = {{label_slot(0), label("\x1b" "X", "00080", "0080", "01001", "01002"), text_records({"X"}, 80)},
                           {label_slot(1), label("NEXT", "00080", "0080", "01001", "01002"), text_records({"X"}, 80)}};
  const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:" + directory});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.standard_error, banner("JEF") + "ファイルがオープン出来ません : "_sjis + "b:" + directory + "\\^[X      " + " \n" +
                                    data_set_line("NEXT    ", 1));
  // On the screen a backslash joins prefix and name; in the file system NEXT lies inside the
  // directory.
  EXPECT_EQ(read_file(conversion.output_path(directory + "/NEXT")), "X\r\n");
}

TEST(DataSetTransfer, ALabelWithNegativeLengthsIsReportedAndPassedOver) {
  ConversionRun conversion;
  DisketteDescription description;
  description.data_sets = {{label_slot(0), label("BAD", "-0080", "-080", "01001", "01002"), text_records({"X"}, 80)},
                           {label_slot(1), label("NEXT", "00080", "0080", "01001", "01002"), text_records({"X"}, 80)}};
  const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:"});
  // A label that is refused leaves the exit code at 0, unlike an output file that cannot be
  // opened, which makes it 1.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_error,
            banner("JEF") + "データセットラベルが不正です : "_sjis + "BAD      \n" + data_set_line("NEXT    ", 1));
  EXPECT_EQ(conversion.output_names(), std::vector<std::string>{"NEXT"});
}

TEST(DataSetTransfer, ADiskErrorEndsTheRunAndTheRecordsBeforeItStayUndated) {
  DisketteDescription description;
  description.data_sets = {
      {label_slot(0), label("TEST", "00240", "0080", "01001", "01004", "", "910315"), text_records(numbered_texts("L", 9), 80)}};
  Diskette diskette = build_diskette(description);
  // Cylinder 1, head 0, record 2 is address 01002, the second of three blocks. A block of 240
  // bytes takes one sector and holds three records, so L1 to L3 are written before the error and
  // L4 to L9 never are.
  sector_at(diskette, 1, 0, 2).data_crc_error = true;
  // Each image format has to carry the CRC error through to the converter in its own way, with the
  // same screen and file as the result.
  for (ImageFormat format : {ImageFormat::imd, ImageFormat::d88, ImageFormat::scp, ImageFormat::kryoflux}) {
    SCOPED_TRACE(format_name(format));
    ConversionRun conversion;
    const std::time_t before = std::time(nullptr);
    const ProgramRun run = conversion.run(diskette, {"a:*", "b:"}, format);
    EXPECT_EQ(run.exit_code, 1);
    const std::string line = data_set_line("TEST    ", 3);
    // The run breaks off inside the data set's line, so only the part before the first ESC [13D,
    // which moves the cursor 13 columns left, is expected. The error then follows on a line of its
    // own in bold.
    EXPECT_EQ(run.standard_error, banner("JEF") + line.substr(0, line.find("\x1b[13D")) + "\n\x1b[1m" + "ＣＲＣエラー.\n"_sjis + "\x1b[0m");
    EXPECT_EQ(conversion.output("TEST"), numbered("L", 3));
    struct stat status {};
    ASSERT_EQ(::stat(conversion.output_path("TEST").c_str(), &status), 0);
    // The label date 910315 would put the file in 1991, so this fails if the date is set in spite
    // of the error.
    EXPECT_GE(status.st_mtime, before - 1);
  }
}

// Converts the data set TEST of slot 0 inside the test process, with the settings given, into
// the folder; the run's screen, and the error it ended with.
struct InProcess {
  CapturedRun run;
  // Empty when the conversion ran to its end.
  std::optional<tarvexin::Error> error;
};

InProcess convert_in_process(const Diskette& diskette, const tarvexin::ConversionSettings& settings,
                             const TemporaryDirectory& destination) {
  const Bytes bytes = image_of(diskette, ImageFormat::imd);
  auto image = tarvexin::open_image(bytes);
  // A fatal gtest assertion needs a function that returns void, so a helper with a result has to
  // throw to end the test.
  if (!image) throw std::runtime_error("the image does not read");
  InProcess result;
  result.run = capture_run([&](Console& console) {
    const std::string prefix = destination.path() + "/";
    RunScreen screen(console, prefix, false);
    const auto converted = tarvexin::convert_to_files(*image, settings, {prefix, destination.path()}, screen);
    // The callback hands nothing back, so the error leaves it through the captured result.
    if (!converted) result.error = converted.error();
  });
  return result;
}

// The common case of one data set in slot 0 on an otherwise undamaged diskette; tests that damage
// a sector build the diskette themselves and call the other overload.
InProcess convert_in_process(const DataSetLabelFields& fields, const Bytes& extent,
                             const tarvexin::ConversionSettings& settings, const TemporaryDirectory& destination) {
  DisketteDescription description;
  description.data_sets = {{label_slot(0), fields, extent}};
  return convert_in_process(build_diskette(description), settings, destination);
}

// The same disk error with the data set converted inside the test process, as the fuzz harness
// does: the records before it are in the file and nothing of the data set stays allocated, which
// LeakSanitizer checks at exit (sanitize preset).
TEST(DataSetTransfer, ADiskErrorInsideADataSetKeepsTheRecordsBeforeItAndNoMemory) {
  DisketteDescription description;
  const DataSetLabelFields fields = label("TEST", "00240", "0080", "01001", "01004");
  description.data_sets = {{label_slot(0), fields, text_records(numbered_texts("L", 9), 80)}};
  Diskette diskette = build_diskette(description);
  sector_at(diskette, 1, 0, 2).data_crc_error = true;
  const TemporaryDirectory destination;
  const InProcess converted = convert_in_process(diskette, {}, destination);
  ASSERT_TRUE(converted.error);
  EXPECT_EQ(converted.error->kind, tarvexin::Error::Kind::disk_error);
  // The place of the error is the damaged sector: cylinder 1, head 0, record 2 read as one number.
  EXPECT_EQ(converted.error->place.number, 1002);
  EXPECT_EQ(converted.error->status, 0x8010);
  EXPECT_EQ(read_file(destination / "TEST"), numbered("L", 3));
}

// 40h is the EBCDIC blank. A record must not be longer than the length given, as resize would cut
// it.
Bytes padded_record(Bytes record, std::size_t length) {
  record.resize(length, 0x40);
  return record;
}

// Records of 128 bytes with every kind of character: katakana, kanji, the vendors' rows of
// CP932 (①②, 纊), the characters CP932 maps apart from other tables (～＼), the double-byte
// blank, a line break inside a record, a record of katakana only (three times its length in
// UTF-8) and one of blanks.
Bytes mixed_records() {
  // Six records of 128 bytes are 768 bytes, just the three 256-byte blocks that the label from
  // 01001 to 01004 covers. A record added here needs a later end of data and new counts in the
  // test.
  Bytes extent;
  for (Bytes record : {host_text("10001 ﾔﾏﾀﾞ ｼｮｳｼﾞ  山田商事株式会社  東京都", KanjiCode::JEF),
                       host_text("ひらがな カタカナ ｶﾀｶﾅ", KanjiCode::JEF),
                       Bytes{0x28, 0xAD, 0xA1, 0xAD, 0xA2, 0xF9, 0xA1, 0xA1, 0xC1, 0xA1, 0xC0, 0x40, 0x40, 0x29, 0xC1},
                       Bytes{0xC1, 0x15, 0xC2}, Bytes(128, 0x81), Bytes{}}) {
    const Bytes full = padded_record(record, 128);
    extent.insert(extent.end(), full.begin(), full.end());
  }
  return extent;
}

std::string without_carriage_returns(std::string text) {
  // Removes every CR, which turns CR LF into LF because the converted text has CR nowhere but in
  // its line ends.
  std::erase(text, '\r');
  return text;
}

// The same data set as Shift_JIS text and as UTF-8 text: the UTF-8 file is what iconv reads
// from the Shift_JIS file as CP932, with LF for CR LF; the screen is the same.
TEST(DataSetTransfer, Utf8TextIsTheShiftJisTextAsCp932ReadsIt) {
  const DataSetLabelFields fields = label("TEST", "00256", "0128", "01001", "01004");
  const Bytes extent = mixed_records();
  std::string screens[2], files[2];
  for (bool utf8 : {false, true}) {
    // A folder for each pass, so the second starts without the file of the first.
    const TemporaryDirectory destination;
    const InProcess converted = convert_in_process(fields, extent, {.utf8_text = utf8}, destination);
    EXPECT_FALSE(converted.error);
    // The bool serves as the index: 0 holds the Shift_JIS pass, 1 the UTF-8 pass.
    screens[utf8] = converted.run.standard_error;
    files[utf8] = read_file(destination / "TEST");
  }
  EXPECT_EQ(screens[0], data_set_line("TEST    ", 6));
  EXPECT_EQ(screens[1], screens[0]);
  // Six records, and one of them has a line break inside, which makes seven line ends.
  EXPECT_EQ(std::count(files[0].begin(), files[0].end(), '\n'), 7);
  EXPECT_EQ(files[1], transcode("UTF-8", "CP932", without_carriage_returns(files[0])));
  // Compares against literal text too, so that an error common to the file and the transcoding
  // would still show. The text runs from the end of the first record through the fourth.
  EXPECT_NE(files[1].find("東京都\nひらがな カタカナ ｶﾀｶﾅ\n①②纊～＼　A\nA\nB\n"), std::string::npos);
}

struct Utf8Row {
  const char* what;
  tarvexin::KanjiCode code;
  bool append;
  std::optional<std::string> existing;
  std::string expected;
};

// UTF-8 text is host text: no Ctrl-Z is looked for at the end of a file appended to, its lines
// go after the last byte. BINARY records stay as they are.
TEST(DataSetTransfer, Utf8TextGoesToTheFileByteForByte) {
  const DataSetLabelFields fields = label("TEST", "00160", "0080", "01001", "01002");
  // Two records of 80 bytes make the one block of 160 that the label describes. The blank between
  // the two characters stays in the line; the filling after them is dropped.
  Bytes extent = padded_record(host_text("ｱ 亜", KanjiCode::JEF), 80);
  const Bytes second = padded_record(Bytes{0xC1}, 80);
  extent.insert(extent.end(), second.begin(), second.end());
  const std::string lines = "ｱ 亜\nA\n";
  const Utf8Row table[] = {
      {"a new file", tarvexin::KanjiCode::JEF, false, std::nullopt, lines},
      {"an existing file replaced", tarvexin::KanjiCode::JEF, false, "old\n", lines},
      {"appended after the last byte", tarvexin::KanjiCode::JEF, true, "old\n", "old\n" + lines},
      {"a final Ctrl-Z stays", tarvexin::KanjiCode::JEF, true, "old\r\n\x1A", "old\r\n\x1A" + lines},
      {"appending creates a missing file", tarvexin::KanjiCode::JEF, true, std::nullopt, lines},
      {"BINARY unchanged", tarvexin::KanjiCode::BINARY, false, std::nullopt,
       std::string(extent.begin(), extent.end())},
  };
  for (const Utf8Row& row : table) {
    SCOPED_TRACE(row.what);
    const TemporaryDirectory destination;
    if (row.existing) write_file(destination / "TEST", *row.existing);
    const tarvexin::ConversionSettings settings{.kanji_code = row.code, .append = row.append, .utf8_text = true};
    const InProcess converted = convert_in_process(fields, extent, settings, destination);
    EXPECT_FALSE(converted.error);
    // Two records in each row, since the screen counts what this run converted and not the lines
    // already in the file.
    EXPECT_EQ(converted.run.standard_error, data_set_line("TEST    ", 2));
    EXPECT_EQ(read_file(destination / "TEST"), row.expected);
  }
}

TEST(DataSetTransfer, AWriteThatFailsIsReportedAndEndsTheRun) {
  ConversionRun conversion;
  DisketteDescription description;
  description.data_sets = {
      {label_slot(0), label("TEST", "02048", "0128", "01001", "01025"), text_records(numbered_texts("LINE ", 48), 128)}};
  // Without their trailing blanks the 48 lines would come to 9 * 8 + 39 * 9 = 423 bytes and stay
  // under the limit of 1000. /S makes the output longer, so the limit is reached.
  const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:", "/S"}, ImageFormat::imd, {}, {.file_size = 1000});
  EXPECT_EQ(run.exit_code, 1);
  const std::string line = data_set_line("TEST    ", 48);
  // The message follows the unfinished line directly; the disk error, by contrast, starts a new
  // line first.
  EXPECT_EQ(run.standard_error, banner("JEF") + line.substr(0, line.find("\x1b[13D")) + "ファイルに書き込めません : "_sjis +
                                    "b:TEST     \n");
}

// A block over sectors of the label cylinder, shorter than the data sectors: what a sector lacks
// of its place in the block is 00h, whatever that memory held before (here the records of the
// data set before it).
TEST(DataSetTransfer, SectorsShorterThanTheDataSectorsLeaveZeroBytesInTheBlock) {
  struct Row {
    const char* size;    // the data sector size as block and record length
    const char* begin;   // the extent's first sector, on cylinder 0
    const char* end;
    // On cylinder 0 the sectors of head 0 hold 128 bytes and those of head 1 hold 256, whatever
    // the data sector size is.
    std::size_t held;    // bytes of that sector
  };
  for (const Row& row : {Row{"256", "00008", "00009", 128}, Row{"512", "00101", "00102", 256},
                         Row{"1024", "00008", "00009", 128}}) {
    SCOPED_TRACE(row.size);
    const int size = std::stoi(row.size);
    ConversionRun conversion;
    DisketteDescription description;
    description.data_sector_size = size;
    description.data_sets = {
        {label_slot(0), label("FIRST", std::string("0") + row.size, row.size, "01001", "01002"), Bytes(size, 0xC1)},
        {label_slot(1), label("SHORT", std::string("0") + row.size, row.size, row.begin, row.end), {}}};
    Diskette diskette = build_diskette(description);
    // BINARY writes the block as it was read, so the zero bytes reach the file without conversion
    // or trimming.
    const ProgramRun run = conversion.run(diskette, {"a:*", "b:", "/KC=BINARY"});
    EXPECT_EQ(run.exit_code, 0);
    // Takes the address apart: 00101 is 101, so 101 % 100 gives record 1 and 101 / 100 % 10 gives
    // head 1. stoi reads decimal, leading zeros or not.
    const int record = std::stoi(row.begin) % 100, head = std::stoi(row.begin) / 100 % 10;
    // The expected start of the block is taken from the image, because SHORT brings no extent of
    // its own and reads what its sector on the label cylinder already holds.
    const Bytes held = sector_bytes(diskette, sector_at(diskette, 0, head, record), row.held);
    // For the 1024 row that is 128 bytes from the sector and 896 zero bytes.
    EXPECT_EQ(conversion.output("SHORT"), std::string(held.begin(), held.end()) + std::string(size - row.held, '\0'));
  }
}

TEST(DataSetTransfer, ManyRecordsKeepTheCounterWideEnough) {
  // 102,400 one-byte records: the counter passes from one digit to six, as %5d writes them
  ConversionRun conversion;
  DisketteDescription description;
  description.data_sector_size = 1024;
  // The end of data lies on cylinder 7, so cylinders 0 to 7 must exist.
  description.cylinders = 8;
  // A block is one sector of 1024 bytes, with 8 to a track and 16 to a cylinder. From 01001 to
  // 07005 are 6 * 16 + 4 = 100 sectors, which is 102,400 bytes and as many records.
  description.data_sets = {{label_slot(0), label("MANY", "01024", "0001", "01001", "07005"), Bytes(102400, 0xC1)}};
  const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:", "/KC=BINARY"});
  EXPECT_EQ(run.exit_code, 0);
  // compared whole, but not printed whole when they differ
  EXPECT_TRUE(run.standard_error == banner("BINARY") + data_set_line("MANY    ", 102400));
  EXPECT_TRUE(conversion.output("MANY") == std::string(102400, '\xC1'));
}

}  // namespace
