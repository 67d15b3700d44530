// The file of lines a batch's manifest is: whole lines read back, a last line a crash cut short
// taken off, a line the host takes in part or cannot sync taken back out, one process at a time;
// and the file written anew with each key's last line, in order.
#include "platform/line_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

namespace {

// Each line reaches the callback while the file is being opened and is copied there, as a
// string_view owns nothing. A refused opening is an EXPECT failure and an empty list, since ASSERT
// cannot be used in a function that returns a value.
std::vector<std::string> lines_of(const std::string& path, const LineFileCalls& calls = host_line_file_calls) {
  std::vector<std::string> lines;
  Result<LineFile, int> file = open_line_file(path, [&](std::string_view line) { lines.emplace_back(line); }, calls);
  EXPECT_TRUE(file);
  if (file) close_line_file(*file);
  return lines;
}

// Really writes the first half, rounded down, and says so without an error. A caller offering the
// eight bytes of "one\ntwo\n" and going on with the rest would get 4, 2, 1 and then 0 taken.
ssize_t half_write(int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count / 2); }
ssize_t interrupted_then_whole(int fd, const void* bytes, size_t count) {
  // The count lives across calls: odd calls fail with nothing written, even ones write everything,
  // so a caller must try again after EINTR.
  static int calls = 0;
  if (++calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, bytes, count);
}
int sync_fails(int) {
  errno = EIO;
  return -1;
}

class LineFileTest : public ::testing::Test {
 protected:
  TemporaryDirectory folder;
  std::string path = folder / "manifest.jsonl";
};

TEST_F(LineFileTest, LinesComeBackWholeAndAPartLineAtTheEndIsCutOff) {
  write_file(path, "{\"a\": 1}\n{\"b\": 2}\n{\"c\": 3, \"cut sh");
  EXPECT_EQ(lines_of(path), (std::vector<std::string>{"{\"a\": 1}", "{\"b\": 2}"}));
  // Opening shortens the file itself. A remnant left there would run together with the next line
  // appended.
  EXPECT_EQ(read_file(path), "{\"a\": 1}\n{\"b\": 2}\n");

  // Lines longer than one read of the file, and one more appended after them.
  const std::string long_line(200000, 'x');
  Result<LineFile, int> file = open_line_file(path, [](std::string_view) {});
  ASSERT_TRUE(file);
  const std::vector<std::string> more = {long_line, "last"};
  EXPECT_EQ(append_lines(*file, more), 0);
  close_line_file(*file);
  EXPECT_EQ(lines_of(path), (std::vector<std::string>{"{\"a\": 1}", "{\"b\": 2}", long_line, "last"}));
}

TEST_F(LineFileTest, ALineTheHostTakesInPartOrCannotSyncIsTakenBackOut) {
  struct Case {
    const char* what;
    LineFileCalls calls;
    int error;  // 0: the lines go in
  };
  // Each starts as a copy of the host's calls, so a case replaces one call and the others stay
  // real.
  LineFileCalls half = host_line_file_calls, unsynced = host_line_file_calls, interrupted = host_line_file_calls;
  half.write = half_write;
  unsynced.sync = sync_fails;
  interrupted.write = interrupted_then_whole;
  const Case cases[] = {{"half written", half, ENOSPC}, {"not synced", unsynced, EIO}, {"interrupted", interrupted, 0}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    write_file(path, "before\n");
    Result<LineFile, int> file = open_line_file(path, [](std::string_view) {}, each.calls);
    ASSERT_TRUE(file);
    const std::vector<std::string> lines = {"one", "two"};
    EXPECT_EQ(append_lines(*file, lines), each.error);
    close_line_file(*file);
    // The lines go in together or not at all: "one" must be gone too, even if it was written whole
    // before the failure.
    EXPECT_EQ(read_file(path), each.error == 0 ? "before\none\ntwo\n" : "before\n");
  }
}

TEST_F(LineFileTest, OneProcessHoldsTheFileAtATime) {
  Result<LineFile, int> first = open_line_file(path, [](std::string_view) {});
  ASSERT_TRUE(first);
  // Both openings are in this one process, so the lock has to belong to the opening, and a second
  // one is refused instead of waiting.
  const Result<LineFile, int> second = open_line_file(path, [](std::string_view) {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), EWOULDBLOCK);
  close_line_file(*first);
  Result<LineFile, int> again = open_line_file(path, [](std::string_view) {});
  EXPECT_TRUE(again);
  if (again) close_line_file(*again);
}

TEST_F(LineFileTest, WrittenAnewEachKeysLastLineIsKeptInTheOrderOfTheKeys) {
  write_file(path, "b 1\na 1\nnot a line with a key\nb 2\nc 1\na 2\n");
  Result<LineFile, int> file = open_line_file(path, [](std::string_view) {});
  ASSERT_TRUE(file);
  // Only three-character lines have a key, their first character; the longer line gets nullopt and
  // is missing from the result.
  const auto key = [](std::string_view line) -> std::optional<std::string> {
    if (line.size() != 3) return std::nullopt;
    return std::string(line.substr(0, 1));
  };
  EXPECT_EQ(rewrite_sorted(*file, path, key), 0);
  close_line_file(*file);
  // The keys first appear as b, a, c but come out sorted, and "b 2" and "a 2" replace the earlier
  // lines of their keys.
  EXPECT_EQ(read_file(path), "a 2\nb 2\nc 1\n");
}

}  // namespace
