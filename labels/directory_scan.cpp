/*
 * Steps through the loaded label area one 128-byte label at a time, stops at those that begin with
 * HDR and hands each to the conversion. What carries over between calls sits in LabelWalk, so
 * begin_label_walk has to run before the first next_data_set_label. The walk keeps a pointer to
 * the area, not a copy, so the area must outlive it.
 */
#include "labels/directory_scan.h"

#include <cstring>

#include "base/stop_flag.h"

namespace {

// Changes the walk only on a match. The label pointer then leads into walk.slot, so it is good
// only until the next sector is copied there.
bool take_if_data_set_label(LabelWalk& walk, int half) {
  constexpr int name_offset = 5;  // positions 6 to 13
  const std::uint8_t* label = walk.slot + half * label_length;
  if (std::memcmp(label, "HDR", 3) != 0) return false;
  walk.half = half;
  walk.label = label;
  std::memcpy(walk.name, label + name_offset, data_set_name_width);
  walk.name[data_set_name_width] = '\0';
  return true;
}

}  // namespace

void begin_label_walk(LabelWalk& walk, const LabelArea& area) {
  walk = LabelWalk{};
  walk.area = &area;
  walk.address = sector_address(volume_label_number, area.geometry);
}

// The same sectors as the loading walk: from the one after the volume label to the end of the
// last label cylinder; one label in a sector of 128 bytes (cylinder 0 head 0), two in one of 256.
bool next_data_set_label(LabelWalk& walk) {
  while (!walk.ended) {
    if (walk.second_half_next) {
      walk.second_half_next = false;
      if (take_if_data_set_label(walk, 1)) return true;
      continue;
    }
    // Advancing comes before reading because the walk starts on the volume label itself. With no
    // extension cylinders it ends on reaching cylinder 1.
    advance_address(walk.address, walk.area->geometry);
    if (walk.address.cylinder == walk.area->label_extension_count + 1) {
      walk.ended = true;
      break;
    }
    std::memcpy(walk.slot, walk.area->slots.data() + label_area_offset(walk.address), sizeof walk.slot);
    // Set before the front half is tried, so that returning with that label leaves the back half
    // for the next call.
    walk.second_half_next = walk.address.size_code != 0;
    if (take_if_data_set_label(walk, 0)) return true;
  }
  return false;
}

Result<void, TransferFault> scan_data_sets(const TransferSource& source, const LabelArea& area,
                                           const ConversionSettings& settings, const DosDestination& destination,
                                           TransferScreen& screen) {
  LabelWalk walk;
  begin_label_walk(walk, area);
  WrittenNames written;
  while (next_data_set_label(walk)) {
    if (Result<void, TransferFault> converted =
            convert_data_set(source, settings, destination, walk.name, walk.label, screen, written);
        !converted)
      return converted;
    // Asked after each conversion, so a stop that comes during the last data set still ends the
    // scan as stopped.
    if (stop_asked(source.stop))
      return failure(TransferFault{TransferFault::Kind::stopped});
  }
  return {};
}
