#pragma once
// Host files that an extension writes whole (the image of --export), and the host's clock.
//
// A file is written under a temporary name beside it and renamed over its name once complete,
// so that the name never holds part of it; after any failure the temporary file is removed and
// whatever the name held before is left as it was.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/calendar.h"
#include "base/result.h"

// The host calls behind write_whole_file; a test passes some that fail.
struct FileWritingCalls {
  int (*make_temporary)(char* name_template);  // creates and opens a file of a unique name
  int (*set_mode)(int fd, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);
};
extern const FileWritingCalls host_file_writing_calls;

// 0 when the file is in place; otherwise the errno of the host call that failed, EACCES for an
// existing file whose owner write bit is clear (read-only, as the DOS files are, also for root), or
// not_a_regular_file (platform/host_write.h) for a path that names a device, a pipe, a directory
// or a link. A file replaced keeps its mode; temporary files of the name that an earlier write cut
// short left behind are removed.
int write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                     const FileWritingCalls& calls = host_file_writing_calls);

// The same for a file too big to hold at once: its bytes as the producer gives them, one piece
// after another until an empty one (a producer that cannot give the next piece returns false
// with an errno: the file is not written, and that is the error); with a time, the file is dated
// so (a local time) before it takes its name.
struct FilePiece {
  std::span<const std::uint8_t> bytes;
  int error = 0;
};
using FilePieces = std::function<FilePiece()>;
// Bytes held whole as pieces: all of them, then the empty piece.
FilePieces one_piece(std::span<const std::uint8_t> bytes);
int write_whole_file(const std::string& path, const FilePieces& pieces, const FileWritingCalls& calls,
                     const std::optional<CalendarTime>& modified);

// The same in two steps, for a program that goes on with other work while files are synced: the
// file written under its temporary name, and then put in its place (synced first) or taken away.
// After a failure of either step nothing is left beside it.
struct PendingFile {
  std::string path;
  std::string temporary;
  int fd = -1;
  const FileWritingCalls* calls = nullptr;
};
Result<PendingFile, int> begin_whole_file(const std::string& path, const FilePieces& pieces,
                                          const FileWritingCalls& calls, const std::optional<CalendarTime>& modified);
int complete_whole_file(PendingFile& file);
void abandon_whole_file(PendingFile& file);

// Whether two paths name one file, by device and inode: also through another path or a link.
// False when either names nothing.
bool same_host_file(const std::string& first, const std::string& second);

// The local date and time now.
CalendarTime local_time_now();

