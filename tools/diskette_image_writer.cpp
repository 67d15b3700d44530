/*
 * Lays a diskette record out as bytes, either as a D88 image with a header, a track table and a
 * header before each sector's data, or as a raw dump of the data alone. The D88 header and table
 * are reserved first and filled in as tracks are appended, since a track's offset is known only
 * once those before it are written.
 */
#include "tools/diskette_image_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "base/little_endian.h"

namespace {

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

constexpr std::size_t d88_track_table = 0x20;
constexpr std::size_t d88_sector_header = 16;

// The order decides: a deleted sector with a CRC error gets B0h here, and only header byte 7 still
// tells that it is deleted.
std::uint8_t d88_status(const DisketteSector& sector) {
  if (sector.data_unavailable) return 0xF0;
  if (sector.data_crc_error) return 0xB0;
  return sector.deleted_data ? 0x10 : 0x00;
}

void append_d88_track(std::vector<std::uint8_t>& out, const Diskette& diskette, const DisketteTrack& track,
                      const D88Writing& writing) {
  const std::size_t count = track.sectors.size();
  for (const DisketteSector& sector : track.sectors) {
    // Unavailable data leaves a sector header with length 0 and no bytes behind it.
    const std::size_t length = sector.data_unavailable ? 0 : sector.data_length;
    const std::size_t at = out.size();
    out.resize(at + d88_sector_header, 0);
    out[at + 0] = sector.id.cylinder;
    out[at + 1] = sector.id.head;
    out[at + 2] = sector.id.record;
    out[at + 3] = sector.id.size_code;
    // Every sector header repeats the track's sector count: 26 sectors are 1Ah 00h, or 00h 1Ah
    // when big-endian.
    out[at + 4] = static_cast<std::uint8_t>(writing.big_endian_sector_counts ? count >> 8 : count);
    out[at + 5] = static_cast<std::uint8_t>(writing.big_endian_sector_counts ? count : count >> 8);
    out[at + 6] = sector.single_density ? 0x40 : 0x00;
    out[at + 7] = sector.deleted_data ? 0x10 : 0x00;
    out[at + 8] = d88_status(sector);
    out[at + 0x0E] = static_cast<std::uint8_t>(length);
    out[at + 0x0F] = static_cast<std::uint8_t>(length >> 8);
    append(out, sector_bytes(diskette, sector, length));
  }
}

}  // namespace

std::vector<std::uint8_t> d88_image(const Diskette& diskette, const D88Writing& writing) {
  // The table's size sets where the first track starts: 20h + 4 * 160 = 2A0h, or 20h + 4 * 164 =
  // 2B0h.
  const std::size_t entries = writing.short_track_table ? 160 : 164;
  std::vector<std::uint8_t> out(d88_track_table + 4 * entries, 0);
  constexpr std::string_view name = "TARVEXIN";
  std::copy(name.begin(), name.end(), out.begin());
  out[0x1B] = 0x20;  // 2HD
  std::vector<const DisketteTrack*> order;
  for (const DisketteTrack& track : diskette.tracks) order.push_back(&track);
  if (writing.tracks_in_reverse) std::reverse(order.begin(), order.end());
  std::vector<bool> written(entries);
  for (const DisketteTrack* track : order) {
    // The entry depends on the place, not on the file order: cylinder 1, head 1 is entry 3.
    const std::size_t index = static_cast<std::size_t>(track->cylinder * 2 + track->head);
    if (index >= entries) throw std::invalid_argument("track beyond the D88 track table");
    written[index] = true;
    // Stored before the track is appended, while the size of the output is still the track's
    // offset.
    store_le32(out, d88_track_table + 4 * index, static_cast<std::uint32_t>(out.size()));
    append_d88_track(out, diskette, *track, writing);
  }
  const auto disk_size = static_cast<std::uint32_t>(out.size());
  store_le32(out, 0x1C, disk_size);
  if (writing.absent_tracks_at_end)
    for (std::size_t index = 0; index < entries; ++index)
      if (!written[index]) store_le32(out, d88_track_table + 4 * index, disk_size);
  return out;
}

std::vector<std::uint8_t> raw_image(const Diskette& diskette, RawLayout layout) {
  std::vector<std::uint8_t> out;
  for (const DisketteTrack& track : diskette.tracks) {
    const bool padded = layout == RawLayout::padded && track.cylinder == 0 && track.head == 0;
    for (const DisketteSector& sector : track.sectors) {
      std::vector<std::uint8_t> bytes = sector_bytes(diskette, sector, sector_length(sector.id.size_code));
      if (padded) bytes.resize(sector_length(1), 0);
      append(out, bytes);
    }
  }
  return out;
}
