#pragma once
// Sector addresses on the IBM exchange diskette: the packed CCHRR number that labels carry and
// the cylinder, head, record and size code it stands for, in the geometry of the diskette.

#include <cstdint>

struct SectorAddress {
  std::int32_t number = 0;  // cylinder x 1000 + head x 100 + record
  std::int16_t cylinder = 0;
  std::int16_t head = 0;
  std::int16_t record = 0;     // from 1
  std::int16_t size_code = 0;  // 0 = 128, 1 = 256, 2 = 512, 3 = 1024 bytes
};

// The volume label: cylinder 0, head 0, record 7.
inline constexpr std::int32_t volume_label_number = 7;

// How one track is recorded: its density, the size of its sectors, and records 1 to sectors.
struct TrackFormat {
  bool single_density = false;  // FM; MFM otherwise
  std::uint8_t size_code = 0;
  std::uint8_t sectors = 0;
};

// Where the tracks of a diskette differ: cylinder 0 by head, and every other cylinder alike;
// the heads a cylinder has.
struct DisketteGeometry {
  TrackFormat cylinder_0[2];
  TrackFormat data;
  std::int16_t sides = 2;
};

// Diskette 2D: cylinder 0 FM 128 on head 0 and MFM 256 on head 1, the data cylinders MFM of the
// data sector size of the volume label (256 until it is known).
constexpr DisketteGeometry diskette_2d_geometry(std::int16_t data_sector_size = 256) {
  DisketteGeometry geometry{{{true, 0, 26}, {false, 1, 26}}, {false, 1, 26}, 2};
  if (data_sector_size == 512) geometry.data = {false, 2, 15};
  if (data_sector_size == 1024) geometry.data = {false, 3, 8};
  return geometry;
}

// Bytes per sector on every cylinder but 0.
constexpr std::int16_t data_sector_size(const DisketteGeometry& geometry) {
  return static_cast<std::int16_t>(128 << geometry.data.size_code);
}

constexpr const TrackFormat& track_format(const DisketteGeometry& geometry, std::int16_t cylinder, std::int16_t head) {
  return cylinder == 0 ? geometry.cylinder_0[head == 0 ? 0 : 1] : geometry.data;
}

// Fills cylinder, head, record and size code from number.
void address_from_number(SectorAddress& address, const DisketteGeometry& geometry);

// The address of the CCHRR number.
SectorAddress sector_address(std::int32_t number, const DisketteGeometry& geometry);

// Steps to the next sector in diskette order; every field follows, number included.
void advance_address(SectorAddress& address, const DisketteGeometry& geometry);

// Byte offset of the address's 256-byte slot in the label area.
std::uint32_t label_area_offset(const SectorAddress& address);
