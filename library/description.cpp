// An image described track by track, without reading a label: what the listing of a diskette
// that is no exchange diskette shows.
#include <algorithm>

#include "library/internals.h"

namespace tarvexin {

namespace {

// Each sector is counted once as FM or MFM and once by its condition, so either set of counts adds
// up to the number of sectors in the track.
TrackDescription track_description(const DisketteTrack& track) {
  TrackDescription described;
  described.cylinder = track.cylinder;
  described.head = track.head;
  described.missing = track.missing;
  described.data_rate = track.data_rate;
  for (const DisketteSector& sector : track.sectors) {
    ++(sector.single_density ? described.fm_sectors : described.mfm_sectors);
    const int size = static_cast<int>(sector_length(sector.id.size_code));
    if (std::find(described.sector_sizes.begin(), described.sector_sizes.end(), size) == described.sector_sizes.end())
      described.sector_sizes.push_back(size);
    // Counted apart from the condition below, so a sector in conflict is also counted as good,
    // deleted, crc_error or unreadable.
    if (sector.data_conflict) ++described.conflict;
    // The order sets which condition wins: a deleted sector with a CRC error counts under
    // crc_error, not deleted.
    if (sector.data_unavailable)
      ++described.unreadable;
    else if (sector.data_crc_error)
      ++described.crc_error;
    else if (sector.deleted_data)
      ++described.deleted;
    else
      ++described.good;
  }
  std::sort(described.sector_sizes.begin(), described.sector_sizes.end());
  return described;
}

}  // namespace

// Only the first image is described, even when several were opened together, and at least one must
// be loaded.
ImageDescription describe(const Image& image) {
  const Image::Internals& internals = image.internals();
  const Diskette& diskette = internals.first().diskette;
  ImageDescription description;
  description.image = internals.first().path;
  description.format = diskette.format;
  description.layout = diskette.layout;
  for (const DisketteTrack* track : tracks_in_place_order(diskette))
    description.tracks.push_back(track_description(*track));
  return description;
}

}  // namespace tarvexin
