#include "tests/support/image_bytes.h"

#include <algorithm>

std::vector<std::uint8_t> changed(std::vector<std::uint8_t> image, std::size_t offset,
                                  std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  return image;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> image, std::size_t length) {
  image.resize(length);
  return image;
}

std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> image, std::size_t offset) {
  image[offset] ^= 1;
  return image;
}

Diskette tracks_of_8kb_sectors(int tracks) {
  constexpr std::uint8_t size_code = 6;
  Diskette diskette;
  diskette.data.assign(sector_length(size_code), 0x00);
  for (int t = 0; t < tracks; ++t) {
    DisketteTrack track;
    track.cylinder = t;
    for (int r = 1; r <= 254; ++r) {
      DisketteSector sector;
      sector.id = {static_cast<std::uint8_t>(t), 0, static_cast<std::uint8_t>(r), size_code};
      sector.data_length = sector_length(size_code);
      track.sectors.push_back(sector);
    }
    diskette.tracks.push_back(std::move(track));
  }
  return diskette;
}
