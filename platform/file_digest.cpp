#include "platform/file_digest.h"

#include "platform/host_byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

namespace {

constexpr std::size_t chunk_size = 256 * 1024;

struct Readable {
  int fd = -1;
  std::uint64_t limit = 0;  // the bytes read at most
};

// Opened as an image is: a pipe is never waited on, a character device read as far as an image
// of one is.
Result<Readable, int> open_readable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return failure(errno);
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0)
    error = errno;
  else if (S_ISDIR(status.st_mode))
    error = EISDIR;
  else if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode) && !S_ISCHR(status.st_mode))
    error = not_a_regular_file;
  if (error != 0) {
    ::close(fd);
    return failure(error);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Readable{fd, S_ISCHR(status.st_mode) ? largest_whole_image : std::numeric_limits<std::uint64_t>::max()};
}

// 0, or the errno of the read that failed.
int add_file(const Readable& file, Sha256& hash, std::uint64_t& size, std::uint8_t* chunk) {
  std::uint64_t left = file.limit;
  while (left > 0) {
    const ssize_t got = ::read(file.fd, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, left)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    sha256_add(hash, {chunk, static_cast<std::size_t>(got)});
    left -= static_cast<std::uint64_t>(got);
    size += static_cast<std::uint64_t>(got);
  }
  return 0;
}

}  // namespace

Result<FilesDigest, DigestRefusal> digest_files(const std::vector<std::string>& paths) {
  const auto chunk = std::make_unique<std::uint8_t[]>(chunk_size);
  Sha256 hash;
  FilesDigest digest;
  for (const std::string& path : paths) {
    const Result<Readable, int> file = open_readable(path);
    if (!file) return failure(DigestRefusal{file.error(), path});
    const int error = add_file(*file, hash, digest.size, chunk.get());
    ::close(file->fd);
    if (error != 0) return failure(DigestRefusal{error, path});
  }
  digest.sha256 = sha256_finish(hash);
  return digest;
}
