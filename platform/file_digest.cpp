#include "platform/file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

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

// Reads at most `left` bytes, handing them on in pieces; 0, or the errno of the read that failed.
template <class Take>
int read_file(int fd, std::uint64_t left, std::uint8_t* room, std::size_t room_size, const Take& take) {
  while (left > 0) {
    const ssize_t got = ::read(fd, room, static_cast<std::size_t>(std::min<std::uint64_t>(room_size, left)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    take(static_cast<std::size_t>(got));
    left -= static_cast<std::uint64_t>(got);
  }
  return 0;
}

}  // namespace

Result<FilesDigest, DigestRefusal> digest_files(const std::vector<std::string>& paths, std::vector<std::uint8_t>& bytes,
                                                std::uint64_t most_held) {
  std::vector<Readable> files;
  const auto close_all = [&] {
    for (const Readable& file : files) ::close(file.fd);
  };
  std::uint64_t known_size = 0;
  bool all_sized = true;
  for (const std::string& path : paths) {
    const Result<Readable, int> file = open_readable(path);
    if (!file) {
      close_all();
      return failure(DigestRefusal{file.error(), path});
    }
    files.push_back(*file);
    all_sized = all_sized && file->sized;
    known_size += file->limit;
  }
  Sha256 hash = fast_sha256();
  FilesDigest digest;
  digest.held = all_sized && known_size <= most_held;
  std::unique_ptr<std::uint8_t[]> chunk;
  if (digest.held)
    bytes.resize(static_cast<std::size_t>(known_size));
  else
    chunk = std::make_unique<std::uint8_t[]>(chunk_size);
  for (std::size_t i = 0; i < files.size(); ++i) {
    int error;
    if (digest.held) {
      // A file that grew since its size was taken is read to that size; one that shrank, short.
      const std::size_t at = static_cast<std::size_t>(digest.size);
      error = read_file(files[i].fd, files[i].limit, bytes.data() + at, static_cast<std::size_t>(files[i].limit),
                        [&](std::size_t got) { digest.size += got; });
    } else {
      error = read_file(files[i].fd, files[i].limit, chunk.get(), chunk_size, [&](std::size_t got) {
        sha256_add(hash, {chunk.get(), got});
        digest.size += got;
      });
    }
    if (error != 0) {
      close_all();
      return failure(DigestRefusal{error, paths[i]});
    }
  }
  close_all();
  if (digest.held) {
    bytes.resize(static_cast<std::size_t>(digest.size));
    sha256_add(hash, bytes);
  }
  digest.sha256 = sha256_finish(hash);
  return digest;
}
