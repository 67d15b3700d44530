// What a batch reads of the host besides images: the entries of a folder, sorted, each of the
// kind its target is; and the checksum of files one after the other, held in memory up to a
// size, refused at once where a file is none.
#include "platform/host_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_digest.h"
#include "platform/host_write.h"
#include "tests/support/temporary_directory.h"

namespace {

// The folder holds one entry of each sort: plain files, a directory, a pipe, a link to the
// directory and a link to nothing. Names go in out of order, so the expected list shows the sort.
TEST(HostDirectory, EntriesComeSortedByteWiseEachOfTheKindOfItsTarget) {
  TemporaryDirectory folder;
  write_file(folder / "b.imd", "b");
  write_file(folder / "B.imd", "B");
  // A leading dot does not hide an entry, and an empty file still counts as a file.
  write_file(folder / ".hidden", "");
  ::mkdir((folder / "box").c_str(), 0755);
  ::mkfifo((folder / "pipe").c_str(), 0644);
  ::symlink("box", (folder / "to-box").c_str());
  ::symlink("nowhere", (folder / "dangling").c_str());
  const Result<std::vector<DirectoryEntry>, int> entries = directory_entries(folder.path());
  ASSERT_TRUE(entries);
  std::vector<std::pair<std::string, EntryKind>> seen;
  for (const DirectoryEntry& entry : *entries) seen.emplace_back(entry.name, entry.kind);
  // Bytes decide the order: '.' (0x2E) comes before 'B' (0x42), and that before 'b' (0x62).
  // "b.imd" precedes "box" because '.' is below 'o'. A link that leads nowhere is still listed, as
  // other.
  const std::vector<std::pair<std::string, EntryKind>> expected = {
      {".hidden", EntryKind::file}, {"B.imd", EntryKind::file},  {"b.imd", EntryKind::file},
      {"box", EntryKind::directory}, {"dangling", EntryKind::other}, {"pipe", EntryKind::other},
      {"to-box", EntryKind::directory},
  };
  EXPECT_EQ(seen, expected);
  // Indexes 3 and 6 are "box" and "to-box" in the sorted list above; a change to the entries made
  // moves them.
  EXPECT_EQ((*entries)[3].identity, (*entries)[6].identity);  // the link's target is the folder

  const Result<std::vector<DirectoryEntry>, int> missing = directory_entries(folder / "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  // The trailing slash makes the host follow the link to its directory.
  const Result<DirectoryEntry, int> box = path_entry(folder / "to-box/");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->kind, EntryKind::directory);
}

TEST(FileDigest, FilesOneAfterTheOtherGiveTheChecksumOfTheirBytesAndAreHeldUpToASize) {
  TemporaryDirectory folder;
  write_file(folder / "track00.0.raw", "abcdbcdecdefdefgefghfghighijhijk");
  write_file(folder / "track00.1.raw", "ijkljklmklmnlmnomnopnopq");
  const std::vector<std::string> set = {folder / "track00.0.raw", folder / "track00.1.raw"};
  const Result<FilesDigest, DigestRefusal> digest = digest_files(set);
  ASSERT_TRUE(digest);
  // 32 bytes of the first file and 24 of the second. The checksum runs on across the boundary, so
  // the order of the paths matters.
  EXPECT_EQ(digest->size, 56u);
  EXPECT_EQ(sha256_hex(digest->sha256), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Larger than the set and filled with 0xEE, so bytes left over would show in the comparison
  // after the loop.
  std::vector<std::uint8_t> room(100, 0xEE);
  // One byte short of the set, then exactly its size: the limit is inclusive. Too large a set is a
  // false value, not a refusal.
  for (const std::uint64_t most_held : {std::uint64_t{55}, std::uint64_t{56}}) {
    SCOPED_TRACE(most_held);
    const Result<bool, DigestRefusal> held = read_files(set, room, most_held);
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, most_held == 56);
  }
  EXPECT_EQ(std::string(room.begin(), room.end()), "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");

  ::mkfifo((folder / "pipe.imd").c_str(), 0644);  // refused without waiting for a writer
  ::mkdir((folder / "box").c_str(), 0755);
  const struct {
    std::string path;
    int error;
  } refused[] = {{folder / "pipe.imd", not_a_regular_file}, {folder / "box", EISDIR}, {folder / "missing.imd", ENOENT}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.path);
    // A readable file goes first, so the refusal has to name the second path.
    const Result<FilesDigest, DigestRefusal> digest = digest_files({set[0], row.path});
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().error, row.error);
    EXPECT_EQ(digest.error().path, row.path);
    // The limit is far above the first file's 32 bytes, so size cannot be the cause.
    const Result<bool, DigestRefusal> held = read_files({set[0], row.path}, room, 1 << 20);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().error, row.error);
  }
}

}  // namespace
