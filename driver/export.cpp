#include "driver/export.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host_file.h"
#include "platform/host_write.h"

namespace {

void refuse(Console& console, const std::string& path, const char* why) {
  // why: nothing for the source image itself.
  ConsoleDocument line;
  line.add_plain("tarvexin: --export: ");
  if (why == nullptr) {
    line.add_host(path);
    line.add_plain(" is the source image\n");
  } else {
    line.add_plain("cannot write ");
    line.add_host(path);
    line.add_plain(std::string(" (") + why + ")\n");
  }
  console.write(line);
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
  // Renaming over an image would replace the very file being read.
  if (std::none_of(image_paths.begin(), image_paths.end(),
                   [&](const std::string& image_path) { return same_host_file(image_path, path); }))
    return false;
  refuse(console, path, nullptr);
  return true;
}

bool export_diskette(Console& console, const tarvexin::Image& image, const std::string& path) {
  // A file of a set other than the one named is known once the image is read.
  if (image.read_from(path)) {
    refuse(console, path, nullptr);
    return false;
  }
  const CalendarTime now = local_time_now();
  tarvexin::ExportOptions options{now.year, now.month, now.day, now.hour, now.minute, now.second, {source_line(image)}};
  const std::vector<std::uint8_t> bytes = tarvexin::export_imd(image, options);
  if (const int error = write_whole_file(path, bytes); error != 0) {
    refuse(console, path, error == not_a_regular_file ? "not a regular file" : std::strerror(error));
    return false;
  }
  return true;
}
