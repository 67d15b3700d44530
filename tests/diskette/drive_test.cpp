// The drive over diskette images: the same diskette in every format reads back the same, each
// fault an image records gives its status, and broken images end in a diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <bit>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diskette/disk_bios.h"
#include "diskette/sector_address.h"
#include "driver/reports.h"
#include "images/teledisk_compression.h"
#include "library/internals.h"
#include "base/sjis_literal.h"
#include "tests/support/captured_console.h"
#include "tests/support/image_bytes.h"
#include "tests/support/changed_bytes.h"
#include "tests/support/image_drive.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/td0_writer.h"
#include "tools/flux_writer.h"
#include "tests/support/conversion_run.h"
#include "tests/support/temporary_directory.h"
#include "tarvexin/tarvexin.h"
#include "images/byte_source.h"
#include "images/imd_writer.h"
#include <array>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

Bytes bytes_of(const Diskette& diskette, const DisketteSector& sector) {
  return sector_bytes(diskette, sector, sector.data_length);
}

// Every sector gets bytes of its own, except every fifth record, which holds one value, so that
// compressed IMD has sectors of both kinds. The volume label keeps its mark.
Diskette patterned_diskette(int data_sector_size, int cylinders) {
  Diskette diskette = formatted_exchange_diskette(data_sector_size, cylinders);
  for (const DisketteTrack& track : diskette.tracks)
    for (const DisketteSector& sector : track.sectors) {
      const int c = track.cylinder, h = track.head, r = sector.id.record;
      if (c == 0 && h == 0 && r == 7) continue;
      for (std::size_t i = 0; i < sector.data_length; ++i)
        diskette.data[sector.data_offset + i] =
            static_cast<std::uint8_t>(r % 5 == 0 ? c * 7 + h * 3 + r : c * 31 + h * 17 + r * 7 + i);
    }
  return diskette;
}

// The image file read as the program reads the image of a drive: the image, or the lines the
// program shows when it cannot be (its diagnostic and, at the first sector asked for, "drive not
// ready").
struct ImageRead {
  std::optional<tarvexin::Image> image;
  std::string diagnostic;
};

ImageRead read_image(const std::string& path) {
  auto image = tarvexin::open_image(path);
  if (image) return {std::move(*image), {}};
  const CapturedRun run = capture_run([&](Console& console) {
    report_image_error(console, path, image.error());
    report_disk_error(console, not_ready_status);
  });
  return {std::nullopt, run.standard_error};
}

const Drive& drive_of(const ImageRead& read) { return read.image->internals().drive; }

struct Read {
  int cylinder, head, record;
  std::uint16_t status;
  Bytes bytes;
};

// Reads every sector of the diskette in the image through read_sector, in diskette order.
std::vector<Read> read_every_sector(const Drive& drive, int data_sector_size, int cylinders) {
  std::vector<Read> reads;
  const DisketteGeometry geometry = diskette_2d_geometry(static_cast<std::int16_t>(data_sector_size));
  SectorRoom room;
  for (SectorAddress address = sector_address(1, geometry); address.cylinder < cylinders;
       advance_address(address, geometry)) {
    const SectorRead read = read_sector(drive, address, geometry, room);
    reads.push_back({address.cylinder, address.head, address.record, disk_status(read), Bytes(read.bytes.begin(), read.bytes.end())});
  }
  return reads;
}

struct Writing {
  const char* name;
  std::function<Bytes(const Diskette&)> write;
};

TEST(DisketteImage, TheSameDisketteReadsBackAlikeFromEveryFormat) {
  const Writing writings[] = {
      {"IMD", [](const Diskette& d) { return imd_image(d); }},
      {"IMD compressed", [](const Diskette& d) { return imd_image(d, {.compress = true}); }},
      {"IMD with cylinder and head maps",
       [](const Diskette& d) { return imd_image(d, {.compress = true, .cylinder_map = true, .head_map = true}); }},
      {"D88", [](const Diskette& d) { return d88_image(d); }},
      {"D88 as odd writers leave it",
       [](const Diskette& d) {
         return d88_image(d, {.short_track_table = true, .tracks_in_reverse = true, .absent_tracks_at_end = true,
                              .big_endian_sector_counts = true});
       }},
      {"D88 with FM sectors marked MFM",
       [](const Diskette& d) {
         Diskette all_mfm = d;
         for (DisketteSector& sector : all_mfm.tracks[0].sectors) sector.single_density = false;
         return d88_image(all_mfm);
       }},
      {"D88 set of two disks",
       [](const Diskette& d) {
         Bytes set = d88_image(d);
         const Bytes second = d88_image(formatted_exchange_diskette(256, 2));
         set.insert(set.end(), second.begin(), second.end());
         return set;
       }},
      {"EDSK", [](const Diskette& d) { return edsk_image(d); }},
      {"EDSK with a data rate and no recording mode",
       [](const Diskette& d) {
         Diskette unmarked = d;
         for (DisketteTrack& track : unmarked.tracks) {
           track.data_rate = 500;
           track.density_recorded = false;
         }
         return edsk_image(unmarked);
       }},
      {"plain DSK", [](const Diskette& d) { return edsk_image(d, {.plain = true}); }},
      {"raw compact", [](const Diskette& d) { return raw_image(d, RawLayout::compact); }},
      {"raw padded", [](const Diskette& d) { return raw_image(d, RawLayout::padded); }},
      {"TD0", [](const Diskette& d) { return td0_image(d); }},
      {"TD0 of raw sectors, no comment",
       [](const Diskette& d) { return td0_image(d, {.comment = false, .repeat_methods = false}); }},
      {"TD0 with advanced compression", [](const Diskette& d) { return td0_image(d, {.advanced_compression = true}); }},
      {"SCP with jitter, read at 300 rpm", [](const Diskette& d) { return image_of(d, ImageFormat::scp); }},
      {"HFE v3 read at 300 rpm", [](const Diskette& d) { return image_of(d, ImageFormat::hfe); }},
      {"HFE v1", [](const Diskette& d) { return hfe_image(d, HfeVersion::v1); }},
  };
  constexpr int cylinders = 3;
  for (int size : {256, 512, 1024}) {
    const Diskette diskette = patterned_diskette(size, cylinders);
    for (const Writing& writing : writings) {
      SCOPED_TRACE(::testing::Message() << writing.name << ", " << size << "-byte sectors");
      const ImageDrive drive('A', writing.write(diskette));
      const ImageRead image = read_image(drive.path());
      ASSERT_TRUE(image.image) << image.diagnostic;
      const std::vector<Read> reads = read_every_sector(drive_of(image), size, cylinders);
      const int data_sectors = data_sectors_per_track(size);
      ASSERT_EQ(reads.size(), 52u + (cylinders - 1) * 2u * data_sectors);
      Diskette expected = diskette;
      for (const Read& read : reads) {
        SCOPED_TRACE(::testing::Message() << read.cylinder << "/" << read.head << "/" << read.record);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.bytes, bytes_of(expected, sector_at(expected, read.cylinder, read.head, read.record)));
      }
    }
  }
}

constexpr std::uint8_t untouched = 0x11;

struct DriveAnswer {
  bool image_read;
  std::uint16_t status;  // the disk BIOS status of the read
  Bytes buffer;          // 1,024 bytes, the sector's at the start where the read gives them
  std::int16_t revolution = no_revolution;  // of a flux capture, that the copy was read in
};

// Reads one sector of the image at the path in the track format the mode byte gives (FM when
// bit 7 is set, the size code in the low bits), as the disk BIOS's drive mode gave it.
DriveAnswer ask_drive(const std::string& path, int cylinder, int head, int record, std::uint8_t mode,
                      std::uint8_t sectors_per_track = 26) {
  DriveAnswer answer{false, 0, Bytes(1024, untouched)};
  const ImageRead image = read_image(path);
  if (!image.image) return answer;
  answer.image_read = true;
  SectorAddress address;
  address.number = cylinder * 1000 + head * 100 + record;
  address.cylinder = static_cast<std::int16_t>(cylinder);
  address.head = static_cast<std::int16_t>(head);
  address.record = static_cast<std::int16_t>(record);
  const TrackFormat format{(mode & 0x80) != 0, static_cast<std::uint8_t>(mode & 0x03), sectors_per_track};
  SectorRoom room;
  const SectorRead read = drive_of(image).read(address, format, room);
  answer.status = disk_status(read);
  answer.revolution = read.revolution;
  std::copy(read.bytes.begin(), read.bytes.end(), answer.buffer.begin());
  return answer;
}

enum FormatBit {
  imd = 1,
  imd_compressed = 2,
  d88 = 4,
  raw = 8,
  td0 = 16,
  td0_advanced = 32,
  edsk = 64,
  dsk = 128,
  scp = 256,
  hfe = 512,
  kryoflux = 1024,
  flux = scp | hfe | kryoflux,
  all_formats = 2047,
  // the sector formats that record marks and faults
  with_marks = imd | imd_compressed | d88 | td0 | td0_advanced | edsk | dsk,
  with_density = imd | imd_compressed | raw | td0 | td0_advanced | edsk,  // those whose density holds
};
constexpr FormatBit format_bits[] = {imd, imd_compressed, d88, raw, td0, td0_advanced, edsk, dsk, scp, hfe, kryoflux};
constexpr ImageFormat image_formats[] = {ImageFormat::imd, ImageFormat::imd_compressed, ImageFormat::d88,
                                         ImageFormat::raw, ImageFormat::td0, ImageFormat::td0_advanced,
                                         ImageFormat::edsk, ImageFormat::dsk, ImageFormat::scp,
                                         ImageFormat::hfe, ImageFormat::kryoflux};

ImageFormat image_format(FormatBit format) { return image_formats[std::countr_zero(unsigned{format})]; }

// The image's files, and the one that names it. Compressed IMD here without maps.
std::pair<std::map<std::string, Bytes>, std::string> image_as(FormatBit format, const Diskette& diskette) {
  if (format == imd_compressed) return {{{"diskette.img", imd_image(diskette, {.compress = true})}}, "diskette.img"};
  return {image_files_of(diskette, image_format(format)), image_name_of(image_format(format))};
}

const char* format_name(FormatBit format) { return ::format_name(image_format(format)); }

// The sector the faults land on: one value throughout, so compressed IMD stores it compressed.
constexpr int fault_cylinder = 1, fault_head = 0, fault_record = 3;
constexpr std::uint8_t fault_fill = 0x5A;

DisketteSector& faulted(Diskette& diskette) { return sector_at(diskette, fault_cylinder, fault_head, fault_record); }

// A sector of 512 bytes among the 256-byte ones of its track.
void make_longer(Diskette& diskette) {
  DisketteSector& sector = faulted(diskette);
  sector.id.size_code = 2;
  sector.data_offset = diskette.data.size();
  sector.data_length = 512;
  diskette.data.insert(diskette.data.end(), 512, fault_fill);
}

struct FaultRow {
  const char* what;
  std::function<void(Diskette&)> damage;
  int formats;
  int cylinder, head, record;
  std::uint8_t mode;
  std::uint16_t status;
  bool bytes_copied;
  std::uint8_t sectors_per_track = 26;
};

TEST(DisketteImage, EachFaultAnImageRecordsGivesItsStatus) {
  const auto none = [](Diskette&) {};
  const auto all_mfm = [](Diskette& d) {
    for (DisketteSector& sector : d.tracks[0].sectors) sector.single_density = false;
  };
  const FaultRow table[] = {
      {"nothing wrong", none, all_formats, 1, 0, 3, 0x01, 0x0000, true},
      {"deleted data mark", [](Diskette& d) { faulted(d).deleted_data = true; }, with_marks | flux, 1, 0,
       3, 0x01, 0x8004, true},
      {"data CRC error", [](Diskette& d) { faulted(d).data_crc_error = true; }, with_marks | flux, 1, 0,
       3, 0x01, 0x8010, true},
      {"deleted, with a CRC error",
       [](Diskette& d) { faulted(d).deleted_data = faulted(d).data_crc_error = true; }, with_marks | flux,
       1, 0, 3, 0x01, 0x8014, true},
      {"data unavailable (in flux: an ID without its data mark)", [](Diskette& d) { faulted(d).data_unavailable = true; },
       with_marks | flux, 1, 0, 3, 0x01, 0x8008, false},
      {"no such record", [](Diskette& d) { remove_sector(d, 1, 0, 3); }, with_marks | flux, 1, 0, 3,
       0x01, 0x8008, false},
      {"no such track", [](Diskette& d) { remove_track(d, 1, 0); }, with_marks | flux, 1, 0, 3, 0x01,
       0x8008, false},
      {"a sector whose ID names another cylinder", [](Diskette& d) { faulted(d).id.cylinder = 9; },
       with_marks | flux, 1, 0, 3, 0x01, 0x8008, false},
      {"a sector whose ID names another head", [](Diskette& d) { faulted(d).id.head = 1; },
       with_marks | flux, 1, 0, 3, 0x01, 0x8008, false},
      {"a cylinder beyond the image", none, all_formats, 2, 0, 3, 0x01, 0x8008, false},
      {"another sector length asked", none, all_formats, 1, 0, 3, 0x02, 0x8008, false},
      {"a sector of another length", make_longer, with_marks | flux, 1, 0, 3, 0x01, 0x8008, false},
      {"the 512-byte sector of that track", make_longer, with_marks | flux, 1, 0, 3, 0x02, 0x0000, true},
      {"the other sectors of that track", make_longer, with_marks, 1, 0, 2, 0x01, 0x0000, true},
      {"MFM asked of an FM track", none, with_density | flux, 0, 0, 3, 0x00, 0x8008, false},
      {"FM asked of an MFM track", none, with_density | flux, 0, 1, 3, 0x81, 0x8008, false},
      {"FM sectors marked MFM", all_mfm, imd | imd_compressed | td0 | td0_advanced | edsk, 0, 0, 3, 0x80, 0x8008, false},
      {"FM sectors marked MFM: D88 matches by ID alone", all_mfm, d88, 0, 0, 3, 0x80, 0x0000, true},
      {"no recording mode: a CPC DSK matches by ID alone",
       [](Diskette& d) {
         for (DisketteTrack& track : d.tracks) track.density_recorded = false;
       },
       edsk | dsk, 0, 0, 3, 0x00, 0x0000, true},
      {"a record beyond the mode's sectors per track", none, all_formats, 1, 0, 3, 0x01, 0x8008, false, 2},
  };
  for (const FaultRow& row : table) {
    for (FormatBit format : format_bits) {
      if ((row.formats & format) == 0) continue;
      SCOPED_TRACE(::testing::Message() << row.what << " in " << format_name(format));
      Diskette diskette = formatted_exchange_diskette(256, 2);
      const Bytes fill(256, fault_fill);
      put_sector_bytes(diskette, fault_cylinder, fault_head, fault_record, fill);
      row.damage(diskette);
      const auto [files, named] = image_as(format, diskette);
      const ImageDrive drive('A', files, named);
      const DriveAnswer answer = ask_drive(drive.path(), row.cylinder, row.head, row.record, row.mode, row.sectors_per_track);
      EXPECT_TRUE(answer.image_read);
      EXPECT_EQ(answer.status, row.status);
      const std::size_t length = std::size_t{128} << (row.mode & 3);
      Bytes expected(1024, untouched);
      if (row.bytes_copied) {
        const Bytes held = bytes_of(diskette, sector_at(diskette, row.cylinder, row.head, row.record));
        std::copy(held.begin(), held.end(), expected.begin());
        ASSERT_EQ(held.size(), length);
      }
      EXPECT_EQ(answer.buffer, expected);
    }
  }
}

// What only flux shows: a weak sector reads as a CRC error with the reading seen most often (the
// two revolutions after the first); a sector read with two good CRCs and different data reads the
// first. Each read says the revolution its copy came from; a sector image's, none.
TEST(DisketteImage, AWeakSectorIsACrcErrorAndAConflictingOneReadsItsFirstGoodCopy) {
  Diskette diskette = patterned_diskette(256, 2);
  const FluxWriting writing = {.jitter_ns = 100, .weak = {{1, 0, 3}}, .conflicting = {{1, 0, 4}}};
  Bytes weak = bytes_of(diskette, sector_at(diskette, 1, 0, 3));
  for (std::size_t i = 0; i < 16; ++i) weak[i] ^= 0x55;
  const std::pair<const char*, std::map<std::string, Bytes>> images[] = {
      {"SCP", {{"diskette.scp", scp_image(diskette, writing)}}},
      {"KryoFlux", kryoflux_set(diskette, writing)},
  };
  for (const auto& [name, files] : images) {
    SCOPED_TRACE(name);
    const ImageDrive drive('A', files, files.begin()->first);
    const DriveAnswer weak_answer = ask_drive(drive.path(), 1, 0, 3, 0x01);
    EXPECT_EQ(weak_answer.status, 0x8010);
    EXPECT_EQ(Bytes(weak_answer.buffer.begin(), weak_answer.buffer.begin() + 256), weak);
    EXPECT_EQ(weak_answer.revolution, 1);
    const DriveAnswer conflict_answer = ask_drive(drive.path(), 1, 0, 4, 0x01);
    EXPECT_EQ(conflict_answer.status, 0);
    EXPECT_EQ(conflict_answer.revolution, 0);
    EXPECT_EQ(Bytes(conflict_answer.buffer.begin(), conflict_answer.buffer.begin() + 256),
              bytes_of(diskette, sector_at(diskette, 1, 0, 4)));
  }
  const ImageDrive sectors('A', imd_image(diskette));
  EXPECT_EQ(ask_drive(sectors.path(), 1, 0, 4, 0x01).revolution, no_revolution);
}

TEST(DisketteImage, D88DataLengthsSayHowManyBytesFollow) {
  Diskette diskette = patterned_diskette(256, 2);
  const Bytes short_data = bytes_of(diskette, sector_at(diskette, 1, 0, 3));
  sector_at(diskette, 1, 0, 3).data_length = 100;
  DisketteSector& longer = sector_at(diskette, 1, 0, 4);
  const Bytes long_data = bytes_of(diskette, longer);
  longer.data_offset = diskette.data.size();
  longer.data_length = 300;
  diskette.data.insert(diskette.data.end(), long_data.begin(), long_data.end());
  diskette.data.insert(diskette.data.end(), 44, 0xEE);
  const ImageDrive drive('A', d88_image(diskette));

  // Short data reads as a data CRC error, the missing bytes as 00h.
  const DriveAnswer shorter = ask_drive(drive.path(), 1, 0, 3, 0x01);
  EXPECT_EQ(shorter.status, 0x8010);
  Bytes expected(1024, untouched);
  std::copy(short_data.begin(), short_data.begin() + 100, expected.begin());
  std::fill(expected.begin() + 100, expected.begin() + 256, 0);
  EXPECT_EQ(shorter.buffer, expected);

  // Longer data is read as far as the sector goes, and the walk goes on past all of it.
  for (int record : {4, 5}) {
    SCOPED_TRACE(record);
    const DriveAnswer answer = ask_drive(drive.path(), 1, 0, record, 0x01);
    EXPECT_EQ(answer.status, 0);
    const Bytes held = record == 4 ? long_data : bytes_of(diskette, sector_at(diskette, 1, 0, record));
    EXPECT_EQ(Bytes(answer.buffer.begin(), answer.buffer.begin() + 256), held);
  }
}

// A D88 sector may hold no data bytes at all, also the last one of the disk, where its data
// would begin at the end of the file: it reads as a data CRC error, all 00h.
TEST(DisketteImage, AD88SectorWithoutDataBytesAtTheEndOfTheDiskReadsAsACrcError) {
  Diskette diskette = patterned_diskette(256, 2);
  sector_at(diskette, 1, 1, 26).data_length = 0;
  const ImageDrive drive('A', d88_image(diskette));
  const DriveAnswer answer = ask_drive(drive.path(), 1, 1, 26, 0x01);
  EXPECT_EQ(answer.status, 0x8010);
  Bytes expected(1024, untouched);
  std::fill(expected.begin(), expected.begin() + 256, 0);
  EXPECT_EQ(answer.buffer, expected);
}

// An extended CPC DSK says per sector how many data bytes follow: fewer than the sector holds
// read as a data CRC error, the missing bytes 00h; more are several readings of a weak sector,
// of which the first is read, with a data CRC error when the readings differ.
TEST(DisketteImage, EdskDataLengthsSayHowManyBytesFollow) {
  struct Row {
    const char* what;
    std::size_t length;                      // of the data the file holds for 1/0/3
    std::function<void(Bytes&)> change;      // what follows the first reading
    std::uint16_t status;
  };
  const Row table[] = {
      {"100 bytes", 100, [](Bytes&) {}, 0x8010},
      {"no bytes", 0, [](Bytes&) {}, 0x8010},
      {"two readings alike", 512, [](Bytes&) {}, 0x0000},
      {"three readings, the last unlike the others", 768, [](Bytes& data) { data.back() ^= 0x01; }, 0x8010},
      {"300 bytes: a reading and a part", 300, [](Bytes& data) { data.back() ^= 0x01; }, 0x0000},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    Diskette diskette = patterned_diskette(256, 2);
    DisketteSector& sector = sector_at(diskette, 1, 0, 3);
    const Bytes reading = bytes_of(diskette, sector);
    Bytes data;
    while (data.size() < row.length) data.insert(data.end(), reading.begin(), reading.end());
    data.resize(row.length);
    row.change(data);
    sector.data_offset = diskette.data.size();
    sector.data_length = data.size();
    diskette.data.insert(diskette.data.end(), data.begin(), data.end());
    const ImageDrive drive('A', edsk_image(diskette));

    const DriveAnswer answer = ask_drive(drive.path(), 1, 0, 3, 0x01);
    EXPECT_EQ(answer.status, row.status);
    Bytes expected(1024, untouched);
    std::fill(expected.begin(), expected.begin() + 256, 0);
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 256), expected.begin());
    EXPECT_EQ(answer.buffer, expected);
    // The walk goes on past all of it.
    const DriveAnswer next = ask_drive(drive.path(), 1, 0, 4, 0x01);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(Bytes(next.buffer.begin(), next.buffer.begin() + 256), bytes_of(diskette, sector_at(diskette, 1, 0, 4)));
  }
}

TEST(DisketteImage, RawSingleDensityDumpsHoldOneHeadUpToAFullSideAndTwoBeyond) {
  constexpr std::uint8_t volume_mark[] = {0xE5, 0xD6, 0xD3, 0xF1};
  for (int heads : {1, 2}) {
    SCOPED_TRACE(heads);
    Diskette diskette;
    for (int cylinder = 0; cylinder < 77; ++cylinder)
      for (int head = 0; head < heads; ++head) add_formatted_track(diskette, cylinder, head, true, 0, 26);
    put_sector_bytes(diskette, 0, 0, 7, volume_mark);
    const Bytes last_sector(128, 0x77);
    put_sector_bytes(diskette, 76, heads - 1, 26, last_sector);
    const ImageDrive drive('A', raw_image(diskette, RawLayout::compact));
    const DriveAnswer answer = ask_drive(drive.path(), 76, heads - 1, 26, 0x80);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(Bytes(answer.buffer.begin(), answer.buffer.begin() + 128), last_sector);
  }
}

// Blank cylinders after cylinder 0 of a compact raw dump of 256-byte sectors.
Bytes raw_dump_of(std::size_t cylinders) {
  Bytes dump = raw_image(formatted_exchange_diskette(256, 1), RawLayout::compact);
  dump.resize(dump.size() + (cylinders - 1) * 2 * 26 * 256, 0x40);
  return dump;
}

// A sector ID holds the cylinder in one byte: cylinder 255 is the last a dump can hold (one more
// is no diskette, below).
TEST(DisketteImage, ARawDumpReachesCylinder255) {
  Bytes dump = raw_dump_of(256);
  std::fill(dump.end() - 256, dump.end(), 0x77);
  const ImageDrive drive('A', dump);
  const DriveAnswer answer = ask_drive(drive.path(), 255, 1, 26, 0x01);
  EXPECT_TRUE(answer.image_read);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(Bytes(answer.buffer.begin(), answer.buffer.begin() + 256), Bytes(256, 0x77));
}

// Cylinder 0 of a real diskette, a compact raw dump of 9,984 bytes: also three single density
// tracks by its size, which its volume label rules out.
TEST(DisketteImage, ARealCylinder0DumpReadsAsTheCompactLayout) {
  const std::string dump_path = std::string(TARVEXIN_REALDATA_DIR) + "/sord_m68_cyl0_derived.raw";
  if (!file_exists(dump_path)) GTEST_SKIP() << "no " << dump_path << " here: the real diskette bytes of ../shared/realdata are not beside the project";
  const std::string dump = read_file(dump_path);
  struct Slice {
    int head, record;
    std::uint8_t mode;
    std::size_t offset, length;
  };
  for (const Slice& slice : {Slice{0, 7, 0x80, 768, 128}, Slice{0, 8, 0x80, 896, 128}, Slice{1, 1, 0x01, 3328, 256},
                             Slice{1, 26, 0x01, 3328 + 25 * 256, 256}}) {
    SCOPED_TRACE(slice.offset);
    const DriveAnswer answer = ask_drive(dump_path, 0, slice.head, slice.record, slice.mode);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(std::string(answer.buffer.begin(), answer.buffer.begin() + static_cast<std::ptrdiff_t>(slice.length)),
              dump.substr(slice.offset, slice.length));
  }
}

std::string not_ready_report() {
  return "\n\x1b[1m" + std::string("ドライブの準備が出来ていません.\n"_sjis) + "\x1b[0m";
}

std::string unknown_format_line(const std::string& path) {
  return std::string("イメージファイルの形式が分かりません : "_sjis) + path + "\n";
}

Bytes read_at(const Drive& drive, std::int32_t number, std::int16_t data_sector_size = 256) {
  const DisketteGeometry geometry = diskette_2d_geometry(data_sector_size);
  SectorRoom room;
  const SectorRead read = read_sector(drive, sector_address(number, geometry), geometry, room);
  return Bytes(read.bytes.begin(), read.bytes.end());
}

// A sector image held as it is (raw) and one a TD0 keeps packed and expands at each read.
struct HeldImage {
  const char* what;
  Bytes image;
};
std::vector<HeldImage> held_images(const Diskette& diskette) {
  return {{"raw", raw_image(diskette, RawLayout::compact)}, {"TD0", td0_image(diskette)}};
}

// An image stays as it was when it was opened: whatever its file becomes afterwards (emptied,
// cut short, changed; the lease's break copies the mapped bytes first), every sector reads as it
// was, of either kind. Opened again, the file is what it is now.
TEST(DisketteImage, AnImageReadsAsItWasReadWhateverItsFileBecomesAfterwards) {
  const Diskette diskette = patterned_diskette(256, 3);
  for (const HeldImage& row : held_images(diskette)) {
    SCOPED_TRACE(row.what);
    const ImageDrive drive('A', row.image);
    const ImageRead image = read_image(drive.path());
    ASSERT_TRUE(image.image) << image.diagnostic;
    Diskette expected = diskette;
    EXPECT_EQ(read_at(drive_of(image), 7), bytes_of(expected, sector_at(expected, 0, 0, 7)));
    // Cylinder 2 lies in the second half of either file; its fifth record is one value throughout.
    write_file(drive.path(), std::string(row.image.begin(), row.image.begin() + row.image.size() / 2));
    EXPECT_EQ(read_at(drive_of(image), 2005), bytes_of(expected, sector_at(expected, 2, 0, 5)));
    write_file(drive.path(), "");
    EXPECT_EQ(read_at(drive_of(image), 1001), bytes_of(expected, sector_at(expected, 1, 0, 1)));
    EXPECT_EQ(read_image(drive.path()).diagnostic, unknown_format_line(drive.path()) + not_ready_report());
  }
}

// Where the system does not tell of a cut (no lease: the file stays mapped), the sectors before
// it read as they were; the first read that meets the cut is not ready, and so is every read
// after it, of either kind; the error names the image, whose diagnostic comes before "drive not ready".
TEST(DisketteImage, AnImageCutUnderItsMappingIsNotReadyFromThereOn) {
  const Diskette diskette = patterned_diskette(256, 3);
  for (const HeldImage& row : held_images(diskette)) {
    SCOPED_TRACE(row.what);
    const ImageDrive drive('A', row.image);
    auto loaded = load_image_file(drive.path(), {}, [](int) { return 0; });
    ASSERT_TRUE(loaded);
    std::vector<std::unique_ptr<LoadedImage>> images;
    images.push_back(std::move(*loaded));
    const tarvexin::Image image = tarvexin::Image::Internals::make(std::move(images), VolumeRules::every_type);
    const Drive& cut_drive = image.internals().drive;
    const DisketteGeometry geometry = diskette_2d_geometry(256);
    SectorRoom room;
    const auto read_of = [&](std::int32_t number) {
      return read_sector(cut_drive, sector_address(number, geometry), geometry, room);
    };
    Diskette expected = diskette;
    EXPECT_EQ(read_at(cut_drive, 7), bytes_of(expected, sector_at(expected, 0, 0, 7)));
    EXPECT_EQ(tarvexin::in_image(image, {}).cut_image, "");
    // Cylinder 2 lies in the second half of either file.
    write_file(drive.path(), std::string(row.image.begin(), row.image.begin() + row.image.size() / 2));
    const SectorRead at_the_cut = read_of(2005);
    EXPECT_EQ(at_the_cut.status, SectorStatus::not_ready);
    EXPECT_EQ(read_of(7).status, SectorStatus::not_ready);
    const tarvexin::Error error =
        tarvexin::in_image(image, {tarvexin::Error::Kind::disk_error, {}, disk_status(at_the_cut)});
    EXPECT_EQ(error.cut_image, drive.path());
    const CapturedRun run = capture_run([&](Console& console) { report_error(console, error, "", ""); });
    EXPECT_EQ(run.standard_error, std::string("イメージファイルを読めません : "_sjis) + drive.path() + " (" +
                                      std::strerror(EIO) + ")\n" + not_ready_report());
  }
}

TEST(DisketteImage, EachImageReadsItsOwnSectorsAndADriveWithoutOneIsNotReady) {
  Diskette in_a = formatted_exchange_diskette(512, 2), in_b = formatted_exchange_diskette(512, 2);
  put_sector_bytes(in_a, 1, 1, 15, Bytes(512, 0xA1));
  put_sector_bytes(in_b, 1, 1, 15, Bytes(512, 0xB1));
  const ImageDrive a('A', d88_image(in_a));
  const ImageDrive b('B', imd_image(in_b));
  const ImageRead image_a = read_image(a.path()), image_b = read_image(b.path());
  ASSERT_TRUE(image_a.image && image_b.image);
  EXPECT_EQ(read_at(drive_of(image_a), 1115, 512), Bytes(512, 0xA1));
  EXPECT_EQ(read_at(drive_of(image_b), 1115, 512), Bytes(512, 0xB1));
  SectorRoom room;
  const DisketteGeometry geometry = diskette_2d_geometry(512);
  EXPECT_EQ(disk_status(read_sector(Drive(), sector_address(1115, geometry), geometry, room)), not_ready_status);
}

// Broken images, from a sound one of cylinder 0 alone with a byte or two changed.
Bytes cylinder_0_imd() { return imd_image(formatted_exchange_diskette(256, 1)); }
Bytes cylinder_0_d88() { return d88_image(formatted_exchange_diskette(256, 1)); }
Bytes cylinder_0_raw() { return raw_image(formatted_exchange_diskette(256, 1), RawLayout::compact); }
Bytes cylinder_0_edsk(bool plain) { return edsk_image(formatted_exchange_diskette(256, 1), {.plain = plain}); }

// IMD: the first track record follows the 1Ah; one of cylinder 0 head 0 is 5 + 26 + 26 x 129 bytes.
std::size_t imd_first_track(const Bytes& image) {
  return static_cast<std::size_t>(std::find(image.begin(), image.end(), 0x1A) - image.begin()) + 1;
}
constexpr std::size_t imd_fm_track = 5 + 26 + 26 * 129;
// D88: the tracks follow the 2B0h-byte header; a sector of cylinder 0 head 0 is 16 + 128 bytes.
constexpr std::size_t d88_first_track = 0x2B0;
constexpr std::size_t d88_fm_sector = 16 + 128;
// CPC DSK: the tracks follow the 100h-byte disc information block; a track information block
// is 100h bytes, its sector list at 18h, 8 bytes a sector; cylinder 0 head 0 is 100h + 26 x 128
// bytes. The plain layout gives both tracks the length of head 1's, 100h + 26 x 256.
constexpr std::size_t edsk_track_0 = 0x100, edsk_track_1 = edsk_track_0 + 0x100 + 26 * 128;
constexpr std::size_t edsk_sector_list = edsk_track_0 + 0x18;
constexpr std::size_t dsk_track_1 = edsk_track_0 + 0x100 + 26 * 256;

struct BrokenRow {
  const char* what;
  Bytes image;
  std::optional<std::size_t> offset;  // nothing: no reader knows the file
  const char* fault = nullptr;
};

TEST(DisketteImage, ABrokenImageGetsOneDiagnosticAndTheDriveIsNotReady) {
  const Bytes imd = cylinder_0_imd();
  const std::size_t t0 = imd_first_track(imd), t1 = t0 + imd_fm_track;
  const Bytes d88 = cylinder_0_d88();
  const Bytes edsk = cylinder_0_edsk(false), dsk = cylinder_0_edsk(true);
  const std::size_t beyond = d88.size() + 16;
  // Head 1 first in the file: its first sector's data runs one byte into the track of head 0.
  const Bytes reversed = d88_image(formatted_exchange_diskette(256, 1), {.tracks_in_reverse = true});
  const std::size_t overrun = 26 * (16 + 256) - 16 + 1;
  const std::string header = "IMD 1.18: 01/04/1990 09:00:00\r\n";
  Bytes odd_length(header.begin(), header.end());
  for (std::uint8_t b : {0x1A, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x01, 0x2C, 0x01, 0x01}) odd_length.push_back(b);
  odd_length.resize(odd_length.size() + 300, 0xE5);
  const std::size_t odd_t0 = header.size() + 1;

  const BrokenRow table[] = {
      {"IMD header without its 1Ah", Bytes(header.begin(), header.end()), 0, "ヘッダの終わりを示す1Ahがありません"_sjis},
      {"IMD cut inside a sector", cut(imd, t0 + 31 + 50), t0 + 31, "トラックレコードがファイルの終わりを越えています"_sjis},
      {"IMD cut inside a track header", cut(imd, t1 + 3), t1, "トラックレコードがファイルの終わりを越えています"_sjis},
      {"IMD cut inside the numbering map", cut(imd, t0 + 10), t0 + 5,
       "トラックレコードがファイルの終わりを越えています"_sjis},
      {"IMD mode 6", changed(imd, t0, {6}), t0, "モードが範囲外です"_sjis},
      {"IMD head byte 02h", changed(imd, t0 + 2, {0x02}), t0 + 2, "ヘッドの値が範囲外です"_sjis},
      {"IMD size code 7", changed(imd, t0 + 4, {7}), t0 + 4, "セクタサイズコードが範囲外です"_sjis},
      {"IMD sector length 300", odd_length, odd_t0 + 6, "セクタ長が範囲外です"_sjis},
      {"IMD sector data type 9", changed(imd, t0 + 31, {9}), t0 + 31, "セクタデータの種類が範囲外です"_sjis},
      {"IMD record 1 twice on a track", changed(imd, t0 + 6, {1}), t0, "同じＩＤのセクタが二つあります"_sjis},
      {"IMD the same track twice", changed(imd, t1 + 2, {0}), t1, "同じトラックが二つあります"_sjis},
      {"D88 cut short of its disk size", cut(d88, d88.size() - 1), 0x1C,
       "ディスクサイズがファイルの大きさを越えています"_sjis},
      {"D88 track offset beyond the disk", changed(d88, 0x24, {static_cast<std::uint8_t>(beyond), static_cast<std::uint8_t>(beyond >> 8), 0, 0}),
       0x24, "トラックのオフセットがディスクの外を指しています"_sjis},
      {"D88 track offset inside the header", changed(d88, 0x24, {0x00, 0x01, 0, 0}), 0x24,
       "トラックのオフセットがヘッダの中を指しています"_sjis},
      {"D88 sector data past the end of its track", changed(d88, d88_first_track + 0x0E, {0x00, 0x10}),
       d88_first_track, "セクタがトラックの終わりを越えています"_sjis},
      {"D88 sector data past the end of its track, tracks out of order",
       changed(reversed, d88_first_track + 0x0E, {static_cast<std::uint8_t>(overrun), static_cast<std::uint8_t>(overrun >> 8)}),
       d88_first_track, "セクタがトラックの終わりを越えています"_sjis},
      {"D88 size code 7", changed(d88, d88_first_track + 3, {7}), d88_first_track + 3,
       "セクタサイズコードが範囲外です"_sjis},
      {"D88 record 1 twice on a track", changed(d88, d88_first_track + d88_fm_sector + 2, {1}), d88_first_track,
       "同じＩＤのセクタが二つあります"_sjis},
      {"D88 unknown sector status", changed(d88, d88_first_track + 8, {0x55}), d88_first_track + 8,
       "セクタの状態が不明です"_sjis},
      {"D88 unknown deleted data mark", changed(d88, d88_first_track + 7, {0x55}), d88_first_track + 7,
       "削除データマークの値が不明です"_sjis},
      {"EDSK cut inside its disc information block", cut(edsk, 0x80), 0,
       "ディスク情報ブロックがファイルの終わりを越えています"_sjis},
      {"EDSK cut inside the track information block of head 1", cut(edsk, edsk_track_1 + 0x80), edsk_track_1,
       "トラックがファイルの終わりを越えています"_sjis},
      {"EDSK cut inside the last sector", cut(edsk, edsk.size() - 1), edsk_track_1,
       "トラックがファイルの終わりを越えています"_sjis},
      {"EDSK of no sides", changed(edsk, 0x31, {0}), 0x31, "面の数が範囲外です"_sjis},
      {"EDSK of three sides", changed(edsk, 0x31, {3}), 0x31, "面の数が範囲外です"_sjis},
      {"EDSK of 103 cylinders on two sides: 206 tracks", changed(edsk, 0x30, {103}), 0x30,
       "トラック数が多すぎます"_sjis},
      {"EDSK track without its Track-Info", changed(edsk, edsk_track_0, {'X'}), edsk_track_0,
       "トラック情報ブロックがありません"_sjis},
      {"EDSK track of 30 sectors", changed(edsk, edsk_track_0 + 0x15, {30}), edsk_track_0 + 0x15,
       "セクタ数が多すぎます"_sjis},
      {"EDSK data rate 4", changed(edsk, edsk_track_0 + 0x12, {4}), edsk_track_0 + 0x12, "データレートが範囲外です"_sjis},
      {"EDSK recording mode 3", changed(edsk, edsk_track_0 + 0x13, {3}), edsk_track_0 + 0x13,
       "記録方式が範囲外です"_sjis},
      {"EDSK size code 7", changed(edsk, edsk_sector_list + 3, {7}), edsk_sector_list + 3,
       "セクタサイズコードが範囲外です"_sjis},
      {"EDSK sector data past the end of its track", changed(edsk, edsk_sector_list + 6, {0x00, 0x10}),
       edsk_sector_list, "セクタがトラックの終わりを越えています"_sjis},
      {"EDSK record 1 twice on a track", changed(edsk, edsk_sector_list + 8 + 2, {1}), edsk_track_0,
       "同じＩＤのセクタが二つあります"_sjis},
      {"plain DSK cut inside the last sector", cut(dsk, dsk.size() - 1), dsk_track_1,
       "トラックがファイルの終わりを越えています"_sjis},
      {"plain DSK track length shorter than its information block", changed(dsk, 0x32, {0xFF, 0x00}), 0x32,
       "トラックの長さが範囲外です"_sjis},
      {"plain DSK track size code 7", changed(dsk, edsk_track_0 + 0x14, {7}), edsk_track_0 + 0x14,
       "セクタサイズコードが範囲外です"_sjis},
      // 13 slots of 512 bytes fill head 0's track of 100h + 26 x 256 bytes; the 14th does not fit.
      {"plain DSK slots of 512 bytes on a track of 26 x 256", changed(dsk, edsk_track_0 + 0x14, {2}),
       edsk_sector_list + 13 * 8, "セクタがトラックの終わりを越えています"_sjis},
      {"plain DSK signature alone", Bytes{'M', 'V', ' ', '-', ' ', 'C', 'P', 'C'}, 0,
       "ディスク情報ブロックがファイルの終わりを越えています"_sjis},
      {"the EDSK signature cut short", Bytes{'E', 'X', 'T', 'E', 'N', 'D', 'E', 'D', ' ', 'C', 'P', 'C'}, std::nullopt},
      {"an empty file", Bytes{}, std::nullopt},
      {"raw one byte short", cut(cylinder_0_raw(), cylinder_0_raw().size() - 1), std::nullopt},
      {"raw without the volume label's mark", changed(cylinder_0_raw(), 768, {0x40}), std::nullopt},
      {"raw of 257 cylinders", raw_dump_of(257), std::nullopt},
  };
  for (const BrokenRow& row : table) {
    SCOPED_TRACE(row.what);
    const ImageDrive drive('A', row.image);
    const ImageRead image = read_image(drive.path());
    const std::string line =
        row.offset ? std::string("イメージファイルが壊れています : "_sjis) + drive.path() + " (" +
                         std::string("オフセット "_sjis) + std::to_string(*row.offset) + " : " + row.fault + ")\n"
                   : unknown_format_line(drive.path());
    EXPECT_FALSE(image.image);
    EXPECT_EQ(image.diagnostic, line + not_ready_report());
  }
}

// A TD0 fault inside a compressed stream lies where it is in the image unpacked, and the line
// says so; a TD0 of a kind not read says which.
TEST(DisketteImage, Td0DiagnosticsPlaceFaultsInsideCompressedStreamsAndNameWhatIsNotRead) {
  const Bytes normal = td0_image(formatted_exchange_diskette(256, 1), {.repeat_methods = false});
  constexpr std::size_t first_sector_crc = 12 + 10 + 27 + 4 + 5;  // header, comment, track header
  const Bytes bad_crc = flipped(normal, first_sector_crc);
  Bytes old_compression = with_advanced_compression(normal);
  old_compression[4] = 19;  // version 1.9
  const std::uint16_t crc = teledisk_crc(std::span(old_compression).first(10));
  old_compression[10] = static_cast<std::uint8_t>(crc);
  old_compression[11] = static_cast<std::uint8_t>(crc >> 8);
  const Bytes packed = with_advanced_compression(normal);
  const std::string broken = "イメージファイルが壊れています : "_sjis;
  const struct {
    const char* what;
    Bytes image;
    std::string after_path;
  } table[] = {
      {"a sector CRC", bad_crc, " ("s + "オフセット 58 : セクタのＣＲＣが合いません"_sjis + ")\n"},
      {"a sector CRC inside the compressed stream", with_advanced_compression(bad_crc),
       " ("s + "展開後のオフセット 58 : セクタのＣＲＣが合いません"_sjis + ")\n"},
      {"the header CRC of an image with advanced compression", flipped(packed, 10),
       " ("s + "オフセット 10 : ヘッダのＣＲＣが合いません"_sjis + ")\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const ImageDrive drive('A', row.image);
    EXPECT_EQ(read_image(drive.path()).diagnostic, broken + drive.path() + row.after_path + not_ready_report());
  }
  const ImageDrive drive('A', old_compression);
  EXPECT_EQ(read_image(drive.path()).diagnostic, std::string("イメージファイルの形式に対応していません : "_sjis) + drive.path() + " (" +
                                    "Teledisk 2.0 より前の高度圧縮には対応していません"_sjis + ")\n" + not_ready_report());
}

// Paths outside the test's files: a device that holds nothing, a file that cannot be read, and
// a path that names nothing; the host's reason follows the path.
TEST(DisketteImage, AnUnreadableMissingOrEmptyPathIsNoImage) {
  const std::pair<std::string, std::string> table[] = {
      {"/dev/null", unknown_format_line("/dev/null")},
      {"/nonexistent/disk.imd", std::string("イメージファイルを読めません : "_sjis) + "/nonexistent/disk.imd (" +
                                    std::strerror(ENOENT) + ")\n"},
      {"/proc/self/mem", std::string("イメージファイルを読めません : "_sjis) + "/proc/self/mem (" + std::strerror(EIO) + ")\n"},
  };
  for (const auto& [path, line] : table) {
    SCOPED_TRACE(path);
    EXPECT_EQ(read_image(path).diagnostic, line + not_ready_report());
  }
}

// A conflict is said of a read that gives the sector's bytes, not of one that finds no sector:
// a record past those the track's format has is not found, whatever its copies held.
TEST(DisketteImage, AConflictIsSaidOnlyOfAReadThatGivesTheSector) {
  Diskette diskette = patterned_diskette(256, 3);
  sector_at(diskette, 1, 0, 2).data_conflict = true;
  const Drive drive(diskette);
  const SectorAddress address = sector_address(1002, diskette_2d_geometry());
  const TrackFormat format = track_format(diskette_2d_geometry(), 1, 0);
  const struct {
    const char* what;
    TrackFormat format;
    SectorStatus status;
    bool conflict;
  } reads[] = {
      {"in the track's format", format, SectorStatus::good, true},
      {"past its records", {format.single_density, format.size_code, 1}, SectorStatus::not_found, false},
  };
  for (const auto& each : reads) {
    SCOPED_TRACE(each.what);
    SectorRoom room;
    const SectorRead read = drive.read(address, each.format, room);
    EXPECT_EQ(read.status, each.status);
    EXPECT_EQ(read.conflict, each.conflict);
  }
}

// ---- several images of one diskette ----

struct MergeRow {
  const char* what;
  int cylinder, record;  // on head 0
  std::function<void(std::array<Diskette, 3>&)> damage;
  SectorStatus status;
  int source;      // the image that answers
  bool conflict;
  int bytes_from;  // the image whose bytes the read gives; -1: none
};

void put_other_bytes(Diskette& diskette, int cylinder, int record, std::uint8_t value) {
  put_sector_bytes(diskette, cylinder, 0, record, Bytes(256, value));
}

// Three images of one diskette (IMD, D88 and TD0, whose sectors of one value stay packed), each
// damaged in places of its own, read as one.
TEST(SeveralImages, EachSectorComesFromTheFirstGoodCopyElseTheCrcErrorCopyMostOfThemHold) {
  const MergeRow table[] = {
      {"the first good copy after a CRC error", 1, 1,
       [](auto& d) {
         sector_at(d[0], 1, 0, 1).data_crc_error = true;
         put_other_bytes(d[0], 1, 1, 0xEE);
       },
       SectorStatus::good, 1, false, 1},
      {"good copies that differ: a conflict, the first answering", 1, 2, [](auto& d) { put_other_bytes(d[1], 1, 2, 0xEE); },
       SectorStatus::good, 0, true, 0},
      {"the CRC-error copy most of them hold", 1, 3,
       [](auto& d) {
         for (Diskette& each : d) sector_at(each, 1, 0, 3).data_crc_error = true;
         put_other_bytes(d[1], 1, 3, 0xEE);
         put_other_bytes(d[2], 1, 3, 0xEE);
       },
       SectorStatus::crc_error, 1, false, 1},
      {"as many of each: the first", 1, 4,
       [](auto& d) {
         sector_at(d[0], 1, 0, 4).data_crc_error = sector_at(d[1], 1, 0, 4).data_crc_error = true;
         put_other_bytes(d[1], 1, 4, 0xEE);
         sector_at(d[2], 1, 0, 4).data_unavailable = true;
       },
       SectorStatus::crc_error, 0, false, 0},
      {"an ID without data says more than no sector", 1, 6,
       [](auto& d) {
         remove_sector(d[0], 1, 0, 6);
         sector_at(d[1], 1, 0, 6).data_unavailable = true;
         remove_sector(d[2], 1, 0, 6);
       },
       SectorStatus::unavailable, 1, false, -1},
      {"a sector none of them holds", 1, 7, [](auto& d) { for (Diskette& each : d) remove_sector(each, 1, 0, 7); },
       SectorStatus::not_found, 0, false, -1},
      {"a deleted data mark reads good", 1, 8, [](auto& d) { sector_at(d[0], 1, 0, 8).deleted_data = true; },
       SectorStatus::deleted, 0, false, 0},
      {"a packed sector of the last image", 1, 10,
       [](auto& d) {
         sector_at(d[0], 1, 0, 10).data_unavailable = true;
         sector_at(d[1], 1, 0, 10).data_crc_error = true;
       },
       SectorStatus::good, 2, false, 2},
      {"a track one image lacks", 2, 1, [](auto& d) { remove_track(d[0], 2, 0); }, SectorStatus::good, 1, false, 1},
  };
  const Diskette sound = patterned_diskette(256, 3);
  std::array<Diskette, 3> diskettes = {sound, sound, sound};
  for (const MergeRow& row : table) row.damage(diskettes);
  TemporaryDirectory folder;
  const std::vector<std::string> paths = {folder / "first.imd", folder / "second.d88", folder / "third.td0"};
  const Bytes files[] = {imd_image(diskettes[0]), d88_image(diskettes[1]), td0_image(diskettes[2])};
  for (std::size_t i = 0; i < paths.size(); ++i) write_file(paths[i], std::string(files[i].begin(), files[i].end()));
  const auto image = tarvexin::open_images(paths);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->sources().size(), 3u);
  EXPECT_EQ(image->sources()[2].format, "TD0");
  const Drive& drive = image->internals().drive;
  ASSERT_EQ(drive.images(), 3u);
  const DisketteGeometry geometry = diskette_2d_geometry();
  for (const MergeRow& row : table) {
    SCOPED_TRACE(row.what);
    SectorRoom room;
    const SectorAddress address = sector_address(row.cylinder * 1000 + row.record, geometry);
    const SectorRead read = read_sector(drive, address, geometry, room);
    EXPECT_EQ(read.status, row.status);
    EXPECT_EQ(read.source, row.source);
    EXPECT_EQ(read.conflict, row.conflict);
    if (row.bytes_from < 0) {
      EXPECT_TRUE(read.bytes.empty());
    } else {
      const Diskette& from = diskettes[static_cast<std::size_t>(row.bytes_from)];
      EXPECT_EQ(Bytes(read.bytes.begin(), read.bytes.end()), bytes_of(from, sector_at(const_cast<Diskette&>(from), row.cylinder, 0, row.record)));
    }
    // Each image alone reads as it would in a drive of its own.
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const auto alone = tarvexin::open_image(paths[i]);
      ASSERT_TRUE(alone);
      SectorRoom own_room, copy_room;
      const SectorRead own = read_sector(alone->internals().drive, address, geometry, own_room);
      const SectorRead copy = drive.read_copy(i, address, track_format(geometry, address.cylinder, 0), copy_room);
      EXPECT_EQ(copy.status, own.status);
      EXPECT_EQ(copy.source, i);
      EXPECT_TRUE(std::ranges::equal(copy.bytes, own.bytes));
    }
  }
  // A sector all hold alike answers from the first, with no conflict.
  SectorRoom room;
  const SectorRead alike = read_sector(drive, sector_address(1009, geometry), geometry, room);
  EXPECT_EQ(alike.source, 0);
  EXPECT_FALSE(alike.conflict);
}

// The export of several images: every track any of them holds, each sector the copy the drive
// answers with, the conflict in the comment.
TEST(SeveralImages, TheirExportHoldsEachSectorAsTheDriveOfThemReadsIt) {
  const Diskette sound = patterned_diskette(256, 3);
  std::array<Diskette, 2> diskettes = {sound, sound};
  sector_at(diskettes[0], 1, 0, 1).data_crc_error = true;
  put_other_bytes(diskettes[0], 1, 1, 0xEE);
  remove_track(diskettes[0], 2, 0);
  put_other_bytes(diskettes[1], 1, 2, 0xEE);
  sector_at(diskettes[1], 1, 0, 3).data_unavailable = true;
  remove_sector(diskettes[1], 1, 0, 4);
  TemporaryDirectory folder;
  const std::vector<std::string> paths = {folder / "first.imd", folder / "second.td0"};
  const Bytes first = imd_image(diskettes[0]), second = td0_image(diskettes[1]);
  write_file(paths[0], std::string(first.begin(), first.end()));
  write_file(paths[1], std::string(second.begin(), second.end()));
  const auto image = tarvexin::open_images(paths);
  ASSERT_TRUE(image);
  const Bytes exported = tarvexin::export_imd(*image, {});
  MemoryByteSource source(exported);
  Diskette read_back;
  ASSERT_EQ(read_imd_image(source, {}, read_back).verdict, ImageVerdict::read);
  // What it holds is the sound diskette: the one sector of 0xEE that both hold good is the first
  // image's, the sector the second lacks the first's.
  expect_same_sectors(sound, read_back);
  const std::string file(exported.begin(), exported.end());
  EXPECT_NE(file.find("readings differ: cylinder 1 head 0 sector C1 H0 R2 N1 (the first good one is written)"),
            std::string::npos);
}

}  // namespace
