#pragma once
// Writes a diskette record as a Teledisk (TD0) image, with or without advanced compression. The
// TD0 reader in images/ reads it back as the same diskette: IDs, densities, deleted marks, CRC
// errors and unavailable sectors.

#include <cstdint>
#include <span>
#include <vector>

#include "images/diskette_image.h"

struct Td0Writing {
  bool advanced_compression = false;  // "td": everything after the header LZSS coded
  bool comment = true;                // a dated comment block
  bool repeat_methods = true;         // sector data as a repeated pair or as runs, where that is shorter
  bool flag_copies = true;            // 01h on a sector whose ID came before on its track
};

// One data rate for the image, the first track's (500 kbit/s when not recorded); FM or MFM per
// track, from its first sector.
std::vector<std::uint8_t> td0_image(const Diskette& diskette, const Td0Writing& writing = {});

// The LZSS stream of advanced compression that unpacks to these bytes.
std::vector<std::uint8_t> advanced_compression_of(std::span<const std::uint8_t> bytes);

// A TD0 image without advanced compression as one with it: the signature "td", the header CRC
// made again, everything after the 12-byte header packed. Shorter bytes come back as they are.
std::vector<std::uint8_t> with_advanced_compression(std::span<const std::uint8_t> normal);

// The image with one byte of its header changed and the header's CRC made again.
std::vector<std::uint8_t> with_td0_header_byte(std::vector<std::uint8_t> image, std::size_t offset, std::uint8_t value);
