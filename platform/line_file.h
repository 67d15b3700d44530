#pragma once
// A file of lines that only grows (a batch's manifest): each line goes in with one write and is
// synced before the call returns, so that a crash leaves whole lines behind it, and a line the
// host took only in part is taken back out. One process at a time holds the file.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

// The host calls behind the line file; a test passes some that fail.
struct LineFileCalls {
  int (*open)(const char* path);  // for reading and appending, created when missing
  ssize_t (*read)(int fd, void* bytes, size_t count);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*sync)(int fd);
  int (*truncate)(int fd, off_t length);
  int (*close)(int fd);
};
extern const LineFileCalls host_line_file_calls;

struct LineFile {
  int fd = -1;
  std::uint64_t size = 0;  // where the next line goes
  const LineFileCalls* calls = nullptr;
};

// The file at path, created when missing and locked for this process: EWOULDBLOCK when another
// holds it. Its lines are read at once: each whole line (without its line end) goes to `line`,
// in order, and a last line without its end (a write a crash cut short) is cut off the file.
Result<LineFile, int> open_line_file(const std::string& path, const std::function<void(std::string_view)>& line,
                                     const LineFileCalls& calls = host_line_file_calls);

// Appends each line and its line end in one write of its own, then syncs the file once; 0, or the
// errno of the call that failed, the file then as it was before.
int append_lines(LineFile& file, std::span<const std::string> lines);

// Writes the file anew with the last line of each key alone, in the byte order of the keys
// (key_of gives a line's key; a line without one is left out), under a temporary name that takes
// the file's place when complete. 0, or the errno of the host call that failed; the file then as
// it was. The line file goes on holding the file it had opened.
int rewrite_sorted(LineFile& file, const std::string& path,
                   const std::function<std::optional<std::string>(std::string_view line)>& key_of);

void close_line_file(LineFile& file);
