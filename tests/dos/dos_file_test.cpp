/*
 * Exercises the DOS-style file layer against real files in a temporary folder that stands for
 * drive B. A test opens a stream by destination, blank-padded name and mode, writes through it,
 * and reads the host file back to compare bytes. What was written is compared only after
 * dos_close, while changes made by the opening itself are visible before it. Name conversion and
 * the date and time words are checked from tables at the end.
 */
#include "dos/dos_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "tests/support/temporary_directory.h"

namespace {

// A text made in the stream's room, as a converted line is, and taken.
bool write_text(DosStream* stream, const std::string& text) {
  // In text mode a line end grows to two bytes, so twice the length is enough even for a text made
  // of line ends alone. The size put afterwards is that of the unwidened text.
  std::uint8_t* room = dos_text_room(stream, 2 * text.size());
  if (room == nullptr) return false;
  std::copy(text.begin(), text.end(), room);
  return dos_put_text(stream, text.size());
}

// Drive B is a fresh folder; output files are named as the labels hold them.
class DosFile : public ::testing::Test {
 protected:
  // The folder member exists before SetUp runs and is destroyed after TearDown, so the variable
  // never names a folder that is already gone. It is process-wide state, which is why each test
  // sets and unsets it.
  void SetUp() override { ::setenv("TARVEXIN_B", drive.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("TARVEXIN_B"); }

  // Writes a text through a stream opened with the mode, after the append positioning when asked.
  void write_through(const char* mode, const std::string& text, const char* name = "TEST    ") {
    DosStream* stream = dos_open_stream(dos_destination("b:", {}), name, mode);
    // A fatal assertion leaves only this helper; the calling test goes on and fails at its own
    // comparison.
    ASSERT_NE(stream, nullptr) << mode;
    EXPECT_TRUE(write_text(stream, text));
    EXPECT_TRUE(dos_close(stream));
  }
  TemporaryDirectory drive;
};

TEST_F(DosFile, TextModeWritesLineEndsAsCrLfAndBinaryModeWritesBytesUnchanged) {
  write_through("wt", "ab\ncd\n\n");
  EXPECT_EQ(read_file(drive / "TEST"), "ab\r\ncd\r\n\r\n");
  // Opening with wt again empties the file, so nothing of the first text may remain. The text
  // starts with a line end, has two in a row and ends without one.
  write_through("wt", "\nx\n\ny");
  EXPECT_EQ(read_file(drive / "TEST"), "\r\nx\r\n\r\ny");
  write_through("wb", "ab\n");
  EXPECT_EQ(read_file(drive / "TEST"), "ab\n");
  DosStream* stream = dos_open_stream(dos_destination("b:", {}), "BIN     ", "wb");
  ASSERT_NE(stream, nullptr);
  const std::uint8_t bytes[] = {0x0A, 0x00, 0x1A, 0x0D};
  EXPECT_TRUE(dos_write_bytes(stream, bytes, sizeof bytes));
  EXPECT_TRUE(dos_close(stream));
  // The length is given because the second byte is zero and would otherwise end the string.
  EXPECT_EQ(read_file(drive / "BIN"), std::string("\x0A\x00\x1A\x0D", 4));
}

// Texts go on after one another through every buffer's end, also texts larger than a buffer.
TEST_F(DosFile, TextsOfEverySizeFollowOneAnotherInTheFile) {
  DosStream* stream = dos_open_stream(dos_destination("b:", {}), "TEST    ", "wt");
  ASSERT_NE(stream, nullptr);
  std::string expected;
  for (const std::size_t size : {1000u, 64000u, 3u, 200000u, 7u}) {
    std::string text(size, 'a');
    // Each text begins with a line end and has another every 97 bytes, so size 3 is "\nbc" and
    // becomes four bytes in the file. The letters depend on the position, which makes a lost,
    // repeated or misplaced piece show up in the comparison.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i % 97 == 0 ? '\n' : 'a' + i % 26);
    EXPECT_TRUE(write_text(stream, text));
    for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_TRUE(dos_close(stream));
  EXPECT_EQ(read_file(drive / "TEST"), expected);
}

// A line end inside a line is found wherever it lies, at every length a line is searched in
// pieces of (16 bytes, 8, one at a time), with the line's own end or without one.
TEST_F(DosFile, TextModeWidensALineEndAnywhereInALine) {
  DosStream* stream = dos_open_stream(dos_destination("b:", {}), "TEST    ", "wt");
  ASSERT_NE(stream, nullptr);
  std::string expected;
  // Lengths up to 40 cover two pieces of 16 and one of 8, with every shorter mix of pieces and
  // single bytes. All lines go through one stream, so they also start at many different places in
  // its buffer.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (const bool line_end : {true, false}) {
      for (std::size_t inside = 0; inside <= length; ++inside) {  // length: none inside
        std::string line(length, 'x');
        if (inside < length) line[inside] = '\n';
        if (line_end) line += '\n';
        EXPECT_TRUE(write_text(stream, line));
        for (char c : line) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
      }
    }
  }
  EXPECT_TRUE(dos_close(stream));
  EXPECT_EQ(read_file(drive / "TEST"), expected);
}

TEST_F(DosFile, OpenModesCreateTruncateAndAppend) {
  write_file(drive / "TEST", "old contents\x1A");
  write_through("wb", "new");
  EXPECT_EQ(read_file(drive / "TEST"), "new");
  // Appending goes after the whole contents, and a Ctrl-Z written in binary mode is stored like
  // any other byte.
  write_through("a+b", "\x1Amore");
  EXPECT_EQ(read_file(drive / "TEST"), "new\x1Amore");
  EXPECT_EQ(dos_open_stream(dos_destination("b:", {}), "MISSING ", "r+t"), nullptr);  // r+t opens only what exists
  EXPECT_FALSE(file_exists(drive / "MISSING"));
  write_through("a+b", "created", "NEW     ");
  EXPECT_EQ(read_file(drive / "NEW"), "created");
}

TEST_F(DosFile, ReadWriteTextOpeningRemovesOneFinalCtrlZ) {
  const std::pair<std::string, std::string> table[] = {
      {"line\r\n\x1A", "line\r\n"},
      {"line\r\n\x1A\x1A", "line\r\n\x1A"},
      {"\x1A", ""},
      {"", ""},
      {"a\x1A" "b", "a\x1A" "b"},
  };
  for (const auto& [before, after] : table) {
    write_file(drive / "TEST", before);
    DosStream* stream = dos_open_stream(dos_destination("b:", {}), "TEST    ", "r+t");
    ASSERT_NE(stream, nullptr);
    // Read while the stream is still open: the opening itself removes the byte, not the close.
    EXPECT_EQ(read_file(drive / "TEST"), after);
    EXPECT_TRUE(dos_close(stream));
  }
}

TEST_F(DosFile, PositioningBeforeTheStartIsRefusedAndReadingStopsAtCtrlZ) {
  write_file(drive / "TEST", "xy\x1A");
  DosStream* stream = dos_open_stream(dos_destination("b:", {}), "TEST    ", "wb");  // truncated: empty
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(dos_seek_from_end(stream, -1));
  EXPECT_EQ(dos_read_char(stream), -1);
  EXPECT_TRUE(dos_close(stream));

  write_file(drive / "TEST", "ab\x1A\x1A");
  stream = dos_open_stream(dos_destination("b:", {}), "TEST    ", "r+t");  // now "ab\x1A"
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(dos_seek_from_end(stream, -1));
  EXPECT_EQ(dos_read_char(stream), -1);  // the Ctrl-Z ends the data in text mode
  dos_clear_state(stream);
  // The file holds three bytes, 'a', 'b' and Ctrl-Z, so two back from the end is 'b' at offset 1.
  EXPECT_TRUE(dos_seek_from_end(stream, -2));
  EXPECT_EQ(dos_read_char(stream), 'b');
  // Moves back onto the Ctrl-Z, so that the text overwrites it and the file ends in "c\r\n" with
  // no Ctrl-Z before the new data. The positioning also separates the read from the write that
  // follows.
  EXPECT_TRUE(dos_seek_from_end(stream, -1));
  EXPECT_TRUE(write_text(stream, "c\n"));
  EXPECT_TRUE(dos_close(stream));
  EXPECT_EQ(read_file(drive / "TEST"), "abc\r\n");
}

TEST_F(DosFile, ExistingFilesAreFoundWithoutRegardToCase) {
  ::mkdir((drive / "Out").c_str(), 0755);
  write_file(drive / "Out/test", "old");
  // Both the folder and the file differ in case from the names on the host. The append must reach
  // the existing file and not create a second one beside it.
  DosStream* stream = dos_open_stream(dos_destination("b:\\OUT\\", {}), "TEST    ", "a+b");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(write_text(stream, "+new"));
  EXPECT_TRUE(dos_close(stream));
  EXPECT_EQ(read_file(drive / "Out/test"), "old+new");
  EXPECT_FALSE(file_exists(drive / "Out/TEST"));
}

TEST_F(DosFile, ReadOnlyFilesCannotBeOpenedForWritingInAnyMode) {
  write_file(drive / "TEST", "keep");
  ::chmod((drive / "TEST").c_str(), 0444);
  for (const char* mode : {"wb", "wt", "a+b", "r+t"}) EXPECT_EQ(dos_open_stream(dos_destination("b:", {}), "TEST    ", mode), nullptr) << mode;
  // Even the modes that truncate must fail before they touch the contents.
  EXPECT_EQ(read_file(drive / "TEST"), "keep");
}

// A pipe with no reader would hold an opening for writing for ever.
TEST_F(DosFile, ALinkADirectoryOrAPipeOfTheNameIsNotOpened) {
  write_file(drive / "target", "elsewhere");
  ASSERT_EQ(::symlink((drive / "target").c_str(), (drive / "LINK").c_str()), 0);
  ::mkdir((drive / "DIR").c_str(), 0755);
  ASSERT_EQ(::mkfifo((drive / "PIPE").c_str(), 0644), 0);
  for (const char* mode : {"wb", "wt", "a+b", "r+t"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(dos_open_stream(dos_destination("b:", {}), "LINK    ", mode), nullptr);
    EXPECT_EQ(dos_open_stream(dos_destination("b:", {}), "DIR     ", mode), nullptr);
    EXPECT_EQ(dos_open_stream(dos_destination("b:", {}), "PIPE    ", mode), nullptr);
  }
  // The link leads to an ordinary file, so an opening that followed it with wb would have emptied
  // this one.
  EXPECT_EQ(read_file(drive / "target"), "elsewhere");
}

struct NameRow {
  const char* name;
  // Empty when the name is refused.
  std::optional<std::string> host_name;
};

TEST(DosFileName, TrailingBlanksDropKatakanaBecomeUtf8AndUnsafeNamesAreRefused) {
  // Bytes A1 to DF map in order to U+FF61 to U+FF9F, so B1 is 16 places on, at U+FF71. A0 and E0
  // lie just outside that range and are refused. Only trailing blanks drop: "A B" keeps its inner
  // one, and a name of blanks alone has nothing left.
  const NameRow table[] = {
      {"TEST    ", "TEST"},
      {"TESTDATA", "TESTDATA"},
      {"A B     ", "A B"},
      {"\xB1\xB2\xDF    ", "ｱｲﾟ"},
      {"\xA1" "X      ", "｡X"},
      {"a.b     ", "a.b"},
      {"        ", std::nullopt},
      {"", std::nullopt},
      {".       ", std::nullopt},
      {"..      ", std::nullopt},
      {"../x    ", std::nullopt},
      {"..\\x    ", std::nullopt},
      {"A:B     ", std::nullopt},
      {"A*      ", std::nullopt},
      {"A?      ", std::nullopt},
      {"A\x01     ", std::nullopt},
      {"A\x7F     ", std::nullopt},
      {"A\x80     ", std::nullopt},
      {"A\xA0     ", std::nullopt},
      {"A\xE0     ", std::nullopt},
      {"A\xFF     ", std::nullopt},
  };
  for (const NameRow& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(host_file_name(row.name), row.host_name);
  }
  for (const char c : std::string("\"*+,/:;<=>?[\\]|")) {
    const std::string name = std::string("AB") + c + "     ";
    EXPECT_EQ(host_file_name(name.c_str()), std::nullopt) << c;
  }
}

struct DateRow {
  std::uint16_t date_word, time_word;
  // When false, the words form no real date, the file's time must stay as it was, and the fields
  // below are not looked at.
  bool set;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

TEST_F(DosFile, DateAndTimeWordsBecomeTheLocalModificationTime) {
  // The date word holds the years since 1980 from bit 9, the month from bit 5 and the day below.
  // The time word holds the hour from bit 11, the minute from bit 5 and the seconds halved, so 13,
  // 45 and 10 mean 13:45:20, and 0x0001 is two seconds past midnight.
  const DateRow table[] = {
      {11 << 9 | 3 << 5 | 15, 0x0001, true, 1991, 3, 15, 0, 0, 2},
      {19 << 9 | 12 << 5 | 31, 0x0001, true, 1999, 12, 31, 0, 0, 2},
      {20 << 9 | 2 << 5 | 29, 0x0001, true, 2000, 2, 29, 0, 0, 2},
      {99 << 9 | 1 << 5 | 1, 13 << 11 | 45 << 5 | 10, true, 2079, 1, 1, 13, 45, 20},
      {21 << 9 | 2 << 5 | 29, 0x0001, false},  // 2001 has no 29 February
      {11 << 9 | 13 << 5 | 15, 0x0001, false},  // month 13
      {11 << 9 | 0 << 5 | 15, 0x0001, false},   // month 0
      {11 << 9 | 4 << 5 | 31, 0x0001, false},   // 31 April
      {11 << 9 | 3 << 5 | 0, 0x0001, false},    // day 0
  };
  for (const DateRow& row : table) {
    SCOPED_TRACE(row.date_word);
    // Written afresh for each row, which replaces the time an earlier row set with the current
    // one.
    write_file(drive / "TEST", "x");
    struct stat before {};
    ASSERT_EQ(::stat((drive / "TEST").c_str(), &before), 0);
    const int handle = dos_open_handle(dos_destination("b:", {}), "TEST    ");
    ASSERT_GE(handle, 0);
    dos_set_file_date_time(handle, row.date_word, row.time_word);
    dos_close_handle(handle);
    struct stat after {};
    ASSERT_EQ(::stat((drive / "TEST").c_str(), &after), 0);
    if (!row.set) {
      EXPECT_EQ(after.st_mtime, before.st_mtime);
      continue;
    }
    // The words carry no time zone, so the result is compared as local time, whatever zone the
    // test runs in.
    std::tm local{};
    ::localtime_r(&after.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, row.year);
    EXPECT_EQ(local.tm_mon + 1, row.month);
    EXPECT_EQ(local.tm_mday, row.day);
    EXPECT_EQ(local.tm_hour, row.hour);
    EXPECT_EQ(local.tm_min, row.minute);
    EXPECT_EQ(local.tm_sec, row.second);
  }
  EXPECT_EQ(dos_open_handle(dos_destination("b:", {}), "MISSING "), -1);
}

}  // namespace
