#include "platform/file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <optional>

#include "platform/host_byte_source.h"
#include "platform/sha256_blocks.h"

namespace {

constexpr std::size_t chunk_size = 256 * 1024;

struct Readable {
  int fd = -1;
  std::uint64_t limit = 0;  // the bytes read at most
  bool sized = false;       // a regular file: limit is its size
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
  if (S_ISREG(status.st_mode)) return Readable{fd, static_cast<std::uint64_t>(status.st_size), true};
  return Readable{fd, S_ISCHR(status.st_mode) ? largest_whole_image : std::numeric_limits<std::uint64_t>::max(), false};
}

// Reads at most `left` bytes into the room, a chunk of room_size bytes read again and again, or
// (fill) room for all of them one after the other; each piece read goes to take. 0, or the errno
// of the read that failed.
template <class Take>
int read_file(int fd, std::uint64_t left, std::uint8_t* room, std::size_t room_size, bool fill, const Take& take) {
  while (left > 0) {
    const ssize_t got = ::read(fd, room, static_cast<std::size_t>(std::min<std::uint64_t>(room_size, left)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    take(static_cast<std::size_t>(got));
    left -= static_cast<std::uint64_t>(got);
    if (fill) {
      room += got;
      room_size -= static_cast<std::size_t>(got);
    }
  }
  return 0;
}

}  // namespace

namespace {

// Every file opened, or the first refusal; closed again when the set goes.
class OpenFiles {
 public:
  ~OpenFiles() {
    for (const Readable& file : files_) ::close(file.fd);
  }
  std::optional<DigestRefusal> open(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      const Result<Readable, int> file = open_readable(path);
      if (!file) return DigestRefusal{file.error(), path};
      files_.push_back(*file);
    }
    return std::nullopt;
  }
  const std::vector<Readable>& files() const { return files_; }

 private:
  std::vector<Readable> files_;
};

}  // namespace

Result<FilesDigest, DigestRefusal> digest_files(const std::vector<std::string>& paths) {
  OpenFiles open;
  if (std::optional<DigestRefusal> refusal = open.open(paths)) return failure(std::move(*refusal));
  const auto chunk = std::make_unique<std::uint8_t[]>(chunk_size);
  Sha256 hash = fast_sha256();
  FilesDigest digest;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const int error = read_file(open.files()[i].fd, open.files()[i].limit, chunk.get(), chunk_size, false, [&](std::size_t got) {
      sha256_add(hash, {chunk.get(), got});
      digest.size += got;
    });
    if (error != 0) return failure(DigestRefusal{error, paths[i]});
  }
  digest.sha256 = sha256_finish(hash);
  return digest;
}

Result<bool, DigestRefusal> read_files(const std::vector<std::string>& paths, std::vector<std::uint8_t>& bytes,
                                       std::uint64_t most_held) {
  OpenFiles open;
  if (std::optional<DigestRefusal> refusal = open.open(paths)) return failure(std::move(*refusal));
  std::uint64_t known_size = 0;
  for (const Readable& file : open.files()) {
    if (!file.sized) return false;
    known_size += file.limit;
  }
  if (known_size > most_held) return false;
  bytes.resize(static_cast<std::size_t>(known_size));
  std::size_t held = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // A file that grew since its size was taken is read to that size; one that shrank, short.
    const Readable& file = open.files()[i];
    const int error = read_file(file.fd, file.limit, bytes.data() + held, static_cast<std::size_t>(file.limit), true,
                                [&](std::size_t got) { held += got; });
    if (error != 0) return failure(DigestRefusal{error, paths[i]});
  }
  bytes.resize(held);
  return true;
}
