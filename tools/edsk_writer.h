#pragma once
// Writes a diskette record as a CPC DSK image, extended or plain; the reader in images/ turns
// either back into the same diskette, every ID, mark and fault kept as ST1 and ST2 bits.

#include <cstdint>
#include <vector>

#include "images/diskette_image.h"

struct EdskWriting {
  // The plain layout ("MV - CPC"): one track length for all; every sector of a track in a slot
  // of the smallest sector length that holds the longest data there (its largest sector, as
  // formatted), so that shorter data is padded with 00h; no data rate or recording mode; and
  // an information block for every place, an absent track's without sectors.
  bool plain = false;
};

// Places from cylinder 0 to the last one the record holds, two sides when it holds a head 1.
// Extended: each sector's data as the record holds it (none when unavailable), the track's data
// rate (250 and 300 kbit/s both as 1) and recording mode (its first sector's density; 0 when the
// density is not recorded). Faults as status bits: unavailable ST1 and ST2 bit 0, a data error
// ST1 and ST2 bit 5, deleted ST2 bit 6. Throws std::invalid_argument for what the layout cannot
// hold: more than 204 places (extended), 29 sectors on a track or 65,280 bytes in one.
std::vector<std::uint8_t> edsk_image(const Diskette& diskette, const EdskWriting& writing = {});
