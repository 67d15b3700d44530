#pragma once
// Writes a diskette record as an ImageDisk (IMD) file: the export of whatever image a drive read
// (--export), and the IMD images of tests and tools. The IMD reader reads it back as the same
// sectors: their IDs in their physical order, density, deleted marks, CRC errors and sectors
// without data, each sector's data at the length its size code gives, as a read returns it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "base/diskette_types.h"
#include "images/diskette_image.h"

struct ImdWriting {
  bool compress = false;      // a sector of one byte value as that byte (types 2, 4, 6, 8)
  bool cylinder_map = false;  // a sector cylinder map on every track, not only where a C differs
  bool head_map = false;      // the same for the head map
  // The date and time of the header line, and the comment lines after it (ASCII).
  CalendarTime written = {1990, 4, 1, 9, 0, 0};
  std::vector<std::string> comment = {"tarvexin exchange diskette"};
  // The density of a track whose image does not record it (D88, a plain DSK), as the diskette's
  // type records the track there; without it, the density most of the track's sectors say.
  std::optional<DisketteGeometry> unrecorded_densities = std::nullopt;
};

// The mode of a track: FM 0 to 2 and MFM 3 to 5, each for 500, 300 and 250 kbit/s. Any other
// rate (1 Mbit/s, a rate measured from flux) takes the nearest of those three; a rate not
// recorded (raw, D88, a plain DSK) is the 8-inch IBM rate, 500.
std::uint8_t imd_mode(bool single_density, int data_rate);

// Every track in cylinder and head order but the missing ones; each sector in the order the
// track holds it, by its ID, with cylinder and head maps where an ID differs from its track and
// a table of sector lengths where a track's sizes differ. One density per track: the type's
// where the image records none and the writing gives the type, otherwise that of most of its
// sectors (the first sector's when as many are FM as MFM). What the format cannot hold is left
// out: sectors above 8 KB, sectors after a track's 255th, tracks beyond cylinder 255.
std::vector<std::uint8_t> imd_image(const Diskette& diskette, const ImdWriting& writing = {});

// For the comment of an export, what the file cannot tell by itself: the sectors whose good
// readings differ, the missing tracks, and what the format could not hold as the diskette has it.
std::vector<std::string> imd_export_notes(const Diskette& diskette, const ImdWriting& writing = {});
