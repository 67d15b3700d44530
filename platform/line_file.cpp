/*
 * Keeps a locked file of lines, with size marking the end of the last accepted one. Opening hands
 * the whole lines to the caller and truncates what follows them; appending moves size on only
 * after the sync, and otherwise truncates back to it. rewrite_sorted reads the same descriptor
 * again and feeds write_whole_file one line at a time.
 */
#include "platform/line_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_file.h"

namespace {

// O_APPEND puts each write at the end of the file, wherever reading or a truncate has left the
// position.
int open_for_lines(const char* path) { return ::open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666); }

constexpr std::size_t chunk_size = 64 * 1024;

// Hands every whole line to `line` with its offset, from the file's position on; returns where
// the last line end is followed by bytes without one (the file's length when there are none), or
// -1 for a read that failed.
off_t read_lines(const LineFile& file, const std::function<void(std::string_view, off_t)>& line) {
  const auto chunk = std::make_unique<char[]>(chunk_size);
  std::string partial;
  off_t read_so_far = 0;
  for (;;) {
    const ssize_t got = file.calls->read(file.fd, chunk.get(), chunk_size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    std::string_view rest(chunk.get(), static_cast<std::size_t>(got));
    read_so_far += got;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      // The subtraction takes off the line end and what follows it in the chunk. For "ab\ncd\n"
      // read at once, read_so_far is 6: the first line end is at 6 - (6 - 2) = 2, the second at 6
      // - (3 - 2) = 5, so the lines start at 0 and 3.
      const off_t line_end = read_so_far - static_cast<off_t>(rest.size() - end);
      if (partial.empty()) {
        line(rest.substr(0, end), line_end - static_cast<off_t>(end));
      } else {
        partial.append(rest.substr(0, end));
        line(partial, line_end - static_cast<off_t>(partial.size()));
        partial.clear();
      }
      rest.remove_prefix(end + 1);
    }
    partial.append(rest);
  }
  return read_so_far - static_cast<off_t>(partial.size());
}

}  // namespace

const LineFileCalls host_line_file_calls = {open_for_lines, ::read, ::write, ::fsync, ::ftruncate, ::close};

Result<LineFile, int> open_line_file(const std::string& path, const std::function<void(std::string_view)>& line,
                                     const LineFileCalls& calls) {
  LineFile file{calls.open(path.c_str()), 0, &calls};
  if (file.fd < 0) return failure(errno);
  // The error comes in by value, so the close cannot overwrite it.
  const auto refuse = [&](int error) -> Result<LineFile, int> {
    calls.close(file.fd);
    return failure(error);
  };
  // Locked before anything is read or truncated: otherwise a line another holder is still writing
  // could be cut off as unfinished.
  if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) return refuse(errno);
  const off_t whole_lines = read_lines(file, [&line](std::string_view text, off_t) { line(text); });
  if (whole_lines < 0) return refuse(errno);
  if (calls.truncate(file.fd, whole_lines) != 0) return refuse(errno);
  file.size = static_cast<std::uint64_t>(whole_lines);
  return file;
}

int append_lines(LineFile& file, std::span<const std::string> lines) {
  std::string whole;
  std::uint64_t size = file.size;
  int error = 0;
  for (const std::string& line : lines) {
    whole.assign(line);
    whole += '\n';
    ssize_t written;
    do {
      written = file.calls->write(file.fd, whole.data(), whole.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
      error = errno;
    } else if (static_cast<std::size_t>(written) != whole.size()) {
      error = ENOSPC;  // the host took part of it: a full disk or a file size limit
    }
    if (error != 0) break;
    size += whole.size();
  }
  if (error == 0 && file.calls->sync(file.fd) != 0) error = errno;
  if (error == 0) {
    file.size = size;
    return 0;
  }
  // file.size is still the end from before the call, so the cut covers this call's complete lines
  // too.
  file.calls->truncate(file.fd, static_cast<off_t>(file.size));
  return error;
}

int rewrite_sorted(LineFile& file, const std::string& path,
                   const std::function<std::optional<std::string>(std::string_view)>& key_of) {
  struct Spot {
    off_t offset;
    std::size_t length;  // with the line end
  };
  // By key, the last line of each.
  std::map<std::string, Spot> last;
  // read_lines counts from 0, so its offsets are file positions only when reading starts there.
  if (::lseek(file.fd, 0, SEEK_SET) != 0) return errno;
  const off_t end = read_lines(file, [&](std::string_view line, off_t offset) {
    // Only the place of a line is kept, not its text; a later line with the same key replaces the
    // earlier one.
    if (std::optional<std::string> key = key_of(line)) last.insert_or_assign(std::move(*key), Spot{offset, line.size() + 1});
  });
  if (end < 0) return errno;
  auto next = last.begin();
  std::string piece;
  const FilePieces lines = [&]() -> FilePiece {
    if (next == last.end()) return {};
    // One buffer serves every piece, so the bytes returned last only until the next call.
    piece.resize(next->second.length);
    const ssize_t got = ::pread(file.fd, piece.data(), piece.size(), next->second.offset);
    if (got != static_cast<ssize_t>(piece.size())) return {{}, got < 0 ? errno : EIO};
    ++next;
    return {{reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}};
  };
  return write_whole_file(path, lines, host_file_writing_calls, std::nullopt);
}

void close_line_file(LineFile& file) {
  // The fd of -1 set below makes a second close do nothing.
  if (file.fd >= 0) file.calls->close(file.fd);
  file.fd = -1;
}
