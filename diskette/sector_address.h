#pragma once
// Sector addresses on the IBM exchange diskette: the packed CCHRR number that labels carry and
// the cylinder, head, record and size code it stands for.

#include <cstdint>

struct SectorAddress {
  std::int32_t number = 0;  // cylinder x 1000 + head x 100 + record
  std::int16_t cylinder = 0;
  std::int16_t head = 0;
  std::int16_t record = 0;     // from 1
  std::int16_t size_code = 0;  // 0 = 128, 1 = 256, 2 = 512, 3 = 1024 bytes
};

// Bytes per sector on every cylinder but 0: 256, 512 or 1024, from the volume label.
void set_data_sector_size(std::int16_t size);

// Fills cylinder, head, record and size code from number.
void address_from_number(SectorAddress& address);

// Steps to the next sector in diskette order; every field follows, number included.
void advance_address(SectorAddress& address);

// Byte offset of the address's 256-byte slot in the label area.
std::uint16_t label_area_offset(const SectorAddress& address);
