#include "labels/directory_scan.h"

#include <cstring>

#include "convert/data_set_transfer.h"
#include "convert/conversion_settings.h"
#include "platform/process.h"

namespace {

constexpr std::int32_t volume_label_number = 7;
constexpr int label_size = 128;
constexpr int name_offset = 5;  // positions 6 to 13
constexpr int name_width = 8;

bool take_if_data_set_label(LabelWalk& walk, int half) {
  const std::uint8_t* label = walk.slot + half * label_size;
  if (std::memcmp(label, "HDR", 3) != 0) return false;
  walk.half = half;
  walk.label = label;
  std::memcpy(walk.name, label + name_offset, name_width);
  walk.name[name_width] = '\0';
  return true;
}

}  // namespace

void begin_label_walk(LabelWalk& walk, std::int16_t label_extension_count) {
  walk = LabelWalk{};
  walk.label_extension_count = label_extension_count;
  walk.address.number = volume_label_number;
  address_from_number(walk.address);
}

// The same sectors as the loading walk: from the one after the volume label to the end of the
// last label cylinder; one label a sector on cylinder 0 head 0 (128 bytes), two elsewhere.
bool next_data_set_label(LabelWalk& walk) {
  while (!walk.ended) {
    if (walk.second_half_next) {
      walk.second_half_next = false;
      if (take_if_data_set_label(walk, 1)) return true;
      continue;
    }
    advance_address(walk.address);
    if (walk.address.cylinder == walk.label_extension_count + 1) {
      walk.ended = true;
      break;
    }
    std::memcpy(walk.slot, conversion_settings.label_area + label_area_offset(walk.address), sizeof walk.slot);
    walk.second_half_next = walk.address.cylinder != 0 || walk.address.head != 0;
    if (take_if_data_set_label(walk, 0)) return true;
  }
  return false;
}

int scan_data_sets(int drive_index, const char* pattern, const char* destination_prefix,
                   std::int16_t data_sector_size, std::int16_t label_extension_count) {
  LabelWalk walk;
  begin_label_walk(walk, label_extension_count);
  while (next_data_set_label(walk)) {
    convert_data_set(drive_index, pattern, destination_prefix, walk.name, walk.label, data_sector_size);
    poll_keyboard_interrupt();
  }
  return 0;
}
