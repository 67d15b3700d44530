#pragma once
// Sector addresses on the IBM exchange diskette: the packed CCHRR number that labels carry and
// the cylinder, head, record and size code it stands for, in the geometry of the diskette.

#include <cstdint>

#include "base/diskette_types.h"

struct SectorAddress {
  std::int32_t number = 0;  // cylinder x 1000 + head x 100 + record
  std::int16_t cylinder = 0;
  std::int16_t head = 0;
  std::int16_t record = 0;     // from 1
  std::int16_t size_code = 0;  // 0 = 128, 1 = 256, 2 = 512, 3 = 1024 bytes
};

// The volume label: cylinder 0, head 0, record 7.
inline constexpr std::int32_t volume_label_number = 7;

// Diskette 2D: cylinder 0 FM 128 on head 0 and MFM 256 on head 1, the data cylinders MFM of the
// data sector size of the volume label (256 until it is known).
constexpr DisketteGeometry diskette_2d_geometry(std::int16_t data_sector_size = 256) {
  const std::uint8_t size_code = data_sector_size == 512 ? 2 : data_sector_size == 1024 ? 3 : 1;
  return *type_geometry(DisketteType::diskette_2d, size_code);
}

// Bytes per sector on every cylinder but 0.
constexpr std::int16_t data_sector_size(const DisketteGeometry& geometry) {
  return static_cast<std::int16_t>(128 << geometry.data.size_code);
}

// Fills cylinder, head, record and size code from number.
void address_from_number(SectorAddress& address, const DisketteGeometry& geometry);

// The address of the CCHRR number.
SectorAddress sector_address(std::int32_t number, const DisketteGeometry& geometry);

// Steps to the next sector in diskette order: the next record of the track, then the next head,
// then the next cylinder; every field follows, number included. The records of a track follow
// the R of their sector IDs whatever physical record sequence positions 77 and 78 of the volume
// label give: an interleave puts the IDs around the track out of their order when it is
// formatted (a SORD M68 diskette whose label says "13" holds R 1, 14, 2, 15, ... one after the
// other), and the drive finds each sector by its ID wherever it lies.
void advance_address(SectorAddress& address, const DisketteGeometry& geometry);

// Byte offset of the address's 256-byte slot in the label area.
std::uint32_t label_area_offset(const SectorAddress& address);
