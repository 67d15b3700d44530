#include "images/diskette_image.h"

#include <algorithm>

#include "images/teledisk_data_blocks.h"

ImageReading read_diskette_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  // First the formats that begin with a signature: IMD (four letters), TD0 (two letters, but a
  // header CRC behind them), the CPC DSK, SCP and HFE; a file either carries one or is not
  // theirs. A KryoFlux stream has none but its first out-of-band block, which a D88 header or a
  // raw dump does not begin with: it comes after the signatures and before the formats that are
  // only recognised from their content. Then D88, which has only a header that must agree with
  // the file, and which a file of another format must not be mistaken for. Raw last: any file
  // could be one, so it must also show the volume label's mark.
  for (ImageReader reader : {read_imd_image, read_td0_image, read_edsk_image, read_scp_image, read_hfe_image,
                             read_kryoflux_image, read_d88_image, read_raw_image}) {
    const ImageReading reading = reader(source, options, diskette);
    if (reading.verdict != ImageVerdict::not_this_format) return reading;
  }
  return {};
}

// Sorting the IDs keeps this cheap however many sectors a damaged track claims.
bool has_two_sectors_with_one_id(const DisketteTrack& track) {
  std::vector<std::uint32_t> ids;
  ids.reserve(track.sectors.size());
  for (const DisketteSector& sector : track.sectors) ids.push_back(sector_id_key(sector.id));
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// A read returns a sector with data at its size code's length, whatever the image holds of it
// (a D88 or a DSK may hold less, or more readings): that is what a track gives.
const SystemText* track_bound_passed(const DisketteTrack& track) {
  if (track.sectors.size() > most_sectors_per_track) return &too_many_sectors_fault;
  std::size_t data = 0;
  for (const DisketteSector& sector : track.sectors)
    if (!sector.data_unavailable) data += sector_length(sector.id.size_code);
  return data > most_track_data ? &too_much_track_data_fault : nullptr;
}

bool copy_sector_data(const Diskette& diskette, const DisketteSector& sector, std::uint8_t* out, std::size_t count) {
  const std::uint8_t* held = sector.data_offset < diskette.file.size()
                                 ? diskette.file.data() + sector.data_offset
                                 : diskette.data.data() + (sector.data_offset - diskette.file.size());
  if (sector.packing == SectorPacking::none) {
    std::copy_n(held, count, out);
    return true;
  }
  const std::uint8_t method =
      sector.packing == SectorPacking::teledisk_pair ? teledisk::method_repeated_pair : teledisk::method_runs;
  const std::span<const std::uint8_t> body(held, sector.packed_length);
  if (count == sector.data_length)
    return teledisk::expand_data_block(method, body, {out, count}).fault == teledisk::BlockFault::none;
  std::vector<std::uint8_t> whole(sector.data_length);
  const bool expanded = teledisk::expand_data_block(method, body, whole).fault == teledisk::BlockFault::none;
  std::copy_n(whole.begin(), count, out);
  return expanded;
}

std::vector<std::uint8_t> sector_bytes(const Diskette& diskette, const DisketteSector& sector, std::size_t length) {
  std::vector<std::uint8_t> bytes(length, 0);
  copy_sector_data(diskette, sector, bytes.data(), std::min(sector.data_length, length));
  return bytes;
}

std::vector<const DisketteTrack*> tracks_in_place_order(const Diskette& diskette) {
  std::vector<const DisketteTrack*> order;
  order.reserve(diskette.tracks.size());
  for (const DisketteTrack& track : diskette.tracks) order.push_back(&track);
  std::stable_sort(order.begin(), order.end(), [](const DisketteTrack* a, const DisketteTrack* b) {
    return a->cylinder != b->cylinder ? a->cylinder < b->cylinder : a->head < b->head;
  });
  return order;
}
