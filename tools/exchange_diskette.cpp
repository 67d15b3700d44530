/*
 * Builds diskette records in memory and alters them for use as samples. A formatted diskette
 * starts as tracks of EBCDIC blanks, gets its volume label marks, and can then be given bytes, a
 * pattern, faults or gaps. All sector data lies in the one diskette.data vector, where each sector
 * names its part by offset and length; the functions append to it or overwrite in place but never
 * take bytes out, so the offsets of other sectors stay valid.
 */
#include "tools/exchange_diskette.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/ebcdic.h"

namespace {

constexpr std::uint8_t volume_mark[] = {0xE5, 0xD6, 0xD3, 0xF1};  // "VOL1" in EBCDIC
constexpr std::size_t type_in_label = 71;
constexpr std::size_t size_digit_in_label = 75;

// The reference points into diskette.tracks, so it must not be kept while tracks are added or
// removed.
DisketteTrack& track_at(Diskette& diskette, int cylinder, int head) {
  for (DisketteTrack& track : diskette.tracks)
    if (track.cylinder == cylinder && track.head == head) return track;
  throw std::out_of_range("no such track");
}

std::uint8_t size_code_of(int data_sector_size) {
  for (std::uint8_t code = 0; code <= 3; ++code)
    if (data_sector_size == 128 << code) return code;
  throw std::invalid_argument("data sector size is 128, 256, 512 or 1024");
}

}  // namespace

// Two cases are refused: a size that is no sector length at all, in size_code_of, and one that
// this type does not come in.
DisketteGeometry geometry_of(DisketteType type, int data_sector_size) {
  const std::optional<DisketteGeometry> geometry = type_geometry(type, size_code_of(data_sector_size));
  if (!geometry) throw std::invalid_argument("no such diskette type of " + std::to_string(data_sector_size) + "-byte sectors");
  return *geometry;
}

// At least one cylinder is needed: the label goes into sector 7 of cylinder 0, head 0, and without
// that track put_sector_bytes throws.
Diskette formatted_diskette(DisketteType type, int data_sector_size, int cylinders) {
  const DisketteGeometry geometry = geometry_of(type, data_sector_size);
  Diskette diskette;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder)
    for (int head = 0; head < geometry.sides; ++head) {
      const TrackFormat& format = track_format(geometry, static_cast<std::int16_t>(cylinder), static_cast<std::int16_t>(head));
      add_formatted_track(diskette, cylinder, head, format.single_density, format.size_code, format.sectors);
    }
  put_sector_bytes(diskette, 0, 0, 7, volume_mark);
  const std::uint8_t type_mark = jis8_to_ebcdic[static_cast<std::uint8_t>(layout_of(type).surface_indicator)];
  put_sector_bytes(diskette, 0, 0, 7, {&type_mark, 1}, type_in_label);
  const std::uint8_t size_code = geometry.data.size_code;  // a blank for 128-byte sectors
  // Size code 2, for 512-byte sectors, becomes the character 2, which is F2h in EBCDIC.
  const std::uint8_t size_digit = jis8_to_ebcdic[static_cast<std::uint8_t>(size_code == 0 ? ' ' : '0' + size_code)];
  put_sector_bytes(diskette, 0, 0, 7, {&size_digit, 1}, size_digit_in_label);
  return diskette;
}

Diskette formatted_exchange_diskette(int data_sector_size, int cylinders) {
  return formatted_diskette(DisketteType::diskette_2d, data_sector_size, cylinders);
}

int data_sectors_per_track(int data_sector_size) {
  return geometry_of(DisketteType::diskette_2d, data_sector_size).data.sectors;
}

void add_formatted_track(Diskette& diskette, int cylinder, int head, bool single_density, std::uint8_t size_code,
                         int sectors) {
  DisketteTrack track;
  track.cylinder = cylinder;
  track.head = head;
  for (int record = 1; record <= sectors; ++record) {
    DisketteSector sector;
    sector.id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                 static_cast<std::uint8_t>(record), size_code};
    sector.single_density = single_density;
    // Taken before the blanks are appended, so that it points at the sector's own first byte.
    sector.data_offset = diskette.data.size();
    sector.data_length = sector_length(size_code);
    diskette.data.insert(diskette.data.end(), sector.data_length, ebcdic_blank);
    track.sectors.push_back(sector);
  }
  diskette.tracks.push_back(std::move(track));
}

// Goes by the place of the track and the record number alone, so a sector whose ID names another
// cylinder is still found where it lies.
DisketteSector& sector_at(Diskette& diskette, int cylinder, int head, int record) {
  for (DisketteSector& sector : track_at(diskette, cylinder, head).sectors)
    if (sector.id.record == record) return sector;
  throw std::out_of_range("no such sector");
}

void put_sector_bytes(Diskette& diskette, int cylinder, int head, int record, std::span<const std::uint8_t> bytes,
                      std::size_t at) {
  const DisketteSector& sector = sector_at(diskette, cylinder, head, record);
  // The first test keeps the subtraction from wrapping below zero. At 71 in a 128-byte sector, up
  // to 57 bytes fit.
  if (at > sector.data_length || bytes.size() > sector.data_length - at)
    throw std::out_of_range("bytes beyond the sector");
  std::copy(bytes.begin(), bytes.end(), diskette.data.begin() + static_cast<std::ptrdiff_t>(sector.data_offset + at));
}

void fill_with_pattern(Diskette& diskette) {
  for (const DisketteTrack& track : diskette.tracks)
    for (const DisketteSector& sector : track.sectors) {
      // The volume label must survive the pattern.
      if (track.cylinder == 0 && track.head == 0 && sector.id.record == 7) continue;
      // Cylinder 1, head 0, record 2 starts at 37 + 14 = 51 and counts up by one a byte, wrapping
      // after 255.
      for (std::size_t i = 0; i < sector.data_length; ++i)
        diskette.data[sector.data_offset + i] =
            static_cast<std::uint8_t>(track.cylinder * 37 + track.head * 19 + sector.id.record * 7 + i);
    }
}

void remove_sector(Diskette& diskette, int cylinder, int head, int record) {
  auto& sectors = track_at(diskette, cylinder, head).sectors;
  // Only the entry goes; its data stays in diskette.data. A record number that is not there
  // changes nothing.
  std::erase_if(sectors, [&](const DisketteSector& sector) { return sector.id.record == record; });
}

// Needs cylinders 0 to 2 with two sides and at least four sectors on cylinder 1, head 0; a missing
// place throws and leaves the faults already put.
void put_image_faults(Diskette& diskette) {
  sector_at(diskette, 1, 0, 1).deleted_data = true;
  sector_at(diskette, 1, 0, 2).data_crc_error = true;
  sector_at(diskette, 1, 0, 3).data_unavailable = true;
  sector_at(diskette, 1, 0, 4).deleted_data = sector_at(diskette, 1, 0, 4).data_crc_error = true;
  DisketteSector& longer = sector_at(diskette, 1, 1, 2);
  // One size up, or down from 3 to 2, so the sector always differs from its neighbours. Its new
  // data goes to the end of the vector, as a longer sector would run into the next one's bytes.
  longer.id.size_code = static_cast<std::uint8_t>(longer.id.size_code == 3 ? 2 : longer.id.size_code + 1);
  longer.data_offset = diskette.data.size();
  longer.data_length = sector_length(longer.id.size_code);
  diskette.data.insert(diskette.data.end(), longer.data_length, 0x5A);
  sector_at(diskette, 1, 1, 3).id.cylinder = 9;
  // The track stays in the record without sectors, unlike one taken out by remove_track.
  track_at(diskette, 2, 1).sectors.clear();
}

void remove_track(Diskette& diskette, int cylinder, int head) {
  std::erase_if(diskette.tracks, [&](const DisketteTrack& track) {
    return track.cylinder == cylinder && track.head == head;
  });
}
