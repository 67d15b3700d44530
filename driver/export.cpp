#include "driver/export.h"

#include <cstring>
#include <vector>

#include "driver/version.h"
#include "images/imd_writer.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/host_file.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

[[noreturn]] void refuse(const std::string& message) {
  write_console(("tarvexin: --export: " + message + "\n").c_str());
  end_process(1);
}

// The first comment line names the program and what it read, the path as it was given.
std::string source_line(const std::string& image, const Diskette& diskette) {
  std::string format = diskette.format;
  if (*diskette.layout != '\0') format += std::string(", ") + diskette.layout;
  return std::string("exported by tarvexin ") + tarvexin_version + " from " + image + " (" + format + ")";
}

}  // namespace

void export_diskette(int drive_index, const std::string& path) {
  const std::string image = drive_mapping(drive_index).host_path;
  // Renaming over the image would replace the very file being read.
  if (same_host_file(image, path)) refuse(host_text(path) + " is the source image");
  set_image_read_options({.every_revolution = true});
  const Diskette* diskette = load_diskette(drive_index);
  if (diskette == nullptr) end_process(1);
  poll_keyboard_interrupt();

  ImdWriting writing;
  writing.compress = true;  // as ImageDisk writes a sector of one byte value
  writing.written = local_time_now();
  writing.comment = {source_line(image, *diskette)};
  for (std::string& note : imd_export_notes(*diskette)) writing.comment.push_back(std::move(note));
  const std::vector<std::uint8_t> bytes = imd_image(*diskette, writing);
  if (!diskette_image_intact(drive_index)) end_process(1);
  if (const int error = write_whole_file(path, bytes); error != 0)
    refuse("cannot write " + host_text(path) + " (" + std::strerror(error) + ")");
  end_process(0);
}
