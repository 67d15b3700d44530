#include "driver/export.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "driver/linux_reports.h"
#include "platform/host_file.h"

namespace {

void refuse(Console& console, const std::string& path, const char* why) {
  if (why == nullptr)
    console.message(english("--export: %s is the source image\n"), {HostText{path}});
  else
    console.message(english("--export: cannot write %s (%s)\n"), {HostText{path}, Utf8Text{why}});
}

// The first comment line names the program and what it read, the path as it was given.
std::string source_line(const tarvexin::Image& image) {
  std::string format = image.format();
  if (*image.layout() != '\0') format += std::string(", ") + image.layout();
  return std::string("exported by tarvexin ") + tarvexin::version() + " from " + image.path() + " (" + format + ")";
}

}  // namespace

bool export_refused(Console& console, const std::string& image_path, const std::string& path) {
  if (path == "-") {
    if (!::isatty(STDOUT_FILENO)) return false;
    console.message(english("--export -: the standard output is a terminal; send the image to a file or a pipe\n"));
    return true;
  }
  // Renaming over the image would replace the very file being read.
  if (!same_host_file(image_path, path)) return false;
  refuse(console, path, nullptr);
  return true;
}

bool export_diskette(Console& console, const tarvexin::Image& image, const std::string& path) {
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
    refuse(console, path, std::strerror(error));
    return false;
  }
  return true;
}
