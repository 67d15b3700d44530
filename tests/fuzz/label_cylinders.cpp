/*
 * Turns a run of bytes into the label cylinders of a diskette and back, and packs or unpacks the
 * harms a fuzz input does to them. The run describes itself: the volume label at its start decides
 * the layout, which decides how the rest is cut into sectors. Filling a diskette, reading its run
 * and finding a harmed sector all go by the order label_sectors gives, so a change there moves the
 * meaning of existing inputs.
 */
#include "tests/fuzz/label_cylinders.h"

#include <algorithm>
#include <stdexcept>

#include "convert/code_tables.h"
#include "tools/exchange_diskette.h"

namespace {

constexpr int label_cylinders = 4;  // cylinder 0 and at most three extension cylinders
constexpr std::size_t type_in_label = 71, size_digit_in_label = 75;  // positions 72 and 76

// The span points into the diskette's own data, so writing through it changes the sector, and it
// must not outlive that data.
std::span<std::uint8_t> bytes_of(Diskette& diskette, const LabelSector& at) {
  const DisketteSector& sector = sector_at(diskette, at.cylinder, at.head, at.record);
  return {diskette.data.data() + sector.data_offset, sector.data_length};
}

// A position past the end of a short run reads as a blank.
char label_character(std::span<const std::uint8_t> volume_label, std::size_t at) {
  return at < volume_label.size() ? static_cast<char>(ebcdic_to_jis8[volume_label[at]]) : ' ';
}

}  // namespace

LabelCylinderLayout layout_of_label_cylinders(std::span<const std::uint8_t> volume_label) {
  const auto type = diskette_type_named(label_character(volume_label, type_in_label));
  const auto size_code = size_code_named(label_character(volume_label, size_digit_in_label));
  // Both characters may be known and still have no geometry together; that case takes the fallback
  // too. Size code 1 gives 128 << 1 = 256, as in the fallback.
  if (type && size_code)
    if (const auto geometry = type_geometry(*type, *size_code)) return {*type, 128 << *size_code, *geometry};
  return {DisketteType::diskette_2d, 256, *type_geometry(DisketteType::diskette_2d, 1)};
}

std::vector<LabelSector> label_sectors(const DisketteGeometry& geometry) {
  std::vector<LabelSector> sectors;
  // The volume label, record 7, gets index 0. These 20 records are all of cylinder 0 head 0, so
  // the loop below starts that cylinder at head 1.
  for (int record = 7; record <= 26; ++record) sectors.push_back({0, 0, record});
  for (int cylinder = 0; cylinder < label_cylinders; ++cylinder)
    for (int head = cylinder == 0 ? 1 : 0; head < geometry.sides; ++head) {
      const TrackFormat& format = track_format(geometry, static_cast<std::int16_t>(cylinder), static_cast<std::int16_t>(head));
      for (int record = 1; record <= format.sectors; ++record) sectors.push_back({cylinder, head, record});
    }
  return sectors;
}

Diskette diskette_of_label_cylinders(std::span<const std::uint8_t> bytes) {
  const LabelCylinderLayout layout = layout_of_label_cylinders(bytes);
  Diskette diskette = formatted_diskette(layout.type, layout.data_sector_size, label_cylinders);
  for (const LabelSector& at : label_sectors(layout.geometry)) {
    if (bytes.empty()) break;
    const std::span<std::uint8_t> sector = bytes_of(diskette, at);
    // The run may end inside a sector: with 128-byte sectors, 200 bytes fill the first and 72
    // bytes of the second. Bytes beyond the last sector are dropped.
    const std::size_t part = std::min(sector.size(), bytes.size());
    std::copy_n(bytes.begin(), part, sector.begin());
    bytes = bytes.subspan(part);
  }
  return diskette;
}

std::vector<std::uint8_t> label_cylinders_of(Diskette diskette) {
  const std::span<std::uint8_t> volume_label = bytes_of(diskette, {0, 0, 7});
  std::vector<std::uint8_t> bytes;
  for (const LabelSector& at : label_sectors(layout_of_label_cylinders(volume_label).geometry)) {
    const std::span<std::uint8_t> sector = bytes_of(diskette, at);
    bytes.insert(bytes.end(), sector.begin(), sector.end());
  }
  while (!bytes.empty() && bytes.back() == ebcdic_blank) bytes.pop_back();
  return bytes;
}

LabelAreaInput label_area_input_of(std::span<const std::uint8_t> input) {
  LabelAreaInput read;
  if (input.empty()) return read;
  // Only whole pairs count as harms: a 4-byte input asking for 3 has room for (4 - 1) / 2 = 1, and
  // its last byte becomes the run.
  const std::size_t count = std::min<std::size_t>(input[0] & 3, (input.size() - 1) / 2);
  read.stop = (input[0] & 4) != 0;
  for (std::size_t i = 0; i < count; ++i)
    read.harmed.push_back({static_cast<LabelSectorHarm>(input[1 + 2 * i] % label_sector_harms), input[2 + 2 * i]});
  // A view into the input, which must outlive the result.
  read.run = input.subspan(1 + 2 * count);
  return read;
}

std::vector<std::uint8_t> label_area_input(const std::vector<HarmedSector>& harmed, bool stop,
                                           std::span<const std::uint8_t> run) {
  // The count has two bits; a fourth harm would set the stop bit.
  if (harmed.size() > 3) throw std::length_error("a label area input does at most three harms");
  std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(harmed.size() | (stop ? 4 : 0))};
  for (const HarmedSector& sector : harmed) input.insert(input.end(), {static_cast<std::uint8_t>(sector.harm), sector.index});
  input.insert(input.end(), run.begin(), run.end());
  return input;
}

Diskette harmed_diskette(Diskette diskette, const DisketteGeometry& geometry, const std::vector<HarmedSector>& harmed) {
  const std::vector<LabelSector> sectors = label_sectors(geometry);
  const auto at = [&](const HarmedSector& sector) { return sectors[sector.index % sectors.size()]; };
  // Marks are set while every sector is still there for sector_at to find, as harms may share a
  // sector or track.
  for (const HarmedSector& sector : harmed) {
    const LabelSector place = at(sector);
    DisketteSector& marked = sector_at(diskette, place.cylinder, place.head, place.record);
    switch (sector.harm) {
      case LabelSectorHarm::crc_error: marked.data_crc_error = true; break;
      case LabelSectorHarm::no_data: marked.data_unavailable = true; break;
      case LabelSectorHarm::deleted: marked.deleted_data = true; break;
      case LabelSectorHarm::deleted_crc_error: marked.deleted_data = marked.data_crc_error = true; break;
      case LabelSectorHarm::missing:
      case LabelSectorHarm::missing_track: break;
    }
  }
  for (const HarmedSector& sector : harmed)
    if (sector.harm == LabelSectorHarm::missing) remove_sector(diskette, at(sector).cylinder, at(sector).head, at(sector).record);
  for (const HarmedSector& sector : harmed)
    if (sector.harm == LabelSectorHarm::missing_track) remove_track(diskette, at(sector).cylinder, at(sector).head);
  return diskette;
}
