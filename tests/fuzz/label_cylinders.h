#pragma once
// The label cylinders of a diskette as one run of bytes: the sectors the label area is loaded
// from, in the order it reads them (the volume label, then cylinder 0 head 0 from record 8,
// head 1, and the three extension cylinders), EBCDIC as on the diskette. Fuzz inputs and their
// seeds are such runs.

#include <cstdint>
#include <span>
#include <vector>

#include "images/diskette_image.h"

// The sectors of a formatted diskette of 256-byte data sectors and three extension cylinders,
// as far as the bytes go; the rest stays as formatted.
Diskette diskette_of_label_cylinders(std::span<const std::uint8_t> bytes);

// The run of a diskette that has all four label cylinders, less the blanks at its end.
std::vector<std::uint8_t> label_cylinders_of(Diskette diskette);

// The sectors in that order, as cylinder, head and record.
struct LabelSector {
  int cylinder, head, record;
};
std::vector<LabelSector> label_sectors();
