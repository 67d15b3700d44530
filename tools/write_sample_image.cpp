// Writes a blank, freshly initialised 77-cylinder IBM exchange diskette as an image file:
//   write_sample_image imd|imd-compressed|d88|raw|raw-padded 256|512|1024 file
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"

int main(int argument_count, char** arguments) {
  if (argument_count != 4) {
    std::fprintf(stderr, "usage: write_sample_image imd|imd-compressed|d88|raw|raw-padded 256|512|1024 file\n");
    return 1;
  }
  const std::string format = arguments[1];
  const int size = std::atoi(arguments[2]);
  if (size != 256 && size != 512 && size != 1024) {
    std::fprintf(stderr, "write_sample_image: the data sector size is 256, 512 or 1024\n");
    return 1;
  }
  const Diskette diskette = formatted_exchange_diskette(size, 77);
  std::vector<std::uint8_t> image;
  if (format == "imd")
    image = imd_image(diskette);
  else if (format == "imd-compressed")
    image = imd_image(diskette, {.compress = true});
  else if (format == "d88")
    image = d88_image(diskette);
  else if (format == "raw")
    image = raw_image(diskette, RawLayout::compact);
  else if (format == "raw-padded")
    image = raw_image(diskette, RawLayout::padded);
  else {
    std::fprintf(stderr, "write_sample_image: unknown format %s\n", format.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(arguments[3], "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "write_sample_image: cannot write %s\n", arguments[3]);
    return 1;
  }
  return 0;
}
