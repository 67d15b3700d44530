// ImageDisk: a text header ended by 1Ah, then track records to the end of the file.
#include <algorithm>

#include "images/diskette_image.h"
#include "base/little_endian.h"

namespace {

constexpr std::uint8_t header_end = 0x1A;
constexpr std::uint8_t last_mode = 5;
constexpr std::uint8_t last_single_density_mode = 2;  // modes 0 to 2 are FM
constexpr std::uint8_t physical_head_bit = 0x01;
constexpr std::uint8_t head_map_bit = 0x40;
constexpr std::uint8_t cylinder_map_bit = 0x80;
constexpr std::uint8_t largest_size_code = 6;
constexpr std::uint8_t length_table_follows = 0xFF;
constexpr std::uint8_t last_sector_type = 8;
constexpr std::size_t track_header_size = 5;

// Sector data types: 0 no data; 1 to 8 alternate between the sector's bytes and one byte that
// fills the sector, for normal, deleted, data error, and deleted with data error in that order.
constexpr bool type_compressed(std::uint8_t type) { return type != 0 && type % 2 == 0; }
constexpr bool type_deleted(std::uint8_t type) { return type == 3 || type == 4 || type == 7 || type == 8; }
constexpr bool type_data_error(std::uint8_t type) { return type >= 5; }

constexpr SystemText no_header_end_fault = "ヘッダの終わりを示す1Ahがありません"_text;
constexpr SystemText past_the_end_fault = "トラックレコードがファイルの終わりを越えています"_text;
constexpr SystemText mode_fault = "モードが範囲外です"_text;
constexpr SystemText length_fault = "セクタ長が範囲外です"_text;
constexpr SystemText type_fault = "セクタデータの種類が範囲外です"_text;

// Modes 0 to 2 and 3 to 5 each run through the rates 500, 300 and 250 kbit/s.
constexpr int data_rate_of_mode(std::uint8_t mode) {
  constexpr int rates[] = {500, 300, 250};
  return rates[mode % 3];
}

// The size code of a sector length from the length table, or none when it is no sector length.
constexpr int size_code_of_length(std::uint16_t length) {
  for (int code = 0; code <= largest_size_code; ++code)
    if (sector_length(static_cast<std::uint8_t>(code)) == length) return code;
  return -1;
}

// Sectors filled with one byte share one run of it, as long as the longest sector: a damaged
// file that claims hundreds of 8 KB fills then costs no more memory than a sound one.
constexpr std::size_t no_fill_run = ~std::size_t{0};

std::size_t fill_run(Diskette& diskette, std::vector<std::size_t>& fill_runs, std::uint8_t value) {
  if (fill_runs[value] == no_fill_run) {
    fill_runs[value] = diskette.file.size() + diskette.data.size();
    diskette.data.insert(diskette.data.end(), sector_length(largest_size_code), value);
  }
  return fill_runs[value];
}

}  // namespace

ImageReading read_imd_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  constexpr std::uint8_t signature[] = {'I', 'M', 'D', ' '};
  std::uint8_t start[sizeof signature];
  if (!source.read(0, start) || !std::equal(std::begin(signature), std::end(signature), start)) return {};
  const std::span<const std::uint8_t> file = source.bytes();
  const auto end_of_header = std::find(file.begin(), file.end(), header_end);
  if (end_of_header == file.end()) return image_broken(0, no_header_end_fault);

  diskette = {};
  diskette.file = file;  // uncompressed sectors stay where the file has them
  diskette.format = "IMD";
  std::vector<bool> track_seen(256 * 2);
  std::vector<std::size_t> fill_runs(256, no_fill_run);
  std::size_t at = static_cast<std::size_t>(end_of_header - file.begin()) + 1;
  while (at < file.size()) {
    if (stop_asked(options)) return {ImageVerdict::stopped};
    const std::size_t track_start = at;
    if (file.size() - at < track_header_size) return image_broken(at, past_the_end_fault);
    const std::uint8_t mode = file[at];
    const std::uint8_t head = file[at + 2];
    const std::uint8_t count = file[at + 3];
    const std::uint8_t size_code = file[at + 4];
    if (mode > last_mode) return image_broken(at, mode_fault);
    if ((head & ~(physical_head_bit | head_map_bit | cylinder_map_bit)) != 0) return image_broken(at + 2, head_fault);
    if (size_code > largest_size_code && size_code != length_table_follows)
      return image_broken(at + 4, size_code_fault);
    DisketteTrack track;
    track.cylinder = file[at + 1];
    track.head = head & physical_head_bit;
    track.data_rate = data_rate_of_mode(mode);
    at += track_header_size;

    const bool has_cylinder_map = (head & cylinder_map_bit) != 0;
    const bool has_head_map = (head & head_map_bit) != 0;
    const bool has_length_table = size_code == length_table_follows;
    const std::size_t numbering_map = at;
    const std::size_t cylinder_map = numbering_map + count;
    const std::size_t head_map = cylinder_map + (has_cylinder_map ? count : 0);
    const std::size_t length_table = head_map + (has_head_map ? count : 0);
    const std::size_t maps_end = length_table + (has_length_table ? 2 * count : 0);
    if (maps_end > file.size()) return image_broken(at, past_the_end_fault);
    at = maps_end;

    track.sectors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      DisketteSector sector;
      sector.id.cylinder = has_cylinder_map ? file[cylinder_map + i] : static_cast<std::uint8_t>(track.cylinder);
      sector.id.head = has_head_map ? file[head_map + i] : static_cast<std::uint8_t>(track.head);
      sector.id.record = file[numbering_map + i];
      sector.id.size_code = size_code;
      if (has_length_table) {
        const int code = size_code_of_length(read_le16(file, length_table + 2 * i));
        if (code < 0) return image_broken(length_table + 2 * i, length_fault);
        sector.id.size_code = static_cast<std::uint8_t>(code);
      }
      sector.single_density = mode <= last_single_density_mode;

      if (at >= file.size()) return image_broken(at, past_the_end_fault);
      const std::uint8_t type = file[at];
      if (type > last_sector_type) return image_broken(at, type_fault);
      sector.data_unavailable = type == 0;
      sector.deleted_data = type_deleted(type);
      sector.data_crc_error = type_data_error(type);
      const std::size_t length = sector_length(sector.id.size_code);
      const std::size_t stored = sector.data_unavailable ? 0 : type_compressed(type) ? 1 : length;
      if (file.size() - at - 1 < stored) return image_broken(at, past_the_end_fault);
      if (type_compressed(type)) {
        sector.data_offset = fill_run(diskette, fill_runs, file[at + 1]);
        sector.data_length = length;
      } else if (!sector.data_unavailable) {
        sector.data_offset = at + 1;
        sector.data_length = length;
      }
      at += 1 + stored;
      track.sectors.push_back(sector);
    }

    if (has_two_sectors_with_one_id(track)) return image_broken(track_start, same_id_fault);
    // Fills cost two bytes of the file for up to 8 KB of data.
    if (const SystemText* fault = track_bound_passed(track)) return image_broken(track_start, *fault);
    const std::size_t position = static_cast<std::size_t>(track.cylinder) * 2 + static_cast<std::size_t>(track.head);
    if (track_seen[position]) return image_broken(track_start, same_track_fault);
    track_seen[position] = true;
    diskette.tracks.push_back(std::move(track));
  }
  return image_read();
}
