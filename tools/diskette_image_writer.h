#pragma once
// Writes a diskette record as an image file's bytes: IMD (the writer the export uses, from
// images/), D88 or a raw dump. The readers in images/ turn each back into the same diskette (raw
// keeps bytes only, no marks or faults).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/diskette_image.h"
#include "images/imd_writer.h"

struct D88Writing {
  bool short_track_table = false;       // 160 entries, tracks from 2A0h
  bool tracks_in_reverse = false;       // the last track first in the file
  bool absent_tracks_at_end = false;    // unused entries point at the end of the disk, not 0
  bool big_endian_sector_counts = false;
};

// Faults as statuses: unavailable F0h, data error B0h, deleted 10h (and the deleted mark).
std::vector<std::uint8_t> d88_image(const Diskette& diskette, const D88Writing& writing = {});

enum class RawLayout {
  compact,  // every sector at its length (also the single density layout)
  padded,   // sectors of cylinder 0, head 0 in 256-byte slots
};

// The tracks and their sectors in the order the record holds them.
std::vector<std::uint8_t> raw_image(const Diskette& diskette, RawLayout layout);
