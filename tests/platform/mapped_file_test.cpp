// A mapped file keeps the bytes it had when it was mapped while another opening of it cuts it
// (the lease), reads zeros where a cut it was not told of took the bytes away (instead of ending
// the process), and is not mapped where no lease is granted; on any number of threads at once.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_byte_source.h"
#include "tests/support/temporary_directory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Three pages and a half of bytes that differ from page to page and from file to file.
Bytes patterned_bytes(int file = 0) {
  Bytes bytes(3 * 4096 + 2048);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096 + file);
  return bytes;
}

int no_lease(int) { return 0; }
int lease_refused(int) { return -1; }

// Through an opening of its own, as another program would: cut to nothing, then given the bytes.
void write_through_own_opening(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

bool holds(std::span<const std::uint8_t> bytes, const Bytes& expected) {
  return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end());
}

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = directory_ / "image";
    write_through_own_opening(path_, patterned_bytes());
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }

  TemporaryDirectory directory_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(MappedFileTest, ACutThatBreaksTheLeaseLeavesTheBytesAsTheyWereMapped) {
  const std::unique_ptr<MappedFile> mapped = MappedFile::map(fd_, patterned_bytes().size());
  ASSERT_NE(mapped, nullptr);
  write_through_own_opening(path_, {1, 2, 3});
  EXPECT_TRUE(holds(mapped->bytes(), patterned_bytes()));
  EXPECT_FALSE(mapped->cut());
}

TEST_F(MappedFileTest, ACutUnderTheMappingReadsAsZerosFromThereOnAndIsTold) {
  const std::unique_ptr<MappedFile> mapped = MappedFile::map(fd_, patterned_bytes().size(), no_lease);
  ASSERT_NE(mapped, nullptr);
  const Bytes before = patterned_bytes();
  ASSERT_EQ(::truncate(path_.c_str(), 4096 + 100), 0);
  const std::span<const std::uint8_t> bytes = mapped->bytes();
  // The page the file still has in part reads as the file holds it, bytes past its end as zeros.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4096 + 100, before.begin()));
  EXPECT_FALSE(mapped->cut());
  EXPECT_TRUE(std::all_of(bytes.begin() + 2 * 4096, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(mapped->cut());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4096, before.begin()));
}

// Without a lease the file is not mapped; its source reads it into memory, and what it read
// stays when the file is cut.
TEST_F(MappedFileTest, AFileWithoutLeaseIsReadInstead) {
  EXPECT_EQ(MappedFile::map(fd_, patterned_bytes().size(), lease_refused), nullptr);
  HostRefusal refusal;
  const std::unique_ptr<HostByteSource> source = open_host_byte_source(path_, refusal, lease_refused);
  ASSERT_NE(source, nullptr);
  const std::span<const std::uint8_t> bytes = source->bytes();
  write_through_own_opening(path_, {});
  EXPECT_TRUE(holds(bytes, patterned_bytes()));
  EXPECT_EQ(source->refusal().error, 0);
  EXPECT_FALSE(source->cut());
}

// A break that comes between the lease and the mapping (another opening for writing, at once):
// the file is not mapped, and its source reads it as it is after the break.
std::string path_broken_at_once;
int lease_broken_at_once(int fd) {
  if (take_read_lease(fd) != 0) return -1;
  // A thread of its own takes the break: it starts with this one's mask, which holds the signal.
  std::thread writer([] {
    sigset_t every;
    sigfillset(&every);
    ::pthread_sigmask(SIG_UNBLOCK, &every, nullptr);
    write_through_own_opening(path_broken_at_once, Bytes{4, 5, 6});
  });
  writer.join();
  return 0;
}

TEST_F(MappedFileTest, ALeaseBrokenBeforeTheMappingIsInPlaceLeavesTheFileToBeRead) {
  path_broken_at_once = path_;
  EXPECT_EQ(MappedFile::map(fd_, patterned_bytes().size(), lease_broken_at_once), nullptr);
  write_through_own_opening(path_, patterned_bytes());
  HostRefusal refusal;
  const std::unique_ptr<HostByteSource> source = open_host_byte_source(path_, refusal, lease_broken_at_once);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(holds(source->bytes(), Bytes{4, 5, 6}));
}

// Threads that each map a file of their own again and again, while their files are rewritten
// under the mappings: every lease break (the signal reaches whichever thread it does) copies the
// mapping it is for, and no slot of the handlers' table is lost or taken twice.
TEST(MappedFiles, EveryThreadsMappingKeepsItsBytesWhileTheOthersComeAndGo) {
  constexpr int threads = 8, rounds = 40;
  TemporaryDirectory directory;
  std::vector<int> failures(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      const std::string path = directory / ("image-" + std::to_string(t));
      for (int round = 0; round < rounds; ++round) {
        write_through_own_opening(path, patterned_bytes(t + round));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::unique_ptr<MappedFile> mapped = MappedFile::map(fd, patterned_bytes().size());
        if (mapped == nullptr) {
          ++failures[t];
        } else {
          write_through_own_opening(path, {9, 9, 9});
          if (!holds(mapped->bytes(), patterned_bytes(t + round)) || mapped->cut()) ++failures[t];
        }
        mapped.reset();  // before its descriptor goes, which another thread may be given next
        ::close(fd);
      }
    });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failures, std::vector<int>(threads, 0));
}

}  // namespace
