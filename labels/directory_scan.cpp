#include "labels/directory_scan.h"

#include <cstring>

#include "convert/data_set_transfer.h"
#include "diskette/sector_address.h"
#include "convert/conversion_settings.h"
#include "platform/process.h"

namespace {

constexpr std::int32_t volume_label_number = 7;
constexpr int label_size = 128;
constexpr int name_offset = 5;  // positions 6 to 13
constexpr int name_width = 8;

void hand_on_if_data_set_label(int drive_index, const char* pattern, const char* destination_prefix,
                               std::int16_t data_sector_size, const std::uint8_t* label) {
  if (std::memcmp(label, "HDR", 3) != 0) return;
  char name[name_width + 1];
  std::memcpy(name, label + name_offset, name_width);
  name[name_width] = '\0';
  convert_data_set(drive_index, pattern, destination_prefix, name, label, data_sector_size);
  poll_keyboard_interrupt();
}

}  // namespace

// The same sectors as the loading walk: from the one after the volume label to the end of the
// last label cylinder; one label a sector on cylinder 0 head 0 (128 bytes), two elsewhere.
int scan_data_sets(int drive_index, const char* pattern, const char* destination_prefix,
                   std::int16_t data_sector_size, std::int16_t label_extension_count) {
  SectorAddress address;
  address.number = volume_label_number;
  address_from_number(address);
  std::uint8_t slot[2 * label_size];
  for (;;) {
    advance_address(address);
    if (address.cylinder == label_extension_count + 1) return 0;
    std::memcpy(slot, conversion_settings.label_area + label_area_offset(address), sizeof slot);
    hand_on_if_data_set_label(drive_index, pattern, destination_prefix, data_sector_size, slot);
    if (address.cylinder == 0 && address.head == 0) continue;
    hand_on_if_data_set_label(drive_index, pattern, destination_prefix, data_sector_size, slot + label_size);
  }
}
