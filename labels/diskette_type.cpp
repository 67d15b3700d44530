/*
 * Settles how the diskette is laid out by comparing what the volume label names with what the
 * tracks answer to. read_volume_label comes first and finds the format of cylinder 0 head 0;
 * settle_diskette_type then takes the label, already in JIS8, and keeps that format from the area.
 * Both probe by reading sectors and looking for any status other than not_found.
 */
#include "labels/diskette_type.h"

#include <optional>

namespace {

constexpr int surface_indicator_offset = 71;  // position 72
constexpr int sector_length_offset = 75;      // position 76
constexpr std::int16_t first_data_cylinder = 1;

// What head 1 of cylinder 0 may hold in place of the type's format, in the order tried.
constexpr TrackFormat cylinder_0_formats[] = {index_track, mfm_index_track, {false, 1, 26}};

// Any record of the track reads in the format (well or not): the track is recorded so.
bool track_holds(const Drive& drive, std::int16_t cylinder, std::int16_t head, const TrackFormat& format) {
  SectorRoom room;
  for (std::int16_t record = 1; record <= format.sectors; ++record) {
    // The number packs the place in decimal: cylinder 1, head 0, record 5 gives (1 * 10 + 0) * 100
    // + 5 = 1005.
    const SectorAddress address = {(cylinder * 10 + head) * 100 + record, cylinder, head, record, format.size_code};
    // A sector with a CRC error counts too, since it was found in this format. One such record is
    // enough, so a partly damaged track is still recognised.
    if (drive.read(address, format, room).status != SectorStatus::not_found) return true;
  }
  return false;
}

}  // namespace

SectorRead read_volume_label(const Drive& drive, TrackFormat& format, SectorRoom& room) {
  const SectorAddress address = {volume_label_number, 0, 0, volume_label_number, 0};
  format = index_track;
  const SectorRead read = drive.read(address, format, room);
  if (read.status != SectorStatus::not_found) return read;
  const SectorRead in_mfm = drive.read(address, mfm_index_track, room);
  // When neither format finds the record, the first result goes back and format stays index_track.
  if (in_mfm.status == SectorStatus::not_found) return read;
  format = mfm_index_track;
  return in_mfm;
}

Result<void, LabelAreaFault> settle_diskette_type(const Drive& drive, const std::uint8_t* volume_label,
                                                  LabelArea& area) {
  const std::uint8_t surface_indicator = volume_label[surface_indicator_offset];
  const std::uint8_t sector_length = volume_label[sector_length_offset];
  const std::optional<DisketteType> type = diskette_type_named(static_cast<char>(surface_indicator));
  const std::optional<std::uint8_t> size_code = size_code_named(static_cast<char>(sector_length));
  const std::optional<DisketteGeometry> labelled = type && size_code ? type_geometry(*type, *size_code) : std::nullopt;
  if (!labelled)
    return failure(LabelAreaFault{LabelAreaFault::Kind::no_such_type, {}, 0, surface_indicator, sector_length});

  area.labelled_type = area.type = *type;
  DisketteGeometry geometry = *labelled;
  // The label's type stands if its first data track answers. Otherwise the first type in
  // diskette_types with the same size code whose format answers is taken, and if none does, the
  // labelled geometry is kept.
  if (!track_holds(drive, first_data_cylinder, 0, geometry.data)) {
    for (const DisketteTypeLayout& other : diskette_types) {
      const std::optional<DisketteGeometry> candidate = type_geometry(other.type, *size_code);
      if (!candidate || !track_holds(drive, first_data_cylinder, 0, candidate->data)) continue;
      area.type = other.type;
      geometry = *candidate;
      break;
    }
  }
  // type_geometry knows only the type's own format here, so the one the volume label was really
  // read in is put back before the area's geometry is replaced.
  geometry.cylinder_0[0] = area.geometry.cylinder_0[0];
  if (geometry.sides == 2 && !track_holds(drive, 0, 1, geometry.cylinder_0[1])) {
    for (const TrackFormat& format : cylinder_0_formats) {
      if (!track_holds(drive, 0, 1, format)) continue;
      geometry.cylinder_0[1] = format;
      break;
    }
  }
  area.geometry = geometry;
  area.data_sector_size = data_sector_size(geometry);
  return {};
}
