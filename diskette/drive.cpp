#include "diskette/drive.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t none = -1;
constexpr std::size_t physical_tracks = 256 * 2;

}  // namespace

Drive::Drive(const Diskette& diskette) : diskette_(&diskette), track_at_(physical_tracks, none) {
  lookups_.reserve(diskette.tracks.size());
  for (std::size_t t = 0; t < diskette.tracks.size(); ++t) {
    const DisketteTrack& track = diskette.tracks[t];
    track_at_[static_cast<std::size_t>(track.cylinder * 2 + track.head)] = static_cast<std::int32_t>(t);
    TrackLookup lookup;
    lookup.in_record_order = std::all_of(track.sectors.begin(), track.sectors.end(), [&](const DisketteSector& sector) {
      return sector.id.record == &sector - track.sectors.data() + 1;
    });
    if (!lookup.in_record_order) {
      lookup.first_with_record.assign(256, none);
      lookup.next_with_record.assign(track.sectors.size(), none);
      for (std::size_t s = track.sectors.size(); s-- > 0;) {
        std::int32_t& first = lookup.first_with_record[track.sectors[s].id.record];
        lookup.next_with_record[s] = first;
        first = static_cast<std::int32_t>(s);
      }
    }
    lookups_.push_back(std::move(lookup));
  }
}

Drive::Found Drive::find(const SectorId& id) const {
  const std::size_t position = static_cast<std::size_t>(id.cylinder) * 2 + id.head;
  if (position >= physical_tracks || track_at_[position] == none) return {};
  const std::size_t t = static_cast<std::size_t>(track_at_[position]);
  const DisketteTrack& track = diskette_->tracks[t];
  const TrackLookup& lookup = lookups_[t];
  auto matches = [&](const DisketteSector& sector) {
    return sector.id.cylinder == id.cylinder && sector.id.head == id.head && sector.id.size_code == id.size_code;
  };
  if (lookup.in_record_order) {
    const std::size_t s = static_cast<std::size_t>(id.record) - 1;  // record 0 is no sector of such a track
    if (s < track.sectors.size() && matches(track.sectors[s])) return {&track, &track.sectors[s]};
    return {};
  }
  for (std::int32_t s = lookup.first_with_record[id.record]; s != none;
       s = lookup.next_with_record[static_cast<std::size_t>(s)]) {
    const DisketteSector& sector = track.sectors[static_cast<std::size_t>(s)];
    if (matches(sector)) return {&track, &sector};
  }
  return {};
}

SectorRead Drive::read(const SectorAddress& address, const TrackFormat& format, SectorRoom& room) const {
  if (diskette_ == nullptr) return {SectorStatus::not_ready};
  const bool addressable = address.cylinder >= 0 && address.cylinder <= 0xFF && address.head >= 0 &&
                           address.head <= 0xFF && address.record >= 0 && address.record <= 0xFF;
  if (!addressable) return {SectorStatus::not_found};
  const SectorId id = {static_cast<std::uint8_t>(address.cylinder), static_cast<std::uint8_t>(address.head),
                       static_cast<std::uint8_t>(address.record), format.size_code};
  const Found found = find(id);
  const DisketteSector* sector = found.sector;
  if (sector == nullptr) return {SectorStatus::not_found};
  SectorRead read{SectorStatus::not_found, false, sector->data_conflict, {}};
  const bool density_differs = found.track->density_recorded && sector->single_density != format.single_density;
  if (address.record == 0 || address.record > format.sectors || density_differs) return read;
  if (sector->data_unavailable) {
    read.status = SectorStatus::unavailable;
    return read;
  }

  // What the image holds, and 00h for what it lacks of the sector.
  const std::size_t length = sector_length(format.size_code);
  const std::size_t held = std::min(sector->data_length, length);
  if (sector->packing == SectorPacking::none && held == length && sector->data_offset < diskette_->file.size()) {
    read.bytes = diskette_->file.subspan(sector->data_offset, length);
  } else if (sector->packing == SectorPacking::none && held == length) {
    read.bytes = std::span(diskette_->data).subspan(sector->data_offset - diskette_->file.size(), length);
  } else {
    if (!copy_sector_data(*diskette_, *sector, room.data(), held)) return {SectorStatus::not_ready};
    std::memset(room.data() + held, 0, length - held);
    read.bytes = std::span(room).first(length);
  }
  read.deleted_mark = sector->deleted_data;
  read.status = sector->data_crc_error ? SectorStatus::crc_error
                : sector->deleted_data ? SectorStatus::deleted
                                       : SectorStatus::good;
  return read;
}
