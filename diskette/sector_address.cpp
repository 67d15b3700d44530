/*
 * Turns the packed number of a sector address into its fields and steps an address through the
 * diskette, asking the geometry for a track's sector count and size code.
 */
#include "diskette/sector_address.h"

void address_from_number(SectorAddress& address, const DisketteGeometry& geometry) {
  address.cylinder = static_cast<std::int16_t>(address.number / 1000);
  address.head = static_cast<std::int16_t>(address.number / 100 % 10);
  address.record = static_cast<std::int16_t>(address.number % 100);
  address.size_code = track_format(geometry, address.cylinder, address.head).size_code;
}

SectorAddress sector_address(std::int32_t number, const DisketteGeometry& geometry) {
  SectorAddress address;
  address.number = number;
  address_from_number(address, geometry);
  return address;
}

void advance_address(SectorAddress& address, const DisketteGeometry& geometry) {
  ++address.record;
  if (address.record > track_format(geometry, address.cylinder, address.head).sectors) {
    address.record = 1;
    ++address.head;
    if (address.head >= geometry.sides) {
      address.head = 0;
      ++address.cylinder;
    }
  }
  // Looked up after the carry, since the next track may have another size: with 26 sectors and two
  // sides, 26 goes on to 101.
  address.size_code = track_format(geometry, address.cylinder, address.head).size_code;
  address.number = (static_cast<std::int32_t>(address.cylinder) * 10 + address.head) * 100 + address.record;
}

// 26 slots a head and two heads a cylinder, whatever the geometry: number 7 gives slot 6, offset
// 1536.
std::uint32_t label_area_offset(const SectorAddress& address) {
  const auto slot = static_cast<std::uint32_t>((address.cylinder * 2 + address.head) * 26 + address.record - 1);
  return slot * 256u;
}
