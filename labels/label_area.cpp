/*
 * Loads the label cylinders into one block of 256-byte slots, in JIS8. The volume label is read
 * first, because its fields decide the geometry, the number of extension cylinders and so the size
 * of the block. Only then are the remaining sectors read in diskette order, each into the slot
 * label_area_offset gives. Any refusal returns a fault in place of the area; under salvage,
 * damaged sectors are noted and the loading goes on.
 */
#include "labels/label_area.h"

#include <new>

#include "base/stop_flag.h"
#include "convert/code_tables.h"
#include "diskette/disk_bios.h"
#include "labels/diskette_type.h"

namespace {

constexpr int extension_count_offset = 64;   // position 65
constexpr int sector_size_code_offset = 75;  // position 76
constexpr std::int32_t slots_per_cylinder = 52;
constexpr std::int32_t slot_size = 256;

Failure<LabelAreaFault> refusal(LabelAreaFault::Kind kind) { return failure(LabelAreaFault{kind}); }

// Whether salvage takes the sector as it read (noting it), or the loading ends at it.
bool salvaged(const SectorRead& read, const SectorAddress& address, bool salvage, LabelArea& area) {
  const SectorDamage damage = damage_of(read.status);
  // A failed read that damage_of does not count as damage ends the loading even under salvage.
  if (!salvage || damage == SectorDamage::none) return false;
  area.damaged.push_back({address, damage});
  return true;
}

}  // namespace

Result<LabelArea, LabelAreaFault> load_label_area(const Drive& drive, VolumeRules rules,
                                                  const std::atomic<bool>* stop, bool salvage) {
  LabelArea area;
  area.geometry = diskette_2d_geometry();
  const SectorAddress volume_label = sector_address(volume_label_number, area.geometry);
  SectorRoom room;
  // Under every_type the format found is written straight into the area's geometry, where
  // settle_diskette_type later picks it up.
  const SectorRead read = rules == VolumeRules::every_type
                              ? read_volume_label(drive, area.geometry.cylinder_0[0], room)
                              : read_sector(drive, volume_label, area.geometry, room);
  // The status is tested first so that only a CRC error reaches salvaged. A volume label that gave
  // nothing is therefore not noted as damage and ends the loading below.
  const bool volume_label_kept = read.status == SectorStatus::crc_error && salvaged(read, volume_label, salvage, area);
  if (const std::uint16_t status = disk_status(read); !reads_well(status) && !volume_label_kept)
    return failure(LabelAreaFault{LabelAreaFault::Kind::disk_error, volume_label, status});
  // Larger than a 128-byte volume label; the bytes beyond what was read stay zero until the
  // translation.
  std::uint8_t label[256] = {};
  std::copy(read.bytes.begin(), read.bytes.end(), label);
  translate_to_jis8(label, sizeof label);

  if (rules == VolumeRules::every_type) {
    if (Result<void, LabelAreaFault> typed = settle_diskette_type(drive, label, area); !typed) return failure(typed.error());
  } else {
    switch (label[sector_size_code_offset]) {
      case '1': area.data_sector_size = 256; break;
      case '2': area.data_sector_size = 512; break;
      case '3': area.data_sector_size = 1024; break;
      default: return refusal(LabelAreaFault::Kind::sector_size);
    }
    area.geometry = diskette_2d_geometry(area.data_sector_size);
  }
  const std::uint8_t count = label[extension_count_offset];
  // A blank means no extension cylinders, "2" gives 2, and "A" gives 65 - 48 = 17, which is
  // refused below.
  area.label_extension_count = count == ' ' ? 0 : static_cast<std::int16_t>(count - '0');
  if (area.label_extension_count > 3) return refusal(LabelAreaFault::Kind::too_many_extensions);
  // Below "0" the count would be negative, and neither the area nor the walks would have an end.
  if (area.label_extension_count < 0) return refusal(LabelAreaFault::Kind::extension_count);
  if (area.data_sector_size != 256 && area.label_extension_count != 0)
    return refusal(LabelAreaFault::Kind::extension_not_256);

  // Zeroed: the slots of records 1 to 7 and the back halves of 128-byte sectors are never read
  // from the diskette, and the whole area is translated.
  try {
    // One cylinder takes 52 * 256 = 13312 bytes. The checks above hold the count to 0 to 3, so the
    // area is at most 4 * 13312 = 53248 bytes.
    area.slots.assign(static_cast<std::size_t>((area.label_extension_count + 1) * slots_per_cylinder * slot_size), 0);
  } catch (const std::bad_alloc&) {
    return refusal(LabelAreaFault::Kind::out_of_memory);
  }

  // Worked out again because the geometry may have changed since the volume label was read.
  SectorAddress address = sector_address(volume_label_number, area.geometry);
  for (;;) {
    advance_address(address, area.geometry);
    // With one extension cylinder, cylinders 0 and 1 are loaded and the loop ends on reaching
    // cylinder 2.
    if (address.cylinder == area.label_extension_count + 1) break;
    if (stop_asked(stop)) return refusal(LabelAreaFault::Kind::stopped);
    const SectorRead slot = read_sector(drive, address, area.geometry, room);
    if (const std::uint16_t status = disk_status(slot); !reads_well(status) && !salvaged(slot, address, salvage, area))
      return failure(LabelAreaFault{LabelAreaFault::Kind::disk_error, address, status});
    std::copy(slot.bytes.begin(), slot.bytes.end(), area.slots.begin() + label_area_offset(address));
  }
  // Until here the slots hold the bytes as recorded. The search for "HDR" in the label walk relies
  // on this translation.
  translate_to_jis8(area.slots.data(), static_cast<std::int32_t>(area.slots.size()));
  return area;
}
