#pragma once
// The volume label and the label area: the label cylinders read once into memory, in JIS8.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/result.h"
#include "diskette/drive.h"
#include "diskette/sector_address.h"

// How a volume label is read: as the DOS program reads it, every diskette a Diskette 2D of the
// data sector size of position 76 (position 72 unread, a blank in 76 refused); or by its type,
// positions 72 and 76 together, as the tracks of the diskette bear it out.
enum class VolumeRules : std::uint8_t { diskette_2d, every_type };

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
  // The type as the tracks are read, and as positions 72 and 76 name it; they differ where the
  // data cylinders hold another type's tracks (diskette_type.h).
  DisketteType type = DisketteType::diskette_2d;
  DisketteType labelled_type = DisketteType::diskette_2d;
  std::vector<LabelDamage> damaged;  // in diskette order, the volume label first
};

// Why there is no label area: a sector that did not read (its address and disk status), or a
// volume label the system cannot use, or no memory for the area, or a stop.
struct LabelAreaFault {
  enum class Kind {
    disk_error,
    sector_size,          // position 76 names no data sector size
    no_such_type,         // positions 72 and 76 name no type of diskette (every type read)
    extension_count,      // position 65 is below "0"
    too_many_extensions,  // more than 3 label extension cylinders
    extension_not_256,    // label extension cylinders with a data sector size other than 256
    out_of_memory,
    stopped,
  };
  Kind kind = Kind::disk_error;
  SectorAddress address{};
  std::uint16_t status = 0;
  std::uint8_t position_72 = ' ', position_76 = ' ';  // no_such_type: what they hold, in JIS8
};

// Reads and checks the volume label by the rules and loads the label cylinders. Under salvage a
// sector read with a CRC error is taken as read and one that gives nothing is passed over, each
// noted in damaged; a volume label that gives nothing still ends the loading.
Result<LabelArea, LabelAreaFault> load_label_area(const Drive& drive, VolumeRules rules,
                                                  const std::atomic<bool>* stop = nullptr, bool salvage = false);
