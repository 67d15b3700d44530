// The map of a diskette: each track's sectors as a conversion would read them, the label
// cylinders, and the extent each data set label gives.
#include <algorithm>
#include <string>
#include <utility>

#include "base/stop_flag.h"
#include "convert/data_set_label.h"
#include "diskette/disk_bios.h"
#include "labels/directory_scan.h"
#include "labels/label_area.h"
#include "library/internals.h"

namespace tarvexin {

namespace {

// Extents name cylinders in two digits.
constexpr int most_extent_cylinders = 100;

constexpr const char* state_names[] = {"good", "deleted", "crc_error", "unreadable", "missing", "conflict"};
static_assert(std::size(state_names) == static_cast<std::size_t>(SectorState::conflict) + 1);

SectorState state_of(const SectorRead& read) {
  if (read.conflict) return SectorState::conflict;
  switch (read.status) {
    case SectorStatus::good: return SectorState::good;
    case SectorStatus::deleted: return SectorState::deleted;
    case SectorStatus::crc_error: return SectorState::crc_error;
    case SectorStatus::unavailable: return SectorState::unreadable;
    case SectorStatus::not_found:
    case SectorStatus::not_ready: break;
  }
  return SectorState::missing;
}

// A sector of the image as a read of its ID finds it.
SectorState state_of(const DisketteSector& sector) {
  if (sector.data_conflict) return SectorState::conflict;
  if (sector.data_unavailable) return SectorState::unreadable;
  if (sector.data_crc_error) return SectorState::crc_error;
  return sector.deleted_data ? SectorState::deleted : SectorState::good;
}

// The track of the first image that holds it (one that lacks it if none does), as a drive of
// those images reads it first.
const DisketteTrack* image_track(const Image& image, int cylinder, int head) {
  const DisketteTrack* lacking = nullptr;
  for (const auto& loaded : image.internals().loaded)
    for (const DisketteTrack& track : loaded->diskette.tracks) {
      if (track.cylinder != cylinder || track.head != head) continue;
      if (!track.missing) return &track;
      if (lacking == nullptr) lacking = &track;
    }
  return lacking;
}

MappedTrack mapped_track(const DisketteTrack* track, int cylinder, int head) {
  MappedTrack mapped;
  mapped.cylinder = cylinder;
  mapped.head = head;
  if (track != nullptr) {
    mapped.data_rate = track->data_rate;
    mapped.revolutions = track->revolutions;
  }
  return mapped;
}

std::vector<MappedExtent> extents_of(const LabelArea& area) {
  std::vector<MappedExtent> extents;
  LabelWalk walk;
  begin_label_walk(walk, area);
  while (next_data_set_label(walk)) {
    DataSetLabel fields{};
    parse_data_set_label("????????", walk.name, walk.label, area.geometry, fields);
    std::string name(walk.name, data_set_name_width);
    name.erase(name.find_last_not_of(' ') + 1);
    extents.push_back({std::move(name), place_of(walk.address), walk.half, place_of(fields.extent_begin),
                       place_of(fields.extent_end)});
  }
  return extents;
}

// The cylinders to draw: those the images hold (or should), the label cylinders, and those the
// extents name.
int cylinders_of(const Image& image, const SectorMap& map) {
  int cylinders = map.label_cylinders;
  for (const auto& loaded : image.internals().loaded)
    for (const DisketteTrack& track : loaded->diskette.tracks)
      if (track.missing || !track.sectors.empty()) cylinders = std::max(cylinders, track.cylinder + 1);
  for (const MappedExtent& extent : map.data_sets)
    for (const SectorPlace& place : {extent.first, extent.last})
      if (place.cylinder < most_extent_cylinders) cylinders = std::max(cylinders, place.cylinder + 1);
  return cylinders;
}

Result<SectorMap, Error> labelled_map(const Image& image, const LabelArea& area, const std::atomic<bool>* stop) {
  const Drive& drive = image.internals().drive;
  const DisketteGeometry& geometry = area.geometry;
  SectorMap map;
  map.labelled = true;
  map.images = image.internals().loaded.size();
  map.label_cylinders = area.label_extension_count + 1;
  map.data_sets = extents_of(area);
  const int cylinders = cylinders_of(image, map);
  SectorRoom room;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    if (stop_asked(stop)) return failure(Error{Error::Kind::stopped});
    for (int head = 0; head < geometry.sides; ++head) {
      const TrackFormat& format = track_format(geometry, static_cast<std::int16_t>(cylinder), static_cast<std::int16_t>(head));
      MappedTrack track = mapped_track(image_track(image, cylinder, head), cylinder, head);
      track.single_density = format.single_density;
      track.sector_size = static_cast<int>(sector_length(format.size_code));
      for (int record = 1; record <= format.sectors; ++record) {
        const SectorAddress address = sector_address(cylinder * 1000 + head * 100 + record, geometry);
        const SectorRead read = read_sector(drive, address, geometry, room);
        track.sectors.push_back({record, state_of(read), read.source});
      }
      map.tracks.push_back(std::move(track));
    }
  }
  return map;
}

// Any diskette: each track's records as the images hold them, the first sector of each R, as
// the drive reads it by its ID (one whose ID names another track as the image marks it).
SectorMap image_map(const Image& image) {
  const Drive& drive = image.internals().drive;
  Diskette merged;
  SectorMap map;
  map.images = image.internals().loaded.size();
  SectorRoom room;
  for (const DisketteTrack* track : tracks_in_place_order(diskette_of(image, merged))) {
    MappedTrack mapped = mapped_track(image_track(image, track->cylinder, track->head), track->cylinder, track->head);
    if (!track->sectors.empty()) {
      mapped.single_density = track->sectors.front().single_density;
      mapped.sector_size = static_cast<int>(sector_length(track->sectors.front().id.size_code));
    }
    bool seen[256] = {};
    for (const DisketteSector& sector : track->sectors) {
      if (std::exchange(seen[sector.id.record], true)) continue;
      const SectorAddress address{track->cylinder * 1000 + track->head * 100 + sector.id.record,
                                  static_cast<std::int16_t>(track->cylinder), static_cast<std::int16_t>(track->head),
                                  sector.id.record, sector.id.size_code};
      const SectorRead read = drive.read(address, {sector.single_density, sector.id.size_code, 255}, room);
      if (read.status == SectorStatus::not_found)
        mapped.sectors.push_back({sector.id.record, state_of(sector), 0});
      else
        mapped.sectors.push_back({sector.id.record, state_of(read), read.source});
    }
    std::sort(mapped.sectors.begin(), mapped.sectors.end(),
              [](const MappedSector& a, const MappedSector& b) { return a.record < b.record; });
    map.tracks.push_back(std::move(mapped));
  }
  return map;
}

}  // namespace

const char* sector_state_name(SectorState state) { return state_names[static_cast<std::size_t>(state)]; }

Result<SectorMap, Error> sector_map(const Image& image, const std::atomic<bool>* stop) {
  // A label sector that does not read well is drawn as it reads, the rest of the area as ever.
  Result<LabelArea, LabelAreaFault> area = label_area_of(image, stop, true);
  if (area) return labelled_map(image, *area, stop);
  if (area.error().kind == LabelAreaFault::Kind::stopped) return failure(Error{Error::Kind::stopped});
  return image_map(image);
}

}  // namespace tarvexin
