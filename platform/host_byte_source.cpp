#include "platform/host_byte_source.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/populated_pages.h"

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

}  // namespace

std::unique_ptr<HostByteSource> open_host_byte_source(const std::string& path, HostRefusal& refusal,
                                                      LeaseCall lease) {
  auto shared = std::make_shared<HostByteSource::Shared>();
  shared->lease = lease;
  std::unique_ptr<HostByteSource> source = HostByteSource::open(path, shared, false);
  refusal = shared->refusal;
  return source;
}

// Opened without waiting (a pipe would hold the opening until a writer came), then refused
// unless it is a file that may be read: a missing file beside an image is no refusal, only not
// there.
std::unique_ptr<HostByteSource> HostByteSource::open(const std::string& path, std::shared_ptr<Shared> shared,
                                                     bool beside) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const auto refuse = [&](int error) -> std::unique_ptr<HostByteSource> {
    if (fd >= 0) ::close(fd);
    if (!(beside && error == ENOENT) && shared->refusal.error == 0) shared->refusal = {error, path};
    return nullptr;
  };
  if (fd < 0) return refuse(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse(errno);
  const bool device = S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode);
  if (S_ISDIR(status.st_mode)) return refuse(EISDIR);
  if (!S_ISREG(status.st_mode) && (beside || !device)) return refuse(not_a_regular_file);
  // A device reads as it would without the flag, waiting for its data.
  if (device) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  shared->files.push_back({status.st_dev, status.st_ino});
  std::unique_ptr<HostByteSource> source(new HostByteSource(fd, path, std::move(shared)));
  std::uint64_t device_size = 0;
  if (S_ISBLK(status.st_mode) && ::ioctl(fd, BLKGETSIZE64, &device_size) == 0 && device_size > 0) {
    source->size_ = device_size;
    return source;
  }
  if (S_ISREG(status.st_mode) && status.st_size > 0) {
    source->size_ = static_cast<std::uint64_t>(status.st_size);
    return source;
  }
  source->read_as_stream();
  return source;
}

// A source that cannot be read at an offset (a character device, a file of /proc that says it is
// empty) is held as it is read, up to the limit.
void HostByteSource::read_as_stream() {
  whole_read_ = true;
  while (held_ < largest_whole_image) {
    const std::size_t room = std::min<std::size_t>(std::max<std::size_t>(2 * mapped_, 65536), largest_whole_image);
    if (held_ == mapped_ && !hold(room)) break;
    const ssize_t got = ::read(fd_, whole_ + held_, mapped_ - held_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fail(errno);
      break;
    }
    if (got == 0) break;
    held_ += static_cast<std::size_t>(got);
  }
  ::close(fd_);
  fd_ = -1;
  size_ = held_;
}

HostByteSource::HostByteSource(int fd, std::string path, std::shared_ptr<Shared> shared)
    : fd_(fd), path_(std::move(path)), shared_(std::move(shared)) {}

HostByteSource::~HostByteSource() {
  mapped_file_.reset();  // its lease goes with the file's descriptor
  give_back_pages(whole_, mapped_);
  if (fd_ >= 0) ::close(fd_);
}

void HostByteSource::fail(int error_number) {
  if (shared_->refusal.error == 0) shared_->refusal = {error_number != 0 ? error_number : EIO, path_};
}

// Room for size bytes, the bytes held so far kept: fresh pages, all in place at once, so that
// filling them costs no page fault each.
bool HostByteSource::hold(std::size_t size) {
  std::uint8_t* at = take_populated_pages(size);
  if (at == nullptr) {
    fail(errno);
    return false;
  }
  if (whole_ != nullptr) {
    std::memcpy(at, whole_, held_);
    give_back_pages(whole_, mapped_);
  }
  whole_ = at;
  mapped_ = populated_room(size);
  return true;
}

bool HostByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > size_ || out.size() > size_ - offset) return false;
  if (whole_read_) {
    if (offset + out.size() > held_) return false;
    std::copy_n(whole_ + offset, out.size(), out.begin());
    return true;
  }
  const ssize_t got = read_fully(fd_, offset, out.data(), out.size());
  if (got < 0) fail(errno);
  else if (static_cast<std::size_t>(got) < out.size()) fail(EIO);  // the file is shorter than it said
  return got == static_cast<ssize_t>(out.size());
}

std::span<const std::uint8_t> HostByteSource::bytes() {
  if (mapped_file_ != nullptr) return mapped_file_->bytes();
  if (whole_read_) return {whole_, held_};
  if (size_ > largest_whole_image) {
    whole_read_ = true;
    fail(EFBIG);
    return {};
  }
  mapped_file_ = MappedFile::map(fd_, static_cast<std::size_t>(size_), shared_->lease);
  if (mapped_file_ != nullptr) return mapped_file_->bytes();
  whole_read_ = true;
  if (!hold(static_cast<std::size_t>(size_))) return {};
  const ssize_t got = read_fully(fd_, 0, whole_, static_cast<std::size_t>(size_));
  if (got < 0) fail(errno);
  else if (static_cast<std::uint64_t>(got) < size_) fail(EIO);  // cut between its size and its reading
  held_ = got < 0 ? 0 : static_cast<std::size_t>(got);
  return {whole_, held_};
}

std::unique_ptr<ByteSource> HostByteSource::open_beside(std::string_view file_name) {
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." || file_name == "..")
    return nullptr;
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  return open(folder + std::string(file_name), shared_, true);
}

std::string_view HostByteSource::file_name() const {
  const std::size_t slash = path_.rfind('/');
  return slash == std::string::npos ? std::string_view(path_) : std::string_view(path_).substr(slash + 1);
}
