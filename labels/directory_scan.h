#pragma once
// The walk over the data set labels of the label area, in diskette order.

#include <cstdint>

#include "diskette/sector_address.h"

// Where a walk over the label slots stands: at each data set label ("HDR") it stops with the
// label, its name and its place. The scan hands each label to the conversion; the listing
// lists it.
struct LabelWalk {
  std::int16_t label_extension_count = 0;
  SectorAddress address;       // the label's sector
  int half = 0;                // 0: the label at offset 0 of the sector, 1: at offset 128
  bool second_half_next = false;
  bool ended = false;
  std::uint8_t slot[256] = {};  // the working copy of the sector's slot
  char name[9] = {};            // the label's 8-character name and a NUL
  const std::uint8_t* label = nullptr;  // the 128-byte label, in slot
};

// Places the walk before the first label slot after the volume label.
void begin_label_walk(LabelWalk& walk, std::int16_t label_extension_count);

// Moves to the next data set label; false once every label slot has been looked at.
bool next_data_set_label(LabelWalk& walk);

// Hands every data set label ("HDR") of the label area to the data set conversion. Returns 0.
int scan_data_sets(int drive_index, const char* pattern, const char* destination_prefix,
                   std::int16_t data_sector_size, std::int16_t label_extension_count);
