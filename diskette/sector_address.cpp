#include "diskette/sector_address.h"

namespace {

std::int16_t data_sector_size = 0;

// Cylinder 0 is FM 128 on head 0 and MFM 256 on head 1; the data cylinders follow the volume label.
std::int16_t size_code_of(std::int16_t cylinder, std::int16_t head) {
  if (cylinder == 0) return head == 0 ? 0 : 1;
  switch (data_sector_size) {
    case 512: return 2;
    case 1024: return 3;
    default: return 1;
  }
}

std::int16_t last_record_of(std::int16_t cylinder) {
  if (cylinder == 0) return 26;
  switch (data_sector_size) {
    case 512: return 15;
    case 1024: return 8;
    default: return 26;
  }
}

}  // namespace

void set_data_sector_size(std::int16_t size) { data_sector_size = size; }

void address_from_number(SectorAddress& address) {
  address.cylinder = static_cast<std::int16_t>(address.number / 1000);
  address.head = static_cast<std::int16_t>(address.number / 100 % 10);
  address.record = static_cast<std::int16_t>(address.number % 100);
  address.size_code = size_code_of(address.cylinder, address.head);
}

void advance_address(SectorAddress& address) {
  const std::int16_t last_record = last_record_of(address.cylinder);
  ++address.record;
  if (address.record > last_record) {
    address.record = 1;
    ++address.head;
    if (address.head > 1) {
      address.head = 0;
      ++address.cylinder;
    }
  }
  address.size_code = size_code_of(address.cylinder, address.head);
  address.number = (static_cast<std::int32_t>(address.cylinder) * 10 + address.head) * 100 + address.record;
}

std::uint16_t label_area_offset(const SectorAddress& address) {
  const auto slot = static_cast<std::uint16_t>((address.cylinder * 2 + address.head) * 26 + address.record - 1);
  return static_cast<std::uint16_t>(slot * 256u);
}
