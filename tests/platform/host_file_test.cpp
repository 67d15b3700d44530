// Files written whole: in place only when complete, with the mode a new file gets; after a failing
// host call at any step, nothing beside it and what the name held before unchanged. And two paths
// that name one file, however they reach it.
#include "platform/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class HostFile : public ::testing::Test {
 protected:
  TemporaryDirectory folder;
};

// A write that takes at most 3 bytes at a time and is cut by a signal once.
ssize_t short_write(int fd, const void* bytes, size_t count) {
  static bool interrupted = false;
  if (!interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  return ::write(fd, bytes, std::min<size_t>(count, 3));
}

TEST_F(HostFile, TheFileComesWholeWithTheModeOfANewFileAndReplacesWhatWasThere) {
  const mode_t mask = ::umask(027);
  const std::string path = folder / "disk.imd";
  const std::string contents = "IMD 1.18: ...\x1a\x00\x01";
  EXPECT_EQ(write_whole_file(path, bytes_of(contents)), 0);
  EXPECT_EQ(read_file(path), contents);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);

  FileWritingCalls calls = host_file_writing_calls;
  calls.write = short_write;
  const std::string longer(1000, 'x');
  EXPECT_EQ(write_whole_file(path, bytes_of(longer), calls), 0);
  EXPECT_EQ(read_file(path), longer);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"disk.imd"});
  ::umask(mask);
}

template <int error>
int fail_int(int) {
  errno = error;
  return -1;
}
ssize_t fail_write(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
ssize_t write_nothing(int, const void*, size_t) { return 0; }
int fail_make(char*) {
  errno = EACCES;
  return -1;
}
int fail_mode(int, mode_t) {
  errno = EPERM;
  return -1;
}
int fail_rename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}
// Closes the file all the same, as the host does when close reports an error.
int close_and_fail(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}

TEST_F(HostFile, AFailingHostCallLeavesNothingBesideAndTheOldFileAsItWas) {
  const struct {
    const char* what;
    void (*fail)(FileWritingCalls&);
    int error;
  } table[] = {
      {"the temporary file cannot be made", [](FileWritingCalls& c) { c.make_temporary = fail_make; }, EACCES},
      {"its mode cannot be set", [](FileWritingCalls& c) { c.set_mode = fail_mode; }, EPERM},
      {"a write fails", [](FileWritingCalls& c) { c.write = fail_write; }, ENOSPC},
      {"a write takes nothing", [](FileWritingCalls& c) { c.write = write_nothing; }, EIO},
      {"the sync fails", [](FileWritingCalls& c) { c.sync = fail_int<EIO>; }, EIO},
      {"the close fails", [](FileWritingCalls& c) { c.close = close_and_fail; }, EIO},
      {"the rename fails", [](FileWritingCalls& c) { c.rename = fail_rename; }, EXDEV},
  };
  const std::string path = folder / "disk.imd";
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    write_file(path, "the old image");
    FileWritingCalls calls = host_file_writing_calls;
    row.fail(calls);
    EXPECT_EQ(write_whole_file(path, bytes_of("the new image"), calls), row.error);
    EXPECT_EQ(read_file(path), "the old image");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"disk.imd"});
  }
  // A read-only file stays, also for root.
  write_file(path, "the old image");
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(write_whole_file(path, bytes_of("the new image")), EACCES);
  EXPECT_EQ(read_file(path), "the old image");
  ::chmod(path.c_str(), 0644);
  // The host's own refusals: a folder that does not exist, and a name that is a folder.
  EXPECT_EQ(write_whole_file(folder / "nowhere/disk.imd", bytes_of("x")), ENOENT);
  ::mkdir((folder / "sub").c_str(), 0755);
  EXPECT_EQ(write_whole_file(folder / "sub", bytes_of("x")), EISDIR);
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"disk.imd", "sub"}));
  EXPECT_TRUE(names_in(folder / "sub").empty());
}

// A file given in pieces comes whole, dated as asked before it takes its name; a producer that
// cannot give a piece leaves the old file and nothing beside it.
TEST_F(HostFile, AFileInPiecesComesWholeAndDatedOrNotAtAll) {
  const std::string path = folder / "FULL";
  write_file(path, "the old file");
  const std::vector<std::string> pieces = {"first ", "", "second ", "third"};
  std::size_t next = 0;
  const FilePieces in_pieces = [&]() -> FilePiece {
    // An empty piece ends the file: the one in the middle is the end here.
    if (next == pieces.size()) return {};
    return {bytes_of(pieces[next++])};
  };
  EXPECT_EQ(write_whole_file(path, in_pieces, host_file_writing_calls, CalendarTime{1991, 3, 15, 0, 0, 2}), 0);
  EXPECT_EQ(read_file(path), "first ");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  std::tm local{};
  ::localtime_r(&status.st_mtime, &local);
  EXPECT_EQ((std::vector<int>{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_sec}),
            (std::vector<int>{1991, 3, 15, 0, 2}));

  next = 0;
  const FilePieces failing = [&]() -> FilePiece {
    if (next++ == 0) return {bytes_of(pieces[0])};
    return {{}, EIO};
  };
  EXPECT_EQ(write_whole_file(path, failing, host_file_writing_calls, std::nullopt), EIO);
  EXPECT_EQ(read_file(path), "first ");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"FULL"});
}

TEST_F(HostFile, TwoPathsNameOneFileByDeviceAndInode) {
  write_file(folder / "disk.imd", "image");
  write_file(folder / "copy.imd", "image");
  ::mkdir((folder / "sub").c_str(), 0755);
  ASSERT_EQ(::symlink("disk.imd", (folder / "symbolic.imd").c_str()), 0);
  ASSERT_EQ(::link((folder / "disk.imd").c_str(), (folder / "hard.imd").c_str()), 0);
  const struct {
    std::string other;
    bool same;
  } table[] = {
      {folder / "disk.imd", true},     {folder / "sub/../disk.imd", true}, {folder / "symbolic.imd", true},
      {folder / "hard.imd", true},     {folder / "copy.imd", false},       {folder / "missing.imd", false},
      {folder / "sub", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.other);
    EXPECT_EQ(same_host_file(folder / "disk.imd", row.other), row.same);
    EXPECT_EQ(same_host_file(row.other, folder / "disk.imd"), row.same);
  }
  EXPECT_FALSE(same_host_file(folder / "missing.imd", folder / "missing.imd"));
}

}  // namespace
