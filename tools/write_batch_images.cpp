// Writes a box of diskette images for timing and testing batches: full Diskette 2D diskettes in
// every sector image format, data sector size and text code, some damaged, a few that are no
// exchange diskette or no image at all, in folders whose file names repeat (images FIRST, default
// 0, to FIRST + COUNT - 1, so that several writers can share the work):
//   write_batch_images FOLDER COUNT [CYLINDERS [FIRST]]
// Image i goes to FOLDER/box-BB/disk-NNN.EXT with BB = i / 100 and NNN = i % 100, so that the
// same name stands in every box. Its kind follows from i alone: the format from i % 6, the data
// sector size from i / 6 % 3, the code from i / 18 % 4; every 10th image has a sector with a CRC
// error in its data set and every 25th a missing one; i % 100 == 99 is a diskette whose volume
// label names no type, i % 100 == 98 a file no reader knows. CYLINDERS (default 77) is the size
// of each diskette.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"
#include "images/imd_writer.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/exchange_labels.h"
#include "tools/sample_diskette.h"
#include "tools/td0_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Format {
  const char* extension;
  Bytes (*write)(const Diskette&);
};

const Format formats[] = {
    {"imd", [](const Diskette& d) { return imd_image(d); }},
    {"imd", [](const Diskette& d) { return imd_image(d, {.compress = true}); }},
    {"d88", [](const Diskette& d) { return d88_image(d); }},
    {"img", [](const Diskette& d) { return raw_image(d, RawLayout::compact); }},
    {"td0", [](const Diskette& d) { return td0_image(d); }},
    {"dsk", [](const Diskette& d) { return edsk_image(d); }},
};
constexpr int sizes[] = {256, 512, 1024};
constexpr KanjiCode codes[] = {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL};

Diskette diskette_of(int i, int cylinders) {
  const int size = sizes[i / 6 % 3];
  Diskette diskette = full_diskette(size, cylinders, codes[i / 18 % 4]);
  // On the second cylinder: inside the data set.
  if (i % 10 == 0) sector_at(diskette, 1, 0, 3).data_crc_error = true;
  if (i % 25 == 0) remove_sector(diskette, 1, 1, 5);
  // Position 76 of the volume label names no data sector size.
  if (i % 100 == 99) put_sector_bytes(diskette, 0, 0, 7, ebcdic_bytes("X"), 75);
  return diskette;
}

bool write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argument_count, char** arguments) {
  if (argument_count < 3 || argument_count > 5) {
    std::fprintf(stderr, "usage: write_batch_images FOLDER COUNT [CYLINDERS [FIRST]]\n");
    return 1;
  }
  const std::string folder = arguments[1];
  const int count = std::atoi(arguments[2]);
  const int cylinders = argument_count > 3 ? std::atoi(arguments[3]) : 77;
  const int first = argument_count > 4 ? std::atoi(arguments[4]) : 0;
  if (count < 1 || cylinders < 3 || cylinders > 99 || first < 0) {
    std::fprintf(stderr, "write_batch_images: COUNT from 1, CYLINDERS from 3 to 99, FIRST from 0\n");
    return 1;
  }
  for (int i = first; i < first + count; ++i) {
    char box[32], name[32];
    std::snprintf(box, sizeof box, "box-%02d", i / 100);
    const Format& format = formats[i % 6];
    std::snprintf(name, sizeof name, "disk-%03d.%s", i % 100, format.extension);
    std::filesystem::create_directories(folder + "/" + box);
    const std::string path = folder + "/" + box + "/" + name;
    const Bytes bytes = i % 100 == 98 ? Bytes(4096, 0xE5) : format.write(diskette_of(i, cylinders));
    if (!write_bytes(path, bytes)) {
      std::fprintf(stderr, "write_batch_images: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
