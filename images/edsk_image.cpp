// CPC DSK images, made by the emulator tools of the Amstrad CPC and by disk copiers since: the
// extended layout ("EXTENDED CPC DSK File") and the plain one before it ("MV - CPC").
//
// A disc information block of 100h bytes opens the file:
//   00h  34 bytes  the signature, "EXTENDED CPC DSK File\r\nDisk-Info\r\n" or
//                  "MV - CPCEMU Disk-File\r\nDisk-Info\r\n" (the first 16 or 8 bytes tell them apart)
//   22h  14 bytes  the name of the program that wrote the file
//   30h  1         tracks per side
//   31h  1         sides, 1 or 2
//   32h  2         plain: the length of every track, its track information block included
//   34h  1 each    extended: per track the length of the track in units of 256 bytes, 0 for a
//                  track that was not formatted (it has no block at all); one entry per track
//                  and side, so at most 204 fit before 100h
// The tracks follow from 100h on, in the order cylinder 0 side 0, cylinder 0 side 1, cylinder
// 1 side 0 and so on: that order, not a field, gives a track its place.
//
// Each track begins with a track information block of 100h bytes:
//   00h  "Track-Info\r\n"
//   10h  1   the cylinder, 11h  1  the side: the place once more, not read (the order decides)
//   12h  1   extended: the data rate, 0 not recorded, 1 250 or 300 kbit/s (double density in a
//            300 or a 360 rpm drive), 2 500 kbit/s, 3 1000 kbit/s
//   13h  1   extended: the recording mode, 0 not recorded, 1 FM, 2 MFM
//   14h  1   the size code of the track; plain: every sector's data takes 128 << this bytes
//   15h  1   the number of sectors, at most 29 (their list must end inside the block)
//   16h  1   the GAP 3 length, 17h  1  the filler byte used to format the track
//   18h  8 each, the sector information list, in track order:
//        C, H, R, N of the sector ID; the FDC status registers ST1 and ST2 of the reading that
//        imaged it; extended: the number of data bytes that follow for it (little-endian)
// The sectors' data follow the block, one after the other in the order of the list.
//
// What the status bits mean for a read (those of the NEC uPD765 and its kin):
//   ST1 bit 0 (no address mark), ST2 bit 0 (no data address mark) and ST1 bit 2 (no data: the
//   controller did not find the sector): no data. ST1 bit 5 (a CRC error) with ST2 bit 5 (in
//   the data field): a data CRC error; ST1 bit 5 alone is a CRC error in the ID field, so the
//   sector could not be found: no data. ST2 bit 5 without ST1 bit 5 still names the data field.
//   ST1 bit 4 (overrun: the controller lost bytes of the data): a data CRC error, for the bytes
//   held are not the sector's. ST2 bit 6 (control mark): a deleted data address mark.
//   ST1 bit 7 (end of cylinder) only says the reading went on past the last sector of the track,
//   ST1 bit 1 (not writable) concerns writes, ST2 bits 1 and 4 (bad or wrong cylinder) say the ID
//   names another cylinder, which the ID itself shows, ST2 bits 2 and 3 answer scan commands, and
//   ST1 bits 3 and 6 and ST2 bit 7 are never set: none of these touches a read.
#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "images/diskette_image.h"

namespace {

constexpr char extended_signature[] = "EXTENDED CPC DSK";
constexpr char plain_signature[] = "MV - CPC";
constexpr std::size_t extended_signature_length = sizeof extended_signature - 1;
constexpr std::size_t plain_signature_length = sizeof plain_signature - 1;

constexpr std::size_t disc_information_size = 0x100;
constexpr std::size_t tracks_at = 0x30;
constexpr std::size_t sides_at = 0x31;
constexpr std::size_t plain_track_length_at = 0x32;
constexpr std::size_t track_length_table_at = 0x34;
constexpr std::size_t most_table_entries = disc_information_size - track_length_table_at;  // 204
constexpr std::size_t track_length_unit = 256;

constexpr char track_signature[] = "Track-Info";
constexpr std::size_t track_signature_length = sizeof track_signature - 1;
constexpr std::size_t track_information_size = 0x100;
constexpr std::size_t data_rate_at = 0x12;
constexpr std::size_t recording_mode_at = 0x13;
constexpr std::size_t track_size_code_at = 0x14;
constexpr std::size_t sector_count_at = 0x15;
constexpr std::size_t sector_list_at = 0x18;
constexpr std::size_t sector_entry_size = 8;
constexpr std::size_t most_sectors = (track_information_size - sector_list_at) / sector_entry_size;  // 29
constexpr std::size_t st1_at = 4;
constexpr std::size_t st2_at = 5;
constexpr std::size_t stored_length_at = 6;
constexpr std::uint8_t largest_size_code = 6;

constexpr std::uint8_t last_data_rate = 3;
constexpr std::uint8_t recording_mode_fm = 1;
constexpr std::uint8_t last_recording_mode = 2;

constexpr std::uint8_t st1_no_address_mark = 0x01;
constexpr std::uint8_t st1_no_data = 0x04;
constexpr std::uint8_t st1_overrun = 0x10;
constexpr std::uint8_t st1_crc_error = 0x20;
constexpr std::uint8_t st2_no_data_address_mark = 0x01;
constexpr std::uint8_t st2_crc_error_in_data = 0x20;
constexpr std::uint8_t st2_control_mark = 0x40;

constexpr SystemText disc_information_fault = "ディスク情報ブロックがファイルの終わりを越えています"_text;
constexpr SystemText sides_fault = "面の数が範囲外です"_text;
constexpr SystemText track_count_fault = "トラック数が多すぎます"_text;
constexpr SystemText track_length_fault = "トラックの長さが範囲外です"_text;
constexpr SystemText past_the_end_fault = "トラックがファイルの終わりを越えています"_text;
constexpr SystemText track_signature_fault = "トラック情報ブロックがありません"_text;
constexpr SystemText sector_count_fault = "セクタ数が多すぎます"_text;
constexpr SystemText data_rate_fault = "データレートが範囲外です"_text;
constexpr SystemText recording_mode_fault = "記録方式が範囲外です"_text;

bool starts_with(std::span<const std::uint8_t> bytes, const char* text, std::size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

// 1 stands for 250 and for 300 kbit/s alike, and nothing in the file tells which: it is taken
// for 250, the rate of the double density drives the format was made for.
constexpr int data_rate_of(std::uint8_t rate) {
  constexpr int rates[] = {data_rate_not_recorded, 250, 500, 1000};
  return rates[rate];
}

struct SectorStatus {
  bool unavailable, crc_error, deleted;
};

constexpr SectorStatus status_of(std::uint8_t st1, std::uint8_t st2) {
  const bool data_field_error = (st2 & st2_crc_error_in_data) != 0;
  const bool id_field_error = (st1 & st1_crc_error) != 0 && !data_field_error;
  return {(st1 & (st1_no_address_mark | st1_no_data)) != 0 || (st2 & st2_no_data_address_mark) != 0 || id_field_error,
          data_field_error || (st1 & st1_overrun) != 0, (st2 & st2_control_mark) != 0};
}

// Data longer than the sector: a writer keeps every reading of a weak sector, one after the
// other. The first is read; readings that differ mean its bytes cannot be trusted.
bool readings_differ(std::span<const std::uint8_t> data, std::size_t length) {
  if (data.size() <= length || data.size() % length != 0) return false;
  for (std::size_t at = length; at < data.size(); at += length)
    if (!std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length),
                    data.begin() + static_cast<std::ptrdiff_t>(at)))
      return true;
  return false;
}

// One track from its block at start to end; the plain layout gives every sector a slot of the
// track's size code, the extended one the data length of its entry.
ImageReading read_track(std::span<const std::uint8_t> file, std::size_t start, std::size_t end, bool plain,
                        DisketteTrack& track) {
  if (!starts_with(file.subspan(start), track_signature, track_signature_length))
    return image_broken(start, track_signature_fault);
  const std::uint8_t rate = file[start + data_rate_at];
  const std::uint8_t mode = file[start + recording_mode_at];
  const std::uint8_t track_size_code = file[start + track_size_code_at];
  const std::size_t count = file[start + sector_count_at];
  if (count > most_sectors) return image_broken(start + sector_count_at, sector_count_fault);
  if (!plain && rate > last_data_rate) return image_broken(start + data_rate_at, data_rate_fault);
  if (!plain && mode > last_recording_mode) return image_broken(start + recording_mode_at, recording_mode_fault);
  if (plain && count > 0 && track_size_code > largest_size_code)
    return image_broken(start + track_size_code_at, size_code_fault);
  // The plain layout has neither field: what it holds there is not read.
  track.data_rate = plain ? data_rate_not_recorded : data_rate_of(rate);
  track.density_recorded = !plain && mode != 0;
  const bool single_density = !plain && mode == recording_mode_fm;

  std::size_t at = start + track_information_size;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = start + sector_list_at + i * sector_entry_size;
    DisketteSector sector;
    sector.id = {file[entry], file[entry + 1], file[entry + 2], file[entry + 3]};
    if (sector.id.size_code > largest_size_code) return image_broken(entry + 3, size_code_fault);
    const std::size_t stored = plain ? sector_length(track_size_code) : read_le16(file, entry + stored_length_at);
    if (end - at < stored) return image_broken(entry, past_the_track_fault);
    const std::size_t length = sector_length(sector.id.size_code);
    const SectorStatus status = status_of(file[entry + st1_at], file[entry + st2_at]);
    sector.single_density = single_density;
    sector.deleted_data = status.deleted;
    sector.data_unavailable = status.unavailable;
    // A plain slot longer than the sector is room for the track's largest, not more readings.
    const bool weak = !plain && readings_differ(file.subspan(at, stored), length);
    sector.data_crc_error = status.crc_error || (!status.unavailable && (stored < length || weak));
    // No data bytes: an offset inside the file all the same (see the D88 reader).
    sector.data_offset = stored == 0 ? 0 : at;
    sector.data_length = stored;
    track.sectors.push_back(sector);
    at += stored;
  }
  if (has_two_sectors_with_one_id(track)) return image_broken(start, same_id_fault);
  return image_read();
}

}  // namespace

ImageReading read_edsk_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  // A file too short for the whole signature may still begin with either.
  std::uint8_t head[extended_signature_length];
  const std::span<std::uint8_t> start(head, std::min<std::uint64_t>(source.size(), sizeof head));
  if (!source.read(0, start)) return {};
  const bool plain = starts_with(start, plain_signature, plain_signature_length);
  if (!plain && !starts_with(start, extended_signature, extended_signature_length)) return {};
  const std::span<const std::uint8_t> file = source.bytes();
  if (file.size() < disc_information_size) return image_broken(0, disc_information_fault);
  const std::size_t sides = file[sides_at];
  if (sides < 1 || sides > 2) return image_broken(sides_at, sides_fault);
  const std::size_t tracks = file[tracks_at] * sides;
  if (!plain && tracks > most_table_entries) return image_broken(tracks_at, track_count_fault);
  const std::size_t plain_length = read_le16(file, plain_track_length_at);
  if (plain && tracks > 0 && plain_length < track_information_size)
    return image_broken(plain_track_length_at, track_length_fault);

  diskette = {};
  diskette.file = file;
  diskette.format = "EDSK";
  diskette.layout = plain ? "plain" : "extended";
  std::size_t at = disc_information_size;
  for (std::size_t index = 0; index < tracks; ++index) {
    if (stop_asked(options)) return {ImageVerdict::stopped};
    const std::size_t length = plain ? plain_length : file[track_length_table_at + index] * track_length_unit;
    if (length == 0) continue;  // not formatted
    if (file.size() - at < length) return image_broken(at, past_the_end_fault);
    DisketteTrack track;
    track.cylinder = static_cast<int>(index / sides);
    track.head = static_cast<int>(index % sides);
    const ImageReading reading = read_track(file, at, at + length, plain, track);
    if (reading.verdict != ImageVerdict::read) return reading;
    // 29 sectors of 8 KB held short claim more than a track carries.
    if (const SystemText* fault = track_bound_passed(track)) return image_broken(at, *fault);
    diskette.tracks.push_back(std::move(track));
    at += length;
  }
  return image_read();
}
