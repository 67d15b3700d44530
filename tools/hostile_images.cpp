/*
 * Builds sector images that strain a reader's limits, in D88, IMD, TD0 and EDSK. Layouts that a
 * proper writer would not produce are put together here byte by byte; the others start as a
 * Diskette record and go through the format's writer. Such a record is made in a fixed order: one
 * track as a shape, copies of it at every place, then sector IDs set from those places. Each
 * public function returns one named image, and hostile_images collects them all.
 */
#include "tools/hostile_images.h"

#include <cstring>

#include "base/little_endian.h"
#include "images/diskette_image.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/td0_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t d88_entries = 164;
// The table of track offsets begins at 20h, so the first track lies at 32 + 4 * 164 = 688.
constexpr std::size_t d88_header_size = 0x20 + 4 * d88_entries;
constexpr std::size_t d88_sector_header_size = 16;

// Sector i of a track, an ID of its own however many there are.
SectorId numbered_id(std::size_t i, std::uint8_t size_code) {
  // The low byte goes into the record, the next into the cylinder and the third into the head:
  // sector 12345h gets cylinder 23h, head 01h, record 45h. IDs stay distinct up to 2^24 sectors.
  return {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i),
          size_code};
}

// A D88 of tracks of empty sectors (a header of 16 bytes each, normal status, no data), entry k
// of the table at track entry_track[k].
Bytes d88_of_empty_sectors(const std::vector<std::size_t>& sectors_per_track, const std::vector<std::size_t>& entry_track) {
  Bytes file(d88_header_size, 0);
  std::memcpy(file.data(), "HOSTILE", 7);
  // Offsets rather than pointers, since the file moves in memory as it grows.
  std::vector<std::size_t> track_at;
  for (std::size_t sectors : sectors_per_track) {
    track_at.push_back(file.size());
    for (std::size_t i = 0; i < sectors; ++i) {
      const SectorId id = numbered_id(i, 0);
      const std::size_t at = file.size();
      // The zeros added here already say size code 0, normal status and no data, so only the ID
      // and the count are filled in.
      file.resize(at + d88_sector_header_size, 0);
      file[at] = id.cylinder;
      file[at + 1] = id.head;
      file[at + 2] = id.record;
      // Only the low 16 bits fit: the track of 1,048,533 sectors (FFFD5h) gives its count as
      // FFD5h, 65,493.
      file[at + 4] = static_cast<std::uint8_t>(sectors);  // the count, which the reader does not trust
      file[at + 5] = static_cast<std::uint8_t>(sectors >> 8);
    }
  }
  for (std::size_t k = 0; k < entry_track.size(); ++k)
    store_le32(file, 0x20 + 4 * k, static_cast<std::uint32_t>(track_at[entry_track[k]]));
  store_le32(file, 0x1C, static_cast<std::uint32_t>(file.size()));
  return file;
}

// A count of FFh ends a Teledisk image.
constexpr std::size_t td0_most_sectors = 254;

// A million sectors less the header's room: the file is 16 MB to the byte.
constexpr std::size_t million_sectors = ((std::size_t{16} << 20) - d88_header_size) / d88_sector_header_size;

// Tracks at every place a diskette has, cylinder by cylinder.
Diskette at_every_place(const DisketteTrack& shape, std::size_t tracks) {
  Diskette diskette;
  for (std::size_t t = 0; t < tracks; ++t) {
    // Track 5 lands on cylinder 2, head 1. The copy keeps the shape's sectors as they are, so
    // their IDs still need with_ids_of_their_tracks.
    DisketteTrack track = shape;
    track.cylinder = static_cast<int>(t / 2);
    track.head = static_cast<int>(t % 2);
    diskette.tracks.push_back(track);
  }
  return diskette;
}

// An IMD track header of mode 3, then a sector per type: data types 0 (none) and 2 (a fill byte).
void add_imd_track(Bytes& file, std::size_t position, std::uint8_t size_code, const std::vector<std::uint8_t>& types) {
  // The count is one byte and the sectors are numbered from 1, so types may hold 255 entries at
  // most.
  file.insert(file.end(), {3, static_cast<std::uint8_t>(position / 2), static_cast<std::uint8_t>(position % 2),
                           static_cast<std::uint8_t>(types.size()), size_code});
  for (std::size_t i = 0; i < types.size(); ++i) file.push_back(static_cast<std::uint8_t>(i + 1));
  for (std::uint8_t type : types) {
    file.push_back(type);
    if (type == 2) file.push_back(0xE5);
  }
}

Bytes imd_of(const std::vector<std::uint8_t>& types) {
  const std::string header = "IMD 1.18: 01/04/1990 09:00:00\r\nhostile\r\n\x1a";
  Bytes file(header.begin(), header.end());
  for (std::size_t position = 0; position < most_tracks; ++position) add_imd_track(file, position, 6, types);
  return file;
}

DisketteTrack track_without_data(std::size_t sectors) {
  DisketteTrack track;
  for (std::size_t i = 0; i < sectors; ++i) {
    DisketteSector sector;
    sector.id = {0, 0, static_cast<std::uint8_t>(i + 1), 1};
    sector.data_unavailable = true;
    track.sectors.push_back(sector);
  }
  return track;
}

// Sectors' IDs name the track they are on.
Diskette with_ids_of_their_tracks(Diskette diskette) {
  // Runs after at_every_place, which gives the tracks the cylinder and head copied here.
  for (DisketteTrack& track : diskette.tracks)
    for (DisketteSector& sector : track.sectors) {
      sector.id.cylinder = static_cast<std::uint8_t>(track.cylinder);
      sector.id.head = static_cast<std::uint8_t>(track.head);
    }
  return diskette;
}

}  // namespace

Diskette tracks_of_one_block(std::size_t tracks, std::size_t sectors, std::uint8_t size_code) {
  DisketteTrack shape;
  for (std::size_t i = 0; i < sectors; ++i) {
    DisketteSector sector;
    sector.id = {0, 0, static_cast<std::uint8_t>(i + 1), size_code};
    // Only the length is set. No sector gets an offset of its own, which is how all of them share
    // the single block stored below.
    sector.data_length = sector_length(size_code);
    shape.sectors.push_back(sector);
  }
  Diskette diskette = with_ids_of_their_tracks(at_every_place(shape, tracks));
  diskette.data.assign(sector_length(size_code), 0x00);
  return diskette;
}

HostileImage d88_one_track_everywhere() {
  // One track is stored, but a reader that follows all 164 entries meets its sectors 164 times,
  // about 172 million in all.
  return {"one-track-everywhere.d88", d88_of_empty_sectors({million_sectors}, std::vector<std::size_t>(d88_entries, 0))};
}

HostileImage d88_track_of_a_million_sectors() {
  return {"track-of-a-million-sectors.d88", d88_of_empty_sectors({million_sectors}, {0})};
}

HostileImage d88_fullest() {
  std::vector<std::size_t> entry_track;
  for (std::size_t k = 0; k < d88_entries; ++k) entry_track.push_back(k);
  return {"fullest.d88", d88_of_empty_sectors(std::vector<std::size_t>(d88_entries, most_sectors_per_track), entry_track)};
}

HostileImage d88_most_data() { return {"most-data.d88", d88_image(tracks_of_one_block(d88_entries, 8, 6))}; }

HostileImage imd_tracks_of_255_fills() {
  // A track takes 5 + 255 + 2 * 255 = 770 bytes in the file and claims 255 * 8,192 = 2,088,960
  // bytes of data.
  return {"tracks-of-255-fills.imd", imd_of(std::vector<std::uint8_t>(255, 2))};
}

HostileImage imd_fullest() {
  std::vector<std::uint8_t> types(most_sectors_per_track, 0);
  // As many 8 KB fills as the limit on a track's data allows; the remaining sectors stay type 0,
  // so the sector count reaches its limit as well.
  for (std::size_t i = 0; i < most_track_data / sector_length(6); ++i) types[i] = 2;
  return {"fullest.imd", imd_of(types)};
}

HostileImage td0_16kb_pairs() {
  return {"16kb-pairs.td0", td0_image(tracks_of_one_block(most_tracks, td0_most_sectors, 7), {.comment = false})};
}

HostileImage td0_stream_past_16mb() {
  // Each track holds 64 KB, so 256 of them would make exactly 16 MB; 260 go past it. The repeat
  // methods are off because they would shrink the blocks of zeros and keep the stream short.
  return {"stream-past-16mb.td0",
          td0_image(tracks_of_one_block(260, 8, 6), {.advanced_compression = true, .comment = false, .repeat_methods = false})};
}

HostileImage td0_fullest() {
  const Diskette diskette = with_ids_of_their_tracks(at_every_place(track_without_data(td0_most_sectors), most_tracks));
  return {"fullest.td0", td0_image(diskette, {.advanced_compression = true, .comment = false})};
}

HostileImage edsk_tracks_claimed() {
  Bytes file(0x100, 0);
  const char signature[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
  std::memcpy(file.data(), signature, sizeof signature - 1);
  // 102 cylinders of 2 sides make 204 tracks, as many as the size table from 34h to FFh has
  // entries.
  file[0x30] = 102;
  file[0x31] = 2;
  // An entry is the high byte of a track's size: FFh claims FF00h, 65,280 bytes.
  for (std::size_t entry = 0x34; entry < 0x100; ++entry) file[entry] = 0xFF;
  return {"tracks-claimed.dsk", file};
}

HostileImage edsk_fullest() {
  // 29 sectors fill the 256 bytes of a track information block: 24 bytes of header and 29 entries
  // of 8.
  const Diskette diskette = with_ids_of_their_tracks(at_every_place(track_without_data(29), 204));
  return {"fullest.dsk", edsk_image(diskette)};
}

std::vector<HostileImage> hostile_images() {
  std::vector<HostileImage> images;
  // The images are all built and held together, over 40 MB for the D88 files alone. A new image
  // has to be named here to be part of the set.
  for (HostileImage (*make)() : {d88_one_track_everywhere, d88_track_of_a_million_sectors, d88_fullest, d88_most_data,
                                 imd_tracks_of_255_fills, imd_fullest, td0_16kb_pairs, td0_stream_past_16mb,
                                 td0_fullest, edsk_tracks_claimed, edsk_fullest})
    images.push_back(make());
  return images;
}
