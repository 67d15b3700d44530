#include "diskette/drive.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t none = -1;
constexpr std::size_t physical_tracks = 256 * 2;

bool same_bytes(const SectorRead& a, const SectorRead& b) { return std::ranges::equal(a.bytes, b.bytes); }

// A file cut under its mapping reads as zeros from the page after the cut on, and the host's
// handler sets the diskette's flag when such a page is first read: the sector's first and last
// byte (a sector spans two pages at most) are touched before its bytes are given, so that the read
// that meets the cut is the first not ready. What a copy read (a packed sector) shows in the flag.
bool cut_under(const Diskette& diskette, const DisketteSector& sector, std::span<const std::uint8_t> bytes) {
  if (diskette.file_cut == nullptr || sector.data_offset >= diskette.file.size()) return false;
  if (!bytes.empty()) {
    const volatile std::uint8_t* at = bytes.data();
    static_cast<void>(at[0]);
    static_cast<void>(at[bytes.size() - 1]);
  }
  return diskette.file_cut->load(std::memory_order_relaxed);
}

}  // namespace

CopyChoice choose_copy(std::span<const SectorRead> copies) {
  const auto first_good = std::find_if(copies.begin(), copies.end(),
                                       [](const SectorRead& copy) { return reads_good(copy.status); });
  if (first_good != copies.end()) {
    const auto good = static_cast<std::size_t>(first_good - copies.begin());
    const bool conflict = std::any_of(copies.begin(), copies.end(), [&](const SectorRead& copy) {
      return reads_good(copy.status) && (copy.conflict || !same_bytes(copy, copies[good]));
    });
    return {good, conflict};
  }
  // A weak sector reads a little differently each time; what most images saw is likeliest what
  // was written.
  std::size_t best = copies.size(), best_count = 0;
  for (std::size_t c = 0; c < copies.size(); ++c) {
    if (copies[c].status != SectorStatus::crc_error) continue;
    const auto count = static_cast<std::size_t>(std::count_if(copies.begin(), copies.end(), [&](const SectorRead& copy) {
      return copy.status == SectorStatus::crc_error && same_bytes(copy, copies[c]);
    }));
    if (count > best_count) {
      best = c;
      best_count = count;
    }
  }
  if (best < copies.size()) return {best, false};
  // An ID seen says more of the sector than none, and either more than an image that fails.
  const auto rank = [](const SectorRead& copy) {
    return copy.status == SectorStatus::unavailable ? 0 : copy.status == SectorStatus::not_found ? 1 : 2;
  };
  const auto most_told = std::min_element(copies.begin(), copies.end(),
                                          [&](const SectorRead& a, const SectorRead& b) { return rank(a) < rank(b); });
  return {static_cast<std::size_t>(most_told - copies.begin()), false};
}

Drive::ImageLookup::ImageLookup(const Diskette& diskette) : diskette(&diskette), track_at(physical_tracks, none) {
  lookups.reserve(diskette.tracks.size());
  for (std::size_t t = 0; t < diskette.tracks.size(); ++t) {
    const DisketteTrack& track = diskette.tracks[t];
    track_at[static_cast<std::size_t>(track.cylinder * 2 + track.head)] = static_cast<std::int32_t>(t);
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
    lookups.push_back(std::move(lookup));
  }
}

Drive::Drive(const Diskette& diskette) { images_.emplace_back(diskette); }

Drive::Drive(std::span<const Diskette* const> diskettes) {
  for (const Diskette* diskette : diskettes) images_.emplace_back(*diskette);
}

Drive::Found Drive::ImageLookup::find(const SectorId& id) const {
  const std::size_t position = static_cast<std::size_t>(id.cylinder) * 2 + id.head;
  if (position >= physical_tracks || track_at[position] == none) return {};
  const std::size_t t = static_cast<std::size_t>(track_at[position]);
  const DisketteTrack& track = diskette->tracks[t];
  const TrackLookup& lookup = lookups[t];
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

// Inlined into read: the one image of most drives reads as directly as the drive did alone.
[[gnu::always_inline]] inline SectorRead Drive::read_image(const ImageLookup& lookup, std::uint8_t source, const SectorAddress& address,
                             const TrackFormat& format, SectorRoom& room) const {
  const Diskette& diskette = *lookup.diskette;
  const bool addressable = address.cylinder >= 0 && address.cylinder <= 0xFF && address.head >= 0 &&
                           address.head <= 0xFF && address.record >= 0 && address.record <= 0xFF;
  if (!addressable) return {.status = SectorStatus::not_found, .source = source};
  const SectorId id = {static_cast<std::uint8_t>(address.cylinder), static_cast<std::uint8_t>(address.head),
                       static_cast<std::uint8_t>(address.record), format.size_code};
  const Found found = lookup.find(id);
  const DisketteSector* sector = found.sector;
  if (sector == nullptr) return {.status = SectorStatus::not_found, .source = source};
  SectorRead read{SectorStatus::not_found, false, false, source, sector->revolution, {}};
  const bool density_differs = found.track->density_recorded && sector->single_density != format.single_density;
  if (address.record == 0 || address.record > format.sectors || density_differs) return read;
  if (sector->data_unavailable) {
    read.status = SectorStatus::unavailable;
    return read;
  }

  // What the image holds, and 00h for what it lacks of the sector.
  const std::size_t length = sector_length(format.size_code);
  const std::size_t held = std::min(sector->data_length, length);
  if (sector->packing == SectorPacking::none && held == length && sector->data_offset < diskette.file.size()) {
    read.bytes = diskette.file.subspan(sector->data_offset, length);
  } else if (sector->packing == SectorPacking::none && held == length) {
    read.bytes = std::span(diskette.data).subspan(sector->data_offset - diskette.file.size(), length);
  } else {
    if (!copy_sector_data(diskette, *sector, room.data(), held)) return {.status = SectorStatus::not_ready, .source = source};
    std::memset(room.data() + held, 0, length - held);
    read.bytes = std::span(room).first(length);
  }
  if (cut_under(diskette, *sector, read.bytes)) return {.status = SectorStatus::not_ready, .source = source};
  read.deleted_mark = sector->deleted_data;
  // Copies that differ are said of a read that gives one.
  read.conflict = sector->data_conflict;
  read.status = status_of(*sector);
  return read;
}

SectorRead Drive::read(const SectorAddress& address, const TrackFormat& format, SectorRoom& room) const {
  if (images_.size() == 1) [[likely]]
    return read_image(images_.front(), 0, address, format, room);
  if (images_.empty()) return {SectorStatus::not_ready};
  return read_merged(address, format, room);
}

SectorRead Drive::read_copy(std::size_t image, const SectorAddress& address, const TrackFormat& format,
                            SectorRoom& room) const {
  if (image >= images_.size()) return {SectorStatus::not_ready};
  return read_image(images_[image], static_cast<std::uint8_t>(image), address, format, room);
}

// Every image is asked, each copy made in a room of its own, and the one chosen is moved into
// the caller's room when it lies in one of those.
SectorRead Drive::read_merged(const SectorAddress& address, const TrackFormat& format, SectorRoom& room) const {
  std::vector<SectorRoom> rooms(images_.size());
  std::vector<SectorRead> copies;
  copies.reserve(images_.size());
  for (std::size_t image = 0; image < images_.size(); ++image)
    copies.push_back(read_copy(image, address, format, rooms[image]));
  const CopyChoice choice = choose_copy(copies);
  SectorRead answer = copies[choice.copy];
  answer.conflict = choice.conflict;
  const SectorRoom& own = rooms[choice.copy];
  if (!answer.bytes.empty() && answer.bytes.data() >= own.data() && answer.bytes.data() < own.data() + own.size()) {
    std::copy(answer.bytes.begin(), answer.bytes.end(), room.begin());
    answer.bytes = std::span(room).first(answer.bytes.size());
  }
  return answer;
}

std::optional<DifferingCopies> differing_good_copies(const Drive& drive, const SectorAddress& address,
                                                     std::span<const TrackFormat> formats) {
  SectorRoom first_room, room;
  std::optional<std::size_t> first;
  SectorRead first_copy;
  for (std::size_t image = 0; image < drive.images(); ++image) {
    SectorRead copy;
    for (const TrackFormat& format : formats) {
      copy = drive.read_copy(image, address, format, first ? room : first_room);
      if (copy.status != SectorStatus::not_found) break;
    }
    if (!reads_good(copy.status)) continue;
    if (!first) {
      first = image;
      first_copy = copy;
    } else if (!same_bytes(copy, first_copy)) {
      return DifferingCopies{*first, image};
    }
  }
  return std::nullopt;
}
