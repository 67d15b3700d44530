#pragma once
// The label cylinders of a diskette as one run of bytes: the sectors the label area is loaded
// from, in the order it reads them (the volume label, then cylinder 0 head 0 from record 8, head
// 1 where the type has one, and the three extension cylinders), EBCDIC as on the diskette. The
// type is the one the volume label names (positions 72 and 76), a Diskette 2D of 256-byte data
// sectors where it names none. Fuzz inputs are such runs after what they do to the sectors
// (label_area_input_of).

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

// What an input does to the label sectors before they are read, each to the sector of its index
// in label_sectors' order (counted round): marks a sector (a CRC error, no data, a deleted mark,
// both marks) or takes it, or its whole track, off the diskette.
enum class LabelSectorHarm : std::uint8_t { crc_error, no_data, deleted, deleted_crc_error, missing, missing_track };
inline constexpr int label_sector_harms = 6;
struct HarmedSector {
  LabelSectorHarm harm;
  std::uint8_t index;
};

// A label area input: a byte whose bits 0 and 1 count the harms that follow and whose bit 2 asks
// the loading to stop, two bytes a harm (its kind, counted round, and the index), then the run.
struct LabelAreaInput {
  std::vector<HarmedSector> harmed;
  bool stop = false;
  std::span<const std::uint8_t> run;
};
LabelAreaInput label_area_input_of(std::span<const std::uint8_t> input);
std::vector<std::uint8_t> label_area_input(const std::vector<HarmedSector>& harmed, bool stop,
                                           std::span<const std::uint8_t> run);

// The diskette with the harms done to the label sectors of the geometry: the marks first, then
// the sectors and the tracks taken off, so that a sector marked and taken is gone.
Diskette harmed_diskette(Diskette diskette, const DisketteGeometry& geometry, const std::vector<HarmedSector>& harmed);
