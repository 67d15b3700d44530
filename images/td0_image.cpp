// Teledisk (TD0): a 12-byte header, then a stream of an optional comment, the tracks (each a
// track header and its sectors, each a sector header and maybe a data block) and a track header
// of FFh that ends the image. With advanced compression ("td") the stream is LZSS coded; the
// tracks are then read from the image as it reads unpacked, and faults are placed there.
#include <algorithm>
#include <bitset>

#include "base/little_endian.h"
#include "images/diskette_image.h"
#include "images/teledisk_compression.h"
#include "images/teledisk_data_blocks.h"

namespace {

constexpr std::size_t header_size = 12;
constexpr std::size_t volume_at = 2;  // 0: the first file of a set
constexpr std::size_t version_at = 4;
constexpr std::size_t data_rate_at = 5;
constexpr std::size_t stepping_at = 7;
constexpr std::size_t header_crc_at = 10;
constexpr std::uint8_t comment_follows = 0x80;  // in the stepping byte
// Teledisk 1.0 writes version 10, 2.1 writes 21; advanced compression is LZSS from 2.0 on.
constexpr std::uint8_t first_version = 10;
constexpr std::uint8_t last_version = 21;
constexpr std::uint8_t first_lzss_version = 20;

// The data rate byte: bit 7 FM on every track; the low bits 250, 300 or 500 kbit/s, or with
// bit 2 set 1 Mbit/s.
constexpr std::uint8_t rate_single_density_bit = 0x80;
constexpr std::uint8_t rate_fast_bit = 0x04;
constexpr std::uint8_t rate_bits = 0x03;
constexpr int rate_of_bits[] = {250, 300, 500};

constexpr bool data_rate_known(std::uint8_t byte) {
  return (byte & ~(rate_single_density_bit | rate_fast_bit | rate_bits)) == 0 &&
         ((byte & rate_fast_bit) != 0 || (byte & rate_bits) < std::size(rate_of_bits));
}
constexpr int data_rate_of(std::uint8_t byte) {
  return (byte & rate_fast_bit) != 0 ? 1000 : rate_of_bits[byte & rate_bits];
}

// Comment block: CRC, text length, date and time, then the text. Its CRC covers what follows it.
constexpr std::size_t comment_header_size = 10;
constexpr std::size_t comment_length_at = 2;

// Track header: sector count (FFh: the end of the image), cylinder, head, CRC.
constexpr std::size_t track_header_size = 4;
constexpr std::uint8_t end_of_image = 0xFF;
constexpr std::uint8_t physical_head_bit = 0x01;
constexpr std::uint8_t head_single_density_bit = 0x80;

// Sector header: C, H, R, N, flags, CRC.
constexpr std::size_t sector_header_size = 6;
constexpr std::size_t flags_at = 4;
constexpr std::uint8_t copy_flag = 0x01;  // the ID came before on this track
constexpr std::uint8_t crc_error_flag = 0x02;
constexpr std::uint8_t deleted_flag = 0x04;
constexpr std::uint8_t skipped_flag = 0x10;  // left out as unallocated by DOS: no data block
constexpr std::uint8_t no_data_flag = 0x20;  // an ID without data: no data block
constexpr std::uint8_t no_id_flag = 0x40;    // data without an ID, under an ID Teledisk made up
constexpr std::uint8_t known_flags =
    copy_flag | crc_error_flag | deleted_flag | skipped_flag | no_data_flag | no_id_flag;
constexpr std::uint8_t largest_size_code = 6;  // the largest a diskette sector has
constexpr std::uint8_t largest_stored_size_code = 7;  // 16 KB; above, a sector has no data block

// No real diskette comes near: its sectors hold no more than about 3 MB, and an 8-inch diskette
// of 77 cylinders of 8 x 1024 unpacks to less than 1 MB.
constexpr std::size_t most_unpacked = std::size_t{16} << 20;
constexpr std::size_t most_expanded = std::size_t{16} << 20;

constexpr SystemText header_crc_fault = "ヘッダのＣＲＣが合いません"_text;
constexpr SystemText data_rate_fault = "データレートの値が不明です"_text;
constexpr SystemText comment_crc_fault = "コメントのＣＲＣが合いません"_text;
constexpr SystemText comment_cut_fault = "コメントがイメージの終わりを越えています"_text;
constexpr SystemText no_end_fault = "イメージの終わりを示すトラックヘッダがありません"_text;
constexpr SystemText track_cut_fault = "トラックヘッダがイメージの終わりを越えています"_text;
constexpr SystemText track_crc_fault = "トラックヘッダのＣＲＣが合いません"_text;
constexpr SystemText sector_cut_fault = "セクタヘッダがイメージの終わりを越えています"_text;
constexpr SystemText flags_fault = "セクタのフラグの値が不明です"_text;
constexpr SystemText data_cut_fault = "セクタデータがイメージの終わりを越えています"_text;
constexpr SystemText block_length_fault = "データブロックの長さがセクタ長と合いません"_text;
constexpr SystemText method_fault = "データの記録方式が不明です"_text;
constexpr SystemText fragment_cut_fault = "繰り返しの指定がデータブロックの終わりを越えています"_text;
constexpr SystemText fragment_kind_fault = "繰り返しの単位が不明です"_text;
constexpr SystemText expanded_length_fault = "展開したデータがセクタ長と合いません"_text;
constexpr SystemText sector_crc_fault = "セクタのＣＲＣが合いません"_text;
constexpr SystemText too_large_fault = "展開したデータが16MBを越えています"_text;
constexpr SystemText old_compression_fault = "Teledisk 2.0 より前の高度圧縮には対応していません"_text;
constexpr SystemText later_volume_fault = "分割されたイメージの2番目以降のファイルには対応していません"_text;

constexpr std::uint8_t crc_low_byte(std::uint16_t crc) { return static_cast<std::uint8_t>(crc); }

// A file that begins with either signature is Teledisk's when its header CRC holds, or when its
// version and data rate are ones Teledisk writes: then a wrong CRC is a broken header rather
// than another format's file that happens to begin with those letters.
bool looks_like_td0_header(std::span<const std::uint8_t> header) {
  const bool signature = (header[0] == 'T' && header[1] == 'D') || (header[0] == 't' && header[1] == 'd');
  if (!signature) return false;
  if (teledisk_crc(header.first(header_crc_at)) == read_le16(header, header_crc_at)) return true;
  return header[version_at] >= first_version && header[version_at] <= last_version &&
         data_rate_known(header[data_rate_at]);
}

// The image the tracks are read from: the file itself, or the header and the unpacked stream.
struct Td0Stream {
  std::span<const std::uint8_t> image;
  std::size_t image_base;    // where the image's first byte lies among the diskette's bytes
  bool unpacked;             // faults lie in the unpacked image
  bool bound_reached;        // the stream unpacks to more than the bound
  std::size_t expanded;      // the bytes the packed sectors so far expanded to, kept or not
  std::vector<std::uint8_t> sector;  // room to expand one sector into, to check its CRC
  ImageReadOptions options;          // the sectors' CRCs by folding, and a stop asked
};

ImageReading fault_at(const Td0Stream& stream, std::size_t offset, SystemText fault) {
  ImageReading reading = image_broken(offset, fault);
  reading.offset_in_unpacked_image = stream.unpacked;
  return reading;
}

// A structure that runs past the end of the image: unless the unpacking stopped at its bound.
ImageReading cut_at(const Td0Stream& stream, std::size_t offset, SystemText fault) {
  return fault_at(stream, offset, stream.bound_reached ? too_large_fault : fault);
}

// What is wrong with a data block, in words.
SystemText block_fault_text(teledisk::BlockFault fault) {
  switch (fault) {
    case teledisk::BlockFault::block_length: return block_length_fault;
    case teledisk::BlockFault::fragment_cut: return fragment_cut_fault;
    case teledisk::BlockFault::fragment_kind: return fragment_kind_fault;
    case teledisk::BlockFault::expanded_length: return expanded_length_fault;
    case teledisk::BlockFault::none: break;
  }
  return {};
}

// Good data above data with a CRC error above none.
constexpr int data_rank(const DisketteSector& sector) {
  return sector.data_unavailable ? 0 : sector.data_crc_error ? 1 : 2;
}

// Teledisk may read a sector more than once and keep each reading, flagging the later ones with
// 01h (though not always): the first copy of an ID with the best data stands for them all, in
// the place of the first.
void keep_one_copy_of_each_id(DisketteTrack& track) {
  // Nearly every track holds each record once, and then no copies.
  std::bitset<256> records;
  bool repeated = false;
  for (const DisketteSector& sector : track.sectors) {
    repeated = repeated || records[sector.id.record];
    records.set(sector.id.record);
  }
  if (!repeated) return;
  std::vector<DisketteSector> kept;
  kept.reserve(track.sectors.size());
  for (const DisketteSector& sector : track.sectors) {
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const DisketteSector& other) {
      return sector_id_key(other.id) == sector_id_key(sector.id);
    });
    if (same == kept.end())
      kept.push_back(sector);
    else if (data_rank(sector) > data_rank(*same))
      *same = sector;
  }
  track.sectors = std::move(kept);
}

ImageReading read_tracks(Td0Stream& stream, std::size_t at, Diskette& diskette) {
  const std::span<const std::uint8_t> image = stream.image;
  const std::uint8_t rate = image[data_rate_at];
  std::vector<bool> track_seen(256 * 2);
  for (;;) {
    if (stop_asked(stream.options)) return {ImageVerdict::stopped};
    const std::size_t track_start = at;
    if (at == image.size()) return cut_at(stream, at, no_end_fault);
    if (image[at] == end_of_image) return image_read();
    if (image.size() - at < track_header_size) return cut_at(stream, at, track_cut_fault);
    const std::uint8_t count = image[at];
    const std::uint8_t head = image[at + 2];
    if (crc_low_byte(teledisk_crc(image.subspan(at, 3))) != image[at + 3]) return fault_at(stream, at + 3, track_crc_fault);
    if ((head & ~(physical_head_bit | head_single_density_bit)) != 0) return fault_at(stream, at + 2, head_fault);
    DisketteTrack track;
    track.cylinder = image[at + 1];
    track.head = head & physical_head_bit;
    track.data_rate = data_rate_of(rate);
    const bool single_density = (head & head_single_density_bit) != 0 || (rate & rate_single_density_bit) != 0;
    at += track_header_size;

    track.sectors.reserve(count);
    for (int s = 0; s < count; ++s) {
      const std::size_t sector_start = at;
      if (image.size() - at < sector_header_size) return cut_at(stream, at, sector_cut_fault);
      // Made where the track keeps it, and let go again when it is not kept: a copy of the
      // record costs more than the rest of its header's reading.
      DisketteSector& sector = track.sectors.emplace_back();
      sector.id = {image[at], image[at + 1], image[at + 2], image[at + 3]};
      const std::uint8_t flags = image[at + flags_at];
      const std::uint8_t crc = image[at + 5];
      if ((flags & ~known_flags) != 0) return fault_at(stream, at + flags_at, flags_fault);
      sector.single_density = single_density;
      sector.deleted_data = (flags & deleted_flag) != 0;
      sector.data_crc_error = (flags & crc_error_flag) != 0;
      at += sector_header_size;

      const bool kept = sector.id.size_code <= largest_size_code;
      if ((flags & (skipped_flag | no_data_flag)) != 0 || sector.id.size_code > largest_stored_size_code) {
        if (crc_low_byte(teledisk_crc(image.subspan(sector_start, 5))) != crc)
          return fault_at(stream, sector_start + 5, sector_crc_fault);
        sector.data_unavailable = true;
        if (!kept) track.sectors.pop_back();
        continue;
      }

      const std::size_t block_start = at;
      if (image.size() - at < 2) return cut_at(stream, at, data_cut_fault);
      const std::size_t block_length = read_le16(image, at);
      if (image.size() - at - 2 < block_length) return cut_at(stream, at, data_cut_fault);
      if (block_length == 0) return fault_at(stream, at, block_length_fault);
      const std::uint8_t method = image[at + 2];
      const std::span<const std::uint8_t> body = image.subspan(at + teledisk::block_body_at, block_length - 1);
      const std::size_t length = sector_length(sector.id.size_code);
      at += 2 + block_length;
      sector.data_offset = stream.image_base + block_start + teledisk::block_body_at;
      std::span<const std::uint8_t> data = body;
      if (method == teledisk::method_raw) {
        if (body.size() != length) return fault_at(stream, block_start, block_length_fault);
      } else if (method == teledisk::method_repeated_pair || method == teledisk::method_runs) {
        // Every expansion counts, a copy's and a 16 KB sector's too: a few bytes stand for one.
        if (stream.expanded + length > most_expanded) return fault_at(stream, block_start, too_large_fault);
        stream.expanded += length;
        // Expanded here once for its CRC, and again wherever its bytes are read.
        stream.sector.resize(length);
        const teledisk::BlockExpansion expansion = teledisk::expand_data_block(method, body, stream.sector);
        if (expansion.fault != teledisk::BlockFault::none)
          return fault_at(stream, block_start + expansion.at, block_fault_text(expansion.fault));
        sector.packing =
            method == teledisk::method_repeated_pair ? SectorPacking::teledisk_pair : SectorPacking::teledisk_runs;
        sector.packed_length = body.size();
        data = stream.sector;
      } else {
        return fault_at(stream, block_start + 2, method_fault);
      }
      if (crc_low_byte(teledisk_crc(data, 0, stream.options.carryless_multiply)) != crc) return fault_at(stream, sector_start + 5, sector_crc_fault);
      sector.data_length = length;
      if (!kept) track.sectors.pop_back();  // 16 KB: no read asks for it
    }

    keep_one_copy_of_each_id(track);
    if (const SystemText* fault = track_bound_passed(track)) return fault_at(stream, track_start, *fault);
    const std::size_t position = static_cast<std::size_t>(track.cylinder) * 2 + static_cast<std::size_t>(track.head);
    if (track_seen[position]) return fault_at(stream, track_start, same_track_fault);
    track_seen[position] = true;
    diskette.tracks.push_back(std::move(track));
  }
}

}  // namespace

ImageReading read_td0_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  std::uint8_t start[header_size];
  if (!source.read(0, start) || !looks_like_td0_header(start)) return {};
  if (teledisk_crc(std::span(start).first(header_crc_at)) != read_le16(start, header_crc_at))
    return image_broken(header_crc_at, header_crc_fault);
  if (!data_rate_known(start[data_rate_at])) return image_broken(data_rate_at, data_rate_fault);
  if (start[volume_at] != 0) return {ImageVerdict::unsupported, volume_at, later_volume_fault};
  const bool advanced = start[0] == 't';
  if (advanced && start[version_at] < first_lzss_version)
    return {ImageVerdict::unsupported, version_at, old_compression_fault};

  const std::span<const std::uint8_t> file = source.bytes();
  if (file.size() < header_size) return {};  // the host could not read the file whole, and says so
  std::vector<std::uint8_t> unpacked;
  Td0Stream stream{file, 0, false, false, 0, {}, options};
  if (advanced) {
    unpacked.assign(start, start + header_size);
    stream.bound_reached =
        teledisk::unpack_advanced_compression(file.subspan(header_size), header_size + most_unpacked, unpacked);
    stream.image = unpacked;
    stream.image_base = file.size();
    stream.unpacked = true;
  }

  diskette = {};
  diskette.file = file;
  diskette.format = "TD0";
  std::size_t at = header_size;
  if ((start[stepping_at] & comment_follows) != 0) {
    const std::span<const std::uint8_t> image = stream.image;
    if (image.size() - at < comment_header_size) return cut_at(stream, at, comment_cut_fault);
    const std::size_t text_length = read_le16(image, at + comment_length_at);
    if (image.size() - at - comment_header_size < text_length) return cut_at(stream, at, comment_cut_fault);
    const std::span<const std::uint8_t> covered = image.subspan(at + 2, comment_header_size - 2 + text_length);
    if (teledisk_crc(covered) != read_le16(image, at)) return fault_at(stream, at, comment_crc_fault);
    at += comment_header_size + text_length;
  }
  const ImageReading reading = read_tracks(stream, at, diskette);
  if (reading.verdict != ImageVerdict::read) return reading;
  diskette.data = std::move(unpacked);
  return reading;
}
