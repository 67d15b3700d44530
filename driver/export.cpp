#include "driver/export.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "driver/linux_reports.h"
#include "platform/host_file.h"
#include "platform/host_write.h"

namespace {

// error: 0 for the source image itself, or the host's reason.
void refuse(Console& console, const std::string& path, int error) {
  if (error == 0)
    console.message(english("--export: %s is the source image\n"), {HostText{path}});
  else if (error == not_a_regular_file)
    console.message(english("--export: cannot write %s (%s)\n"), {HostText{path}, english("not a regular file")});
  else
    console.message(english("--export: cannot write %s (%s)\n"), {HostText{path}, Utf8Text{std::strerror(error)}});
}

// The first comment line names the program and what it read, each path as it was given.
std::string source_line(const tarvexin::Image& image) {
  std::string line = std::string("exported by tarvexin ") + tarvexin::version() + " from ";
  const std::vector<tarvexin::Image::Source> sources = image.sources();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const tarvexin::Image::Source& source = sources[i];
    line += (i > 0 ? ", " : "") + source.path + " (" + source.format + (source.layout.empty() ? "" : ", " + source.layout) + ")";
  }
  return line;
}

}  // namespace

bool export_refused(Console& console, const std::vector<std::string>& image_paths, const std::string& path) {
  if (path == "-") {
    if (!::isatty(STDOUT_FILENO)) return false;
    console.message(english("--export -: the standard output is a terminal; send the image to a file or a pipe\n"));
    return true;
  }
  // Renaming over an image would replace the very file being read.
  if (std::none_of(image_paths.begin(), image_paths.end(),
                   [&](const std::string& image_path) { return same_host_file(image_path, path); }))
    return false;
  refuse(console, path, 0);
  return true;
}

bool export_diskette(Console& console, const tarvexin::Image& image, const std::string& path) {
  // A file of a set other than the one named is known once the image is read.
  if (image.read_from(path)) {
    refuse(console, path, 0);
    return false;
  }
  const CalendarTime now = local_time_now();
  tarvexin::ExportOptions options{now.year, now.month, now.day, now.hour, now.minute, now.second, {source_line(image)}};
  const std::vector<std::uint8_t> bytes = tarvexin::export_imd(image, options);
  if (path == "-") {
    if (console.write_standard_output(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
      return true;
    report_standard_output_failure(console, errno);
    return false;
  }
  if (const int error = write_whole_file(path, bytes); error != 0) {
    refuse(console, path, error);
    return false;
  }
  return true;
}
