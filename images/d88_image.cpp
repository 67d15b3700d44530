// D88: a header with the disk size and a table of track offsets, then tracks of sectors that
// each carry a 16-byte header. The sector headers, not the counts in them, walk a track.
#include <algorithm>

#include "images/diskette_image.h"
#include "base/little_endian.h"

namespace {

constexpr std::size_t name_length = 17;
constexpr std::size_t write_protect_at = 0x1A;
constexpr std::size_t media_type_at = 0x1B;
constexpr std::size_t disk_size_at = 0x1C;
constexpr std::size_t track_table_at = 0x20;
constexpr std::size_t short_table_entries = 160;  // some writers stop the table here
constexpr std::size_t full_table_entries = 164;
constexpr std::size_t short_header_size = track_table_at + 4 * short_table_entries;  // 2A0h
constexpr std::size_t full_header_size = track_table_at + 4 * full_table_entries;    // 2B0h

constexpr std::size_t sector_header_size = 16;
constexpr std::size_t density_at = 0x06;
constexpr std::size_t deleted_mark_at = 0x07;
constexpr std::size_t status_at = 0x08;
constexpr std::size_t data_length_at = 0x0E;
constexpr std::uint8_t single_density_bit = 0x40;
constexpr std::uint8_t deleted_mark = 0x10;
constexpr std::uint8_t largest_size_code = 6;

constexpr std::uint8_t status_normal = 0x00;
constexpr std::uint8_t status_deleted = 0x10;
constexpr std::uint8_t status_id_crc_error = 0xA0;
constexpr std::uint8_t status_data_crc_error = 0xB0;
constexpr std::uint8_t status_no_address_mark = 0xE0;
constexpr std::uint8_t status_no_data_mark = 0xF0;

constexpr SystemText disk_size_fault = "ディスクサイズがファイルの大きさを越えています"_text;
constexpr SystemText outside_disk_fault = "トラックのオフセットがディスクの外を指しています"_text;
constexpr SystemText inside_header_fault = "トラックのオフセットがヘッダの中を指しています"_text;
constexpr SystemText deleted_mark_fault = "削除データマークの値が不明です"_text;
constexpr SystemText status_fault = "セクタの状態が不明です"_text;
constexpr SystemText shared_track_fault = "二つのトラックのオフセットが同じです"_text;

// There is no signature; a header whose fixed fields hold values a writer would put there, and
// whose disk size covers at least the header, is taken for D88.
bool looks_like_d88_header(std::span<const std::uint8_t, short_header_size> header) {
  if (std::find(header.begin(), header.begin() + name_length, 0) == header.begin() + name_length) return false;
  const std::uint8_t write_protect = header[write_protect_at];
  const std::uint8_t media_type = header[media_type_at];
  return (write_protect == 0x00 || write_protect == 0x10) &&
         (media_type == 0x00 || media_type == 0x10 || media_type == 0x20) &&
         read_le32(header, disk_size_at) >= short_header_size;
}

constexpr bool status_known(std::uint8_t status) {
  return status == status_normal || status == status_deleted || status == status_id_crc_error ||
         status == status_data_crc_error || status == status_no_address_mark || status == status_no_data_mark;
}

// An ID or a data mark that was never found leaves the sector without data.
constexpr bool status_unavailable(std::uint8_t status) {
  return status == status_id_crc_error || status == status_no_address_mark || status == status_no_data_mark;
}

struct TrackEntry {
  std::size_t offset;
  std::size_t index;  // cylinder x 2 + head
};

}  // namespace

ImageReading read_d88_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  std::uint8_t header[short_header_size];
  if (!source.read(0, header) || !looks_like_d88_header(header)) return {};
  const std::span<const std::uint8_t> file = source.bytes();
  const std::size_t disk_size = read_le32(file, disk_size_at);
  if (disk_size > file.size()) return image_broken(disk_size_at, disk_size_fault);
  const std::span<const std::uint8_t> disk = file.first(disk_size);  // the first disk of a set

  // An entry of 0 is an absent track; some writers point unused entries at the end of the disk.
  const auto entry_at = [](std::size_t index) { return track_table_at + 4 * index; };
  const auto present = [&](std::size_t offset) { return offset != 0 && offset != disk_size; };
  std::size_t smallest = full_header_size;
  for (std::size_t index = 0; index < short_table_entries; ++index) {
    const std::size_t offset = read_le32(disk, entry_at(index));
    if (present(offset)) smallest = std::min(smallest, offset);
  }
  const bool short_table = smallest < full_header_size || disk_size < full_header_size;
  const std::size_t header_size = short_table ? short_header_size : full_header_size;
  const std::size_t entries = short_table ? short_table_entries : full_table_entries;

  std::vector<TrackEntry> tracks;
  for (std::size_t index = 0; index < entries; ++index) {
    const std::size_t offset = read_le32(disk, entry_at(index));
    if (!present(offset)) continue;
    if (offset > disk_size) return image_broken(entry_at(index), outside_disk_fault);
    if (offset < header_size) return image_broken(entry_at(index), inside_header_fault);
    // Entries of one offset would read the bytes of one track as often as the table has them.
    if (std::any_of(tracks.begin(), tracks.end(), [&](const TrackEntry& track) { return track.offset == offset; }))
      return image_broken(entry_at(index), shared_track_fault);
    tracks.push_back({offset, index});
  }
  // Tracks may lie in any order; each ends where the next one in the file begins.
  std::vector<std::size_t> starts;
  for (const TrackEntry& track : tracks) starts.push_back(track.offset);
  std::sort(starts.begin(), starts.end());

  diskette = {};
  diskette.file = disk;
  diskette.format = "D88";
  for (const TrackEntry& entry : tracks) {
    if (stop_asked(options)) return {ImageVerdict::stopped};
    const auto next = std::upper_bound(starts.begin(), starts.end(), entry.offset);
    const std::size_t end = next == starts.end() ? disk_size : *next;
    DisketteTrack track;
    track.cylinder = static_cast<int>(entry.index / 2);
    track.head = static_cast<int>(entry.index % 2);
    track.density_recorded = false;
    for (std::size_t at = entry.offset; at < end;) {
      if (end - at < sector_header_size) return image_broken(at, past_the_track_fault);
      // The headers walk the track, and empty sectors take only theirs.
      if (track.sectors.size() == most_sectors_per_track) return image_broken(at, too_many_sectors_fault);
      DisketteSector sector;
      sector.id = {disk[at], disk[at + 1], disk[at + 2], disk[at + 3]};
      const std::uint8_t deleted = disk[at + deleted_mark_at];
      const std::uint8_t status = disk[at + status_at];
      const std::size_t length = read_le16(disk, at + data_length_at);
      if (sector.id.size_code > largest_size_code) return image_broken(at + 3, size_code_fault);
      if (deleted != 0 && deleted != deleted_mark) return image_broken(at + deleted_mark_at, deleted_mark_fault);
      if (!status_known(status)) return image_broken(at + status_at, status_fault);
      if (end - at - sector_header_size < length) return image_broken(at, past_the_track_fault);
      sector.single_density = (disk[at + density_at] & single_density_bit) != 0;
      sector.deleted_data = deleted == deleted_mark || status == status_deleted;
      sector.data_unavailable = status_unavailable(status);
      // Data shorter than the size code says was not read whole.
      sector.data_crc_error = status == status_data_crc_error ||
                              (!sector.data_unavailable && length < sector_length(sector.id.size_code));
      // No data bytes: an offset inside the file all the same, for the last sector of the disk
      // would have its data begin at the end of the file, where the reader's own bytes begin.
      sector.data_offset = length == 0 ? 0 : at + sector_header_size;
      sector.data_length = length;
      track.sectors.push_back(sector);
      at += sector_header_size + length;
    }
    if (has_two_sectors_with_one_id(track)) return image_broken(entry.offset, same_id_fault);
    if (const SystemText* fault = track_bound_passed(track)) return image_broken(entry.offset, *fault);
    diskette.tracks.push_back(std::move(track));
  }
  return image_read();
}
