#include "dos/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "base/calendar.h"
#include "base/exchange_labels.h"
#include "base/jis8.h"
#include "base/short_search.h"
#include "dos/dos_path.h"
#include "platform/host_write.h"

constexpr std::size_t stream_buffer_size = 64 * 1024;

struct DosStream {
  int fd = -1;
  bool text = false;
  bool end_of_file = false;
  bool failed = false;  // a write that did not reach the file
  std::size_t length = 0;
  std::size_t capacity = stream_buffer_size;  // more where a text needs more room
  std::unique_ptr<std::uint8_t[]> buffer;
};

namespace {

constexpr std::uint8_t ctrl_z = 0x1A;

bool flush(DosStream* stream) {
  if (stream->length > 0 && !write_all(stream->fd, stream->buffer.get(), stream->length)) stream->failed = true;
  stream->length = 0;
  return !stream->failed;
}

bool put(DosStream* stream, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (stream->length == stream->capacity && !flush(stream)) return false;
    const std::size_t room = stream->capacity - stream->length;
    const std::size_t part = count < room ? count : room;
    std::memcpy(stream->buffer.get() + stream->length, bytes, part);
    stream->length += part;
    bytes += part;
    count -= part;
  }
  return !stream->failed;
}

// Every 0Ah of the text becomes 0Dh 0Ah, in place: the bytes move up from the last line end down
// to the first, each line end making one more. Returns the new length.
std::size_t widen_line_ends(std::uint8_t* text, std::size_t length) {
  std::size_t line_ends = 0;
  for (const std::uint8_t* at = text; (at = static_cast<const std::uint8_t*>(std::memchr(at, 0x0A, text + length - at)));
       ++at)
    ++line_ends;
  for (std::size_t from = length; line_ends > 0; --line_ends) {
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(::memrchr(text, 0x0A, from)) - text);
    std::memmove(text + end + 1 + line_ends, text + end + 1, from - end - 1);
    text[end + line_ends] = 0x0A;
    text[end + line_ends - 1] = 0x0D;
    from = end;
    ++length;
  }
  return length;
}

// Characters MS-DOS refuses in a file name, besides control bytes and the bytes outside JIS8.
constexpr bool refused_character(std::uint8_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c >= 0xE0 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr;
}

// The host path of an output file, or nothing when the name cannot be a file in the destination.
std::optional<std::string> output_host_path(const DosDestination& destination, const char* name, int copy) {
  const std::optional<std::string> file_name = host_file_name(name);
  if (!file_name || !destination.host_directory) return std::nullopt;
  return host_entry_in(*destination.host_directory, copy == 0 ? *file_name : *file_name + "." + std::to_string(copy));
}

// Read-only as under MS-DOS: the owner write bit decides, whoever runs the program.
bool read_only(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

void remove_final_ctrl_z(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  std::uint8_t last = 0;
  if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last == ctrl_z && ::ftruncate(fd, size - 1) == 0)
    ::lseek(fd, size - 1, SEEK_SET);
  ::lseek(fd, 0, SEEK_SET);
}

}  // namespace

DosDestination dos_destination(std::string prefix, const DriveImages& drives) {
  std::optional<std::string> host_directory = host_path_of(prefix, drives);
  return {std::move(prefix), std::move(host_directory), {}};
}

std::optional<std::string> host_file_name(const char* name) {
  int length = static_cast<int>(strnlen(name, data_set_name_width));
  while (length > 0 && name[length - 1] == ' ') --length;
  if (length == 0) return std::nullopt;
  std::string host_name;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<std::uint8_t>(name[i]);
    if (refused_character(c)) return std::nullopt;
    char utf8[longest_utf8_of_jis8];
    host_name.append(utf8, jis8_to_utf8(c, utf8));
  }
  if (host_name == "." || host_name == "..") return std::nullopt;
  return host_name;
}

bool dos_file_exists(const DosDestination& destination, const char* name, int copy) {
  const std::optional<std::string> path = output_host_path(destination, name, copy);
  struct stat status {};
  return path && ::lstat(path->c_str(), &status) == 0;
}

DosStream* dos_open_stream(const DosDestination& destination, const char* name, const char* mode, int copy) {
  const std::optional<std::string> path = output_host_path(destination, name, copy);
  if (!path) {
    errno = destination.host_directory ? EINVAL : ENOENT;
    return nullptr;
  }
  if (read_only(*path)) {
    errno = EACCES;
    return nullptr;
  }
  const std::string m = mode;
  // A link in the destination could point anywhere; a pipe or a device of the name must not
  // hold the opening (nor become the terminal): they are refused below, as is a directory.
  // Emptied only once it is known to be a file the data set may have.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  if (m == "wb" || m == "wt")
    flags |= O_WRONLY | O_CREAT;
  else if (m == "a+b")
    flags |= O_RDWR | O_CREAT | O_APPEND;
  else if (m == "r+t")
    flags |= O_RDWR;
  else
    return nullptr;
  const int fd = ::open(path->c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat status {};
  const std::vector<FileIdentity>& kept = destination.kept_files;
  // An entry that is no regular file, or one the image is read from (busy), is no file it may have.
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const bool image = regular && std::find(kept.begin(), kept.end(), FileIdentity{status.st_dev, status.st_ino}) != kept.end();
  if (!regular || image || ((m == "wb" || m == "wt") && ::ftruncate(fd, 0) != 0)) {
    const int reason = image ? EBUSY : regular ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = reason;
    return nullptr;
  }
  if (m == "r+t") remove_final_ctrl_z(fd);
  auto* stream = new (std::nothrow) DosStream;
  if (stream != nullptr) stream->buffer.reset(new (std::nothrow) std::uint8_t[stream_buffer_size]);
  if (stream == nullptr || stream->buffer == nullptr) {
    delete stream;
    ::close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  stream->fd = fd;
  stream->text = m.back() == 't';
  return stream;
}

bool dos_seek_from_end(DosStream* stream, long offset) {
  flush(stream);
  const off_t size = ::lseek(stream->fd, 0, SEEK_END);
  const off_t position = ::lseek(stream->fd, 0, SEEK_CUR);
  if (size < 0 || size + offset < 0) {
    ::lseek(stream->fd, position, SEEK_SET);
    return false;
  }
  ::lseek(stream->fd, size + offset, SEEK_SET);
  stream->end_of_file = false;
  return true;
}

int dos_read_char(DosStream* stream) {
  flush(stream);
  std::uint8_t c = 0;
  const ssize_t got = ::read(stream->fd, &c, 1);
  if (got != 1 || (stream->text && c == ctrl_z)) {
    stream->end_of_file = true;
    return -1;
  }
  return c;
}

void dos_clear_state(DosStream* stream) {
  stream->end_of_file = false;
  stream->failed = false;
}

std::uint8_t* dos_text_room(DosStream* stream, std::size_t count) {
  if (stream->capacity - stream->length >= count) return stream->buffer.get() + stream->length;
  if (!flush(stream)) stream->failed = true;
  if (count > stream->capacity) {
    std::unique_ptr<std::uint8_t[]> larger(new (std::nothrow) std::uint8_t[count]);
    if (larger == nullptr) return nullptr;
    stream->buffer = std::move(larger);
    stream->capacity = count;
  }
  return stream->buffer.get();
}

// The text lies at the end of the buffer, with room for a second byte of each line end after
// it. A line ends in its one line end, nearly always.
bool dos_put_text(DosStream* stream, std::size_t length) {
  std::uint8_t* text = stream->buffer.get() + stream->length;
  if (stream->text && length > 0) {
    if (text[length - 1] == 0x0A && !holds_byte(text, length - 1, 0x0A)) {
      text[length - 1] = 0x0D;
      text[length] = 0x0A;
      ++length;
    } else {
      length = widen_line_ends(text, length);
    }
  }
  stream->length += length;
  return !stream->failed;
}

bool dos_write_bytes(DosStream* stream, const std::uint8_t* bytes, std::size_t count) {
  return put(stream, bytes, count);
}

bool dos_close(DosStream* stream) {
  const bool written = flush(stream);
  const bool closed = ::close(stream->fd) == 0;
  delete stream;
  return written && closed;
}

int dos_open_handle(const DosDestination& destination, const char* name, int copy) {
  const std::optional<std::string> path = output_host_path(destination, name, copy);
  if (!path) return -1;
  return ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

// The date word: years since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4; the time
// word: hours in 11 to 15, minutes in 5 to 10, seconds / 2 in 0 to 4. Local time, as DOS keeps it.
// A date that names no day of the calendar leaves the file's time as it was.
void dos_set_file_date_time(int handle, std::uint16_t date_word, std::uint16_t time_word) {
  const int year = 1980 + (date_word >> 9);
  const int month = date_word >> 5 & 0x0F;
  const int day = date_word & 0x1F;
  if (!is_day_of_calendar(year, month, day)) return;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = time_word >> 11;
  local.tm_min = time_word >> 5 & 0x3F;
  local.tm_sec = (time_word & 0x1F) * 2;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ::futimens(handle, times);
}

void dos_close_handle(int handle) { ::close(handle); }
