#pragma once
// The label cylinders of a diskette as one run of bytes: the sectors the label area is loaded
// from, in the order it reads them (the volume label, then cylinder 0 head 0 from record 8, head
// 1 where the type has one, and the three extension cylinders), EBCDIC as on the diskette. The
// type is the one the volume label names (positions 72 and 76), a Diskette 2D of 256-byte data
// sectors where it names none. Fuzz inputs and their seeds are such runs.

#include <cstdint>
#include <span>
#include <vector>

#include "base/diskette_types.h"
#include "images/diskette_image.h"

// The type the volume label at the start of the run names, and the geometry it is laid out in.
struct LabelCylinderLayout {
  DisketteType type;
  int data_sector_size;
  DisketteGeometry geometry;
};
LabelCylinderLayout layout_of_label_cylinders(std::span<const std::uint8_t> volume_label);

// The sectors of a formatted diskette of the layout's type and three extension cylinders, as far
// as the bytes go; the rest stays as formatted.
Diskette diskette_of_label_cylinders(std::span<const std::uint8_t> bytes);

// The run of a diskette that has all four label cylinders, less the blanks at its end.
std::vector<std::uint8_t> label_cylinders_of(Diskette diskette);

// The sectors in that order, as cylinder, head and record.
struct LabelSector {
  int cylinder, head, record;
};
std::vector<LabelSector> label_sectors(const DisketteGeometry& geometry);
