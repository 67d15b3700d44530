// The map of a diskette: each track's sectors as a conversion would read them, the label
// cylinders, and the extent each data set label gives.
#include <algorithm>
#include <string>
#include <utility>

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

bool stop_asked(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

const DisketteTrack* image_track(const Diskette& diskette, int cylinder, int head) {
  for (const DisketteTrack& track : diskette.tracks)
    if (track.cylinder == cylinder && track.head == head) return &track;
  return nullptr;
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

// The cylinders to draw: those the image holds (or should), the label cylinders, and those the
// extents name.
int cylinders_of(const Diskette& diskette, const SectorMap& map) {
  int cylinders = map.label_cylinders;
  for (const DisketteTrack& track : diskette.tracks)
    if (track.missing || !track.sectors.empty()) cylinders = std::max(cylinders, track.cylinder + 1);
  for (const MappedExtent& extent : map.data_sets)
    for (const SectorPlace& place : {extent.first, extent.last})
      if (place.cylinder < most_extent_cylinders) cylinders = std::max(cylinders, place.cylinder + 1);
  return cylinders;
}

Result<SectorMap, Error> labelled_map(const Image& image, const LabelArea& area, const std::atomic<bool>* stop) {
  const Drive& drive = image.internals().drive;
  const Diskette& diskette = image.internals().loaded->diskette;
  const DisketteGeometry& geometry = area.geometry;
  SectorMap map;
  map.labelled = true;
  map.label_cylinders = area.label_extension_count + 1;
  map.data_sets = extents_of(area);
  const int cylinders = cylinders_of(diskette, map);
  SectorRoom room;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    if (stop_asked(stop)) return failure(Error{Error::Kind::stopped});
    for (int head = 0; head < geometry.sides; ++head) {
      const TrackFormat& format = track_format(geometry, static_cast<std::int16_t>(cylinder), static_cast<std::int16_t>(head));
      MappedTrack track = mapped_track(image_track(diskette, cylinder, head), cylinder, head);
      track.single_density = format.single_density;
      track.sector_size = static_cast<int>(sector_length(format.size_code));
      for (int record = 1; record <= format.sectors; ++record) {
        const SectorAddress address = sector_address(cylinder * 1000 + head * 100 + record, geometry);
        track.sectors.push_back({record, state_of(read_sector(drive, address, geometry, room)), 0});
      }
      map.tracks.push_back(std::move(track));
    }
  }
  return map;
}

// Any diskette: each track's records as the image holds them, the first sector of each R.
SectorMap image_map(const Diskette& diskette) {
  SectorMap map;
  for (const DisketteTrack* track : tracks_in_place_order(diskette)) {
    MappedTrack mapped = mapped_track(track, track->cylinder, track->head);
    if (!track->sectors.empty()) {
      mapped.single_density = track->sectors.front().single_density;
      mapped.sector_size = static_cast<int>(sector_length(track->sectors.front().id.size_code));
    }
    bool seen[256] = {};
    for (const DisketteSector& sector : track->sectors)
      if (!std::exchange(seen[sector.id.record], true)) mapped.sectors.push_back({sector.id.record, state_of(sector), 0});
    std::sort(mapped.sectors.begin(), mapped.sectors.end(),
              [](const MappedSector& a, const MappedSector& b) { return a.record < b.record; });
    map.tracks.push_back(std::move(mapped));
  }
  return map;
}

}  // namespace

const char* sector_state_name(SectorState state) { return state_names[static_cast<std::size_t>(state)]; }

Result<SectorMap, Error> sector_map(const Image& image, const std::atomic<bool>* stop) {
  Result<LabelArea, LabelAreaFault> area = label_area_of(image, stop);
  if (area) return labelled_map(image, *area, stop);
  if (area.error().kind == LabelAreaFault::Kind::stopped) return failure(Error{Error::Kind::stopped});
  return image_map(image.internals().loaded->diskette);
}

}  // namespace tarvexin
