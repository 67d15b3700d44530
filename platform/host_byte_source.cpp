#include "platform/host_byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Reads count bytes at offset, or as many as there are; -1 when the host refused.
ssize_t read_fully(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  std::size_t held = 0;
  while (held < count) {
    const ssize_t got = ::pread(fd, out + held, count - held, static_cast<off_t>(offset + held));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(held);
}

// A source that cannot be read at an offset (a device, a pipe, a file of /proc that says it is
// empty) grows as it is read, up to the limit.
bool read_stream(int fd, std::vector<std::uint8_t>& bytes) {
  bytes.resize(65536);
  std::size_t held = 0;
  while (held < largest_whole_image) {
    if (held == bytes.size()) bytes.resize(std::min<std::size_t>(2 * held, largest_whole_image));
    const ssize_t got = ::read(fd, bytes.data() + held, bytes.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    held += static_cast<std::size_t>(got);
  }
  bytes.resize(held);
  return true;
}

}  // namespace

std::unique_ptr<HostByteSource> open_host_byte_source(const std::string& path) {
  return HostByteSource::open(path, std::make_shared<int>(0));
}

std::unique_ptr<HostByteSource> HostByteSource::open(const std::string& path, std::shared_ptr<int> error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::unique_ptr<HostByteSource> source(new HostByteSource(fd, path, std::move(error)));
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    source->size_ = static_cast<std::uint64_t>(status.st_size);
    return source;
  }
  const bool read = read_stream(fd, source->whole_);
  const int error_number = errno;
  ::close(fd);
  source->fd_ = -1;
  source->whole_read_ = true;
  source->size_ = source->whole_.size();
  if (!read) source->fail(error_number);
  return source;
}

HostByteSource::HostByteSource(int fd, std::string path, std::shared_ptr<int> error)
    : fd_(fd), path_(std::move(path)), error_(std::move(error)) {}

HostByteSource::~HostByteSource() {
  mapped_.reset();  // its lease goes with the file's descriptor
  if (fd_ >= 0) ::close(fd_);
}

int HostByteSource::host_error() const {
  if (*error_ != 0) return *error_;
  return mapped_ != nullptr && mapped_->cut() ? EIO : 0;
}

void HostByteSource::fail(int error_number) {
  if (*error_ == 0) *error_ = error_number != 0 ? error_number : EIO;
}

bool HostByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > size_ || out.size() > size_ - offset) return false;
  if (whole_read_) {
    if (offset + out.size() > whole_.size()) return false;
    std::copy_n(whole_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }
  const ssize_t got = read_fully(fd_, offset, out.data(), out.size());
  if (got < 0) fail(errno);
  return got == static_cast<ssize_t>(out.size());
}

std::span<const std::uint8_t> HostByteSource::bytes() {
  if (mapped_ != nullptr) return mapped_->bytes();
  if (whole_read_) return whole_;
  if (size_ > largest_whole_image) {
    whole_read_ = true;
    fail(EFBIG);
    return whole_;
  }
  mapped_ = MappedFile::map(fd_, size_);
  if (mapped_ != nullptr) return mapped_->bytes();
  whole_read_ = true;
  whole_.resize(size_);
  const ssize_t got = read_fully(fd_, 0, whole_.data(), whole_.size());
  if (got < 0) fail(errno);
  whole_.resize(got < 0 ? 0 : static_cast<std::size_t>(got));  // a file cut meanwhile ends early
  size_ = whole_.size();
  return whole_;
}

std::unique_ptr<ByteSource> HostByteSource::open_beside(std::string_view file_name) {
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." || file_name == "..")
    return nullptr;
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  return open(folder + std::string(file_name), error_);
}

std::string_view HostByteSource::file_name() const {
  const std::size_t slash = path_.rfind('/');
  return slash == std::string::npos ? std::string_view(path_) : std::string_view(path_).substr(slash + 1);
}
