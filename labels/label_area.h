#pragma once
// The volume label and the label area: the label cylinders read once into memory, in JIS8.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "diskette/drive.h"
#include "diskette/sector_address.h"

// A sector of the label cylinders that salvage took as it read (a CRC error) or passed over
// (it gave nothing; its slot holds no label).
struct LabelDamage {
  SectorAddress address{};
  SectorDamage kind = SectorDamage::unreadable;
};

// Every sector of the label cylinders in a 256-byte slot (label_area_offset), translated to JIS8,
// with what the volume label says of the diskette.
struct LabelArea {
  std::vector<std::uint8_t> slots;
  std::int16_t data_sector_size = 0;
  std::int16_t label_extension_count = 0;
  DisketteGeometry geometry;  // of the whole diskette, as the volume label gives it
  std::vector<LabelDamage> damaged;  // in diskette order, the volume label first
};

// Why there is no label area: a sector that did not read (its address and disk status), or a
// volume label the system cannot use, or no memory for the area, or a stop.
struct LabelAreaFault {
  enum class Kind {
    disk_error,
    sector_size,          // position 76 names no data sector size
    extension_count,      // position 65 is below "0"
    too_many_extensions,  // more than 3 label extension cylinders
    extension_not_256,    // label extension cylinders with a data sector size other than 256
    out_of_memory,
    stopped,
  };
  Kind kind = Kind::disk_error;
  SectorAddress address{};
  std::uint16_t status = 0;
};

// Reads and checks the volume label and loads the label cylinders. Under salvage a sector read
// with a CRC error is taken as read and one that gives nothing is passed over, each noted in
// damaged; a volume label that gives nothing still ends the loading.
Result<LabelArea, LabelAreaFault> load_label_area(const Drive& drive, const std::atomic<bool>* stop = nullptr,
                                                  bool salvage = false);
