// A mapped file keeps the bytes it had when it was mapped while another opening of it cuts it
// (the lease), reads zeros where a cut it was not told of took the bytes away (instead of ending
// the process), and is not mapped where no lease is granted.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host_byte_source.h"
#include "tests/support/temporary_directory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Three pages and a half of bytes that differ from page to page.
Bytes patterned_bytes() {
  Bytes bytes(3 * 4096 + 2048);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  return bytes;
}

int no_lease(int) { return 0; }
int lease_refused(int) { return -1; }

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = directory_ / "image";
    write(patterned_bytes());
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    replace_lease_call(nullptr);
    if (fd_ >= 0) ::close(fd_);
  }

  // Through an opening of its own, as another program would: cut to nothing, then given a few bytes.
  void write(const Bytes& bytes) const {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  TemporaryDirectory directory_;
  std::string path_;
  int fd_ = -1;
};

TEST_F(MappedFileTest, ACutThatBreaksTheLeaseLeavesTheBytesAsTheyWereMapped) {
  const std::unique_ptr<MappedFile> mapped = MappedFile::map(fd_, patterned_bytes().size());
  ASSERT_NE(mapped, nullptr);
  write({1, 2, 3});
  const Bytes expected = patterned_bytes();
  EXPECT_TRUE(std::equal(mapped->bytes().begin(), mapped->bytes().end(), expected.begin(), expected.end()));
  EXPECT_FALSE(mapped->cut());
}

TEST_F(MappedFileTest, ACutUnderTheMappingReadsAsZerosFromThereOnAndIsTold) {
  replace_lease_call(no_lease);
  const std::unique_ptr<MappedFile> mapped = MappedFile::map(fd_, patterned_bytes().size());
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
  replace_lease_call(lease_refused);
  EXPECT_EQ(MappedFile::map(fd_, patterned_bytes().size()), nullptr);
  const std::unique_ptr<HostByteSource> source = open_host_byte_source(path_);
  ASSERT_NE(source, nullptr);
  const std::span<const std::uint8_t> bytes = source->bytes();
  write({});
  const Bytes expected = patterned_bytes();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
  EXPECT_EQ(source->host_error(), 0);
}

}  // namespace
