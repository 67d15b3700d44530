/*
 * Builds one diskette out of several images of it. The cylinder and head pairs of all images are
 * gathered first; for each pair the sector IDs on its tracks are joined into one list, and for
 * each ID the copy that choose_copy picks is added to the merged track. The chosen bytes are
 * appended to the merged diskette's own data as the sectors are added, so no sector of the result
 * refers to an image's bytes.
 */
#include "diskette/merged_diskette.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "diskette/drive.h"

namespace {

// The first track of each image at the place, or nullptr.
std::vector<const DisketteTrack*> tracks_at(std::span<const Diskette* const> diskettes, int cylinder, int head) {
  std::vector<const DisketteTrack*> tracks;
  for (const Diskette* diskette : diskettes) {
    const auto track = std::find_if(diskette->tracks.begin(), diskette->tracks.end(), [&](const DisketteTrack& t) {
      return t.cylinder == cylinder && t.head == head;
    });
    // A nullptr stands for an image without the track, so that an index into the result is also
    // the image's index in diskettes, which merge_sector relies on.
    tracks.push_back(track != diskette->tracks.end() ? &*track : nullptr);
  }
  return tracks;
}

const DisketteSector* sector_of(const DisketteTrack* track, std::uint32_t key) {
  if (track == nullptr || track->missing) return nullptr;
  const auto sector = std::find_if(track->sectors.begin(), track->sectors.end(),
                                   [&](const DisketteSector& s) { return sector_id_key(s.id) == key; });
  return sector != track->sectors.end() ? &*sector : nullptr;
}

// The sector's copies in the images that hold it, chosen from as a drive chooses, into the track.
void merge_sector(std::span<const Diskette* const> diskettes, const std::vector<const DisketteTrack*>& tracks,
                  const SectorId& id, Diskette& merged, DisketteTrack& track) {
  // These three lists run in step but skip images without the sector, so the index choose_copy
  // returns is one into them, not an image number. They are never empty, as each ID comes from a
  // track that is held.
  std::vector<const DisketteSector*> held;
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<SectorRead> copies;
  for (std::size_t image = 0; image < diskettes.size(); ++image) {
    const DisketteSector* sector = sector_of(tracks[image], sector_id_key(id));
    if (sector == nullptr) continue;
    const SectorStatus status = status_of(*sector);
    held.push_back(sector);
    bytes.push_back(status == SectorStatus::unavailable
                        ? std::vector<std::uint8_t>{}
                        : sector_bytes(*diskettes[image], *sector, sector_length(id.size_code)));
  }
  // Each copy's span points into bytes, which must stay unchanged until the choice is made. The
  // source is 0 throughout, since choose_copy does not look at it.
  for (std::size_t c = 0; c < held.size(); ++c)
    copies.push_back({status_of(*held[c]), held[c]->deleted_data, held[c]->data_conflict, 0, bytes[c]});
  const CopyChoice choice = choose_copy(copies);
  DisketteSector sector = *held[choice.copy];
  sector.data_conflict = choice.conflict;
  // The copied descriptor still tells how its own image stored the sector, so packing, offset and
  // length are set anew for the plain bytes appended below. The offset has to be taken before the
  // insert.
  sector.packing = SectorPacking::none;
  sector.packed_length = 0;
  sector.data_offset = merged.data.size();
  sector.data_length = bytes[choice.copy].size();
  merged.data.insert(merged.data.end(), bytes[choice.copy].begin(), bytes[choice.copy].end());
  track.sectors.push_back(sector);
}

}  // namespace

// At least one diskette must be given; the first one's format and layout become the result's.
Diskette merged_diskette(std::span<const Diskette* const> diskettes) {
  Diskette merged;
  merged.format = diskettes.front()->format;
  merged.layout = diskettes.front()->layout;
  std::vector<std::pair<int, int>> places;
  for (const Diskette* diskette : diskettes)
    for (const DisketteTrack& track : diskette->tracks) places.emplace_back(track.cylinder, track.head);
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());

  for (const auto& [cylinder, head] : places) {
    const std::vector<const DisketteTrack*> tracks = tracks_at(diskettes, cylinder, head);
    const auto held = [](const DisketteTrack* t) { return t != nullptr && !t->missing; };
    const auto first_held = std::find_if(tracks.begin(), tracks.end(), held);
    // A track every image lacks the flux of still stands in the record, as missing.
    const DisketteTrack& shape = first_held != tracks.end()
                                     ? **first_held
                                     : **std::find_if(tracks.begin(), tracks.end(),
                                                      [](const DisketteTrack* t) { return t != nullptr; });
    DisketteTrack track;
    track.cylinder = cylinder;
    track.head = head;
    track.data_rate = shape.data_rate;
    track.density_recorded = shape.density_recorded;
    track.missing = first_held == tracks.end();
    std::vector<SectorId> ids;
    for (const DisketteTrack* image_track : tracks) {
      if (!held(image_track)) continue;
      std::size_t at = 0;  // after the last sector of this track found among them
      // A new ID goes in right after the previous sector of its own track: with 1, 3 from one
      // image and 1, 2, 3 from the next, finding 1 sets at to 1, 2 is inserted there, and the list
      // becomes 1, 2, 3.
      for (const DisketteSector& sector : image_track->sectors) {
        const auto found = std::find_if(ids.begin(), ids.end(),
                                        [&](const SectorId& id) { return sector_id_key(id) == sector_id_key(sector.id); });
        if (found != ids.end())
          at = static_cast<std::size_t>(found - ids.begin()) + 1;
        else
          ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at++), sector.id);
      }
    }
    for (const SectorId& id : ids) merge_sector(diskettes, tracks, id, merged, track);
    merged.tracks.push_back(std::move(track));
  }
  return merged;
}
