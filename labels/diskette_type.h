#pragma once
// The type of diskette the volume label names (positions 72 and 76), as the tracks of the drive
// bear it out. Real diskettes bend the types: some systems recorded cylinder 0 in MFM, 128-byte
// sectors included, and some left position 72 blank on a diskette of Diskette 2D tracks. What
// the tracks hold is read as it is, and the label area keeps what the volume label said.

#include <cstdint>

#include "base/result.h"
#include "diskette/drive.h"
#include "labels/label_area.h"

// The volume label, cylinder 0 head 0 record 7, in the format the track holds it: FM 128 as
// every type records it, or else MFM 128. Sets format to the one it was read in.
SectorRead read_volume_label(const Drive& drive, TrackFormat& format, SectorRoom& room);

// Sets the area's types, geometry and data sector size from the volume label (JIS8): the type
// positions 72 and 76 name; the data cylinders as the type's, or as another type's of the same
// sector size where the first data track holds none of the type's sectors; cylinder 0 head 0 in
// the format its volume label was read in (already in the area's geometry); head 1 as the type
// records it, or as the track holds it. Positions that name no type are refused.
Result<void, LabelAreaFault> settle_diskette_type(const Drive& drive, const std::uint8_t* volume_label,
                                                  LabelArea& area);
