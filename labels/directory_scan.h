#pragma once
// The walk over the data set labels of the label area, in diskette order.

#include <cstdint>

#include "base/exchange_labels.h"
#include "base/result.h"
#include "convert/data_set_transfer.h"
#include "diskette/sector_address.h"
#include "labels/label_area.h"

// Where a walk over the label slots stands: at each data set label ("HDR") it stops with the
// label, its name and its place. The scan hands each label to the conversion; the listing
// lists it.
struct LabelWalk {
  const LabelArea* area = nullptr;
  SectorAddress address;       // the label's sector
  int half = 0;                // 0: the label at offset 0 of the sector, 1: at offset 128
  bool second_half_next = false;
  bool ended = false;
  std::uint8_t slot[256] = {};  // the working copy of the sector's slot
  char name[data_set_name_width + 1] = {};  // the label's 8-character name and a NUL
  const std::uint8_t* label = nullptr;      // the 128-byte label, in slot
};

// Places the walk before the first label slot after the volume label.
void begin_label_walk(LabelWalk& walk, const LabelArea& area);

// Moves to the next data set label; false once every label slot has been looked at.
bool next_data_set_label(LabelWalk& walk);

// Hands every data set label ("HDR") of the label area to the data set conversion, and ends at
// the first fault of one.
Result<void, TransferFault> scan_data_sets(const TransferSource& source, const LabelArea& area,
                                           const ConversionSettings& settings, const DosDestination& destination,
                                           TransferScreen& screen);
