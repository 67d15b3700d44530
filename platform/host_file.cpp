#include "platform/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/host_write.h"

const FileWritingCalls host_file_writing_calls = {::mkstemp, ::fchmod, ::write, ::fsync, ::close, ::rename, ::unlink};

namespace {

// Beside the file and hidden, so that a listing of the folder does not show it meanwhile:
// "out/disk.imd" is written as "out/.disk.imd.XXXXXX".
std::string temporary_template(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name_at) + "." + path.substr(name_at) + ".XXXXXX";
}

bool write_fully(int fd, std::span<const std::uint8_t> bytes, const FileWritingCalls& calls) {
  while (!bytes.empty()) {
    const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Temporary files of the name that a write cut short left behind (the process was killed in its
// window): "out/.disk.imd." and six characters that mkstemp chose.
void remove_stale_temporaries(const std::string& path, const FileWritingCalls& calls) {
  const std::string pattern = temporary_template(path);
  const std::size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "./" : pattern.substr(0, slash + 1);
  const std::string stem = pattern.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string start = stem.substr(0, stem.size() - 6);
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() == stem.size() && name.compare(0, start.size(), start) == 0 &&
        (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN))
      calls.remove((folder + name).c_str());
  }
  ::closedir(listing);
}

// The mode a file created by open() would get: the temporary file is made private. The mask is
// read once, the first time, so that threads writing files at once never see it cleared.
mode_t created_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// The file's times, a local time of the clock; a time the clock never shows is passed over.
void set_local_time(int fd, const CalendarTime& time) {
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ::futimens(fd, times);
}

}  // namespace

FilePieces one_piece(std::span<const std::uint8_t> bytes) {
  return [bytes, given = false]() mutable {
    const FilePiece piece{given ? std::span<const std::uint8_t>() : bytes};
    given = true;
    return piece;
  };
}

int write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes, const FileWritingCalls& calls) {
  return write_whole_file(path, one_piece(bytes), calls, std::nullopt);
}

Result<PendingFile, int> begin_whole_file(const std::string& path, const FilePieces& pieces,
                                          const FileWritingCalls& calls, const std::optional<CalendarTime>& modified) {
  // What the name holds is replaced only when it is a regular file (the rename would put the
  // file in the place of a device or a pipe), and one whose owner write bit is set (read-only,
  // as the DOS files are, also for root); the file in its place keeps its mode.
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return failure(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) return failure(not_a_regular_file);
  if (exists && (existing.st_mode & S_IWUSR) == 0) return failure(EACCES);
  remove_stale_temporaries(path, calls);
  PendingFile file{path, temporary_template(path), -1, &calls};
  file.fd = calls.make_temporary(file.temporary.data());
  if (file.fd < 0) return failure(errno);
  const mode_t mode = exists ? existing.st_mode & 07777 : created_file_mode();
  bool written = calls.set_mode(file.fd, mode) == 0;
  int error = 0;
  while (written) {
    const FilePiece piece = pieces();
    if (piece.error != 0) {
      error = piece.error;
      written = false;
    }
    if (!written || piece.bytes.empty()) break;
    written = write_fully(file.fd, piece.bytes, calls);
  }
  if (!written) {
    if (error == 0) error = errno;
    abandon_whole_file(file);
    return failure(error);
  }
  if (modified) set_local_time(file.fd, *modified);
  // The bytes start for the disk now, so that the sync that puts the file in its place later
  // waits for less.
  ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return file;
}

int complete_whole_file(PendingFile& file) {
  const FileWritingCalls& calls = *file.calls;
  int error = calls.sync(file.fd) == 0 ? 0 : errno;
  if (calls.close(file.fd) != 0 && error == 0) error = errno;
  file.fd = -1;
  if (error == 0 && calls.rename(file.temporary.c_str(), file.path.c_str()) != 0) error = errno;
  if (error != 0) calls.remove(file.temporary.c_str());
  return error;
}

void abandon_whole_file(PendingFile& file) {
  if (file.fd >= 0) file.calls->close(file.fd);
  file.fd = -1;
  file.calls->remove(file.temporary.c_str());
}

int write_whole_file(const std::string& path, const FilePieces& pieces, const FileWritingCalls& calls,
                     const std::optional<CalendarTime>& modified) {
  Result<PendingFile, int> file = begin_whole_file(path, pieces, calls, modified);
  return file ? complete_whole_file(*file) : file.error();
}

bool same_host_file(const std::string& first, const std::string& second) {
  struct stat one {}, other {};
  return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

CalendarTime local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

