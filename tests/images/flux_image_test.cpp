// The flux readers: diskettes written by the flux writer read back sector for sector, with
// their marks and faults, whatever the jitter and the drive's speed; several revolutions give
// the best copy of each sector; missing tracks and broken files are told apart; and real
// captures and bit-cell images decode to the sectors their dumps hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "images/diskette_image.h"
#include "platform/host_byte_source.h"
#include "tests/images/flux_test_source.h"
#include "tests/support/changed_bytes.h"
#include "tests/support/temporary_directory.h"
#include "tools/exchange_diskette.h"
#include "tools/flux_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

struct Reading {
  ImageReading verdict;
  Diskette diskette;
};

// Reads the image named (the first file by default) with the other files beside it.
Reading read_files(const Files& files, bool every_revolution = false, std::string named = "") {
  if (named.empty()) named = files.begin()->first;
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> beside;
  for (const auto& [name, bytes] : files)
    if (name != named) beside.emplace(name, bytes);
  MemoryByteSource source(files.at(named), named, beside);
  Reading reading;
  reading.verdict = read_diskette_image(source, {.every_revolution = every_revolution}, reading.diskette);
  return reading;
}

struct FluxFormat {
  const char* name;
  std::function<Files(const Diskette&, const FluxWriting&)> write;
  bool revolutions;  // holds more than one
};

const FluxFormat flux_formats[] = {
    {"SCP", [](const Diskette& d, const FluxWriting& w) { return Files{{"disk.scp", scp_image(d, w)}}; }, true},
    {"HFE", [](const Diskette& d, const FluxWriting& w) { return Files{{"disk.hfe", hfe_image(d, HfeVersion::v1, w)}}; },
     false},
    {"HFE", [](const Diskette& d, const FluxWriting& w) { return Files{{"disk.hfe", hfe_image(d, HfeVersion::v3, w)}}; },
     false},
    {"KryoFlux", [](const Diskette& d, const FluxWriting& w) { return kryoflux_set(d, w); }, true},
};

const DisketteTrack* track_at(const Diskette& diskette, int cylinder, int head) {
  for (const DisketteTrack& track : diskette.tracks)
    if (track.cylinder == cylinder && track.head == head) return &track;
  return nullptr;
}

Bytes data_of(const Diskette& diskette, const DisketteSector& sector) {
  return sector_bytes(diskette, sector, sector.data_length);
}

const DisketteSector& read_sector_at(const Diskette& diskette, int cylinder, int head, int record) {
  static const DisketteSector none{};
  if (const DisketteTrack* track = track_at(diskette, cylinder, head))
    for (const DisketteSector& sector : track->sectors)
      if (sector.id.record == record) return sector;
  ADD_FAILURE() << "no sector " << cylinder << "/" << head << "/" << record;
  return none;
}

// Every track and sector of the record, in its order, with its ID, density, marks, faults and
// data; tracks the record marks missing are the caller's to check.
void expect_same_sectors(const Diskette& written, const Diskette& read) {
  for (const DisketteTrack& track : written.tracks) {
    if (track.missing) continue;
    SCOPED_TRACE(::testing::Message() << "track " << track.cylinder << "/" << track.head);
    const DisketteTrack* got = track_at(read, track.cylinder, track.head);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->density_recorded);
    EXPECT_FALSE(got->missing);
    ASSERT_EQ(got->sectors.size(), track.sectors.size());
    for (std::size_t s = 0; s < track.sectors.size(); ++s) {
      const DisketteSector& want = track.sectors[s];
      const DisketteSector& have = got->sectors[s];
      SCOPED_TRACE(::testing::Message() << "sector R" << int{want.id.record});
      EXPECT_EQ(have.id.cylinder, want.id.cylinder);
      EXPECT_EQ(have.id.head, want.id.head);
      EXPECT_EQ(have.id.record, want.id.record);
      EXPECT_EQ(have.id.size_code, want.id.size_code);
      EXPECT_EQ(have.single_density, want.single_density);
      EXPECT_EQ(have.deleted_data, want.deleted_data);
      EXPECT_EQ(have.data_crc_error, want.data_crc_error);
      EXPECT_EQ(have.data_unavailable, want.data_unavailable);
      EXPECT_FALSE(have.data_conflict);
      if (!want.data_unavailable) {
        EXPECT_EQ(data_of(read, have), data_of(written, want));
      }
    }
  }
}

// The marks and faults a record holds, a sector whose ID names another cylinder, one of twice
// the length, a sector left out and a track without sectors.
Diskette faulted_diskette(int data_sector_size) {
  Diskette diskette = formatted_exchange_diskette(data_sector_size, 3);
  fill_with_pattern(diskette);
  sector_at(diskette, 1, 0, 1).deleted_data = true;
  sector_at(diskette, 1, 0, 2).data_crc_error = true;
  sector_at(diskette, 1, 0, 3).data_unavailable = true;  // an ID without its data field
  sector_at(diskette, 1, 0, 4).deleted_data = sector_at(diskette, 1, 0, 4).data_crc_error = true;
  sector_at(diskette, 1, 1, 3).id.cylinder = 9;
  DisketteSector& longer = sector_at(diskette, 1, 1, 4);
  longer.id.size_code = static_cast<std::uint8_t>(longer.id.size_code + 1);
  longer.data_offset = diskette.data.size();
  longer.data_length = sector_length(longer.id.size_code);
  diskette.data.insert(diskette.data.end(), longer.data_length, 0x5A);
  remove_sector(diskette, 2, 0, 2);
  for (DisketteTrack& track : diskette.tracks)
    if (track.cylinder == 2 && track.head == 1) track.sectors.clear();
  return diskette;
}

TEST(FluxImages, EachFormatReadsBackTheDisketteItWasWrittenFrom) {
  const std::pair<const char*, FluxWriting> writings[] = {
      {"a clean capture", {}},
      {"jitter, the 360 rpm diskette in a 300 rpm drive", {.drive_rpm = 300, .jitter_ns = 150}},
  };
  for (int size : {256, 512, 1024}) {
    const Diskette diskette = faulted_diskette(size);
    for (const FluxFormat& format : flux_formats)
      for (const auto& [what, writing] : writings) {
        SCOPED_TRACE(::testing::Message() << format.name << ", " << what << ", " << size << "-byte sectors");
        const Reading reading = read_files(format.write(diskette, writing));
        ASSERT_EQ(reading.verdict.verdict, ImageVerdict::read);
        EXPECT_STREQ(reading.diskette.format, format.name);
        expect_same_sectors(diskette, reading.diskette);
        for (const DisketteTrack& track : reading.diskette.tracks) EXPECT_EQ(track.data_rate, 500);
      }
  }
}

// A capture of one side holds that side's tracks and no others: none of the other side's is
// taken for a track the capture lacks.
TEST(FluxImages, ADisketteOfOneSideReadsBackWithNoTrackMissing) {
  for (int side : {0, 1}) {
    Diskette diskette = formatted_exchange_diskette(256, 3);
    fill_with_pattern(diskette);
    for (int cylinder = 0; cylinder < 3; ++cylinder) remove_track(diskette, cylinder, 1 - side);
    for (const FluxFormat& format : flux_formats) {
      SCOPED_TRACE(::testing::Message() << format.name << ", head " << side);
      const Reading reading = read_files(format.write(diskette, {}));
      ASSERT_EQ(reading.verdict.verdict, ImageVerdict::read);
      expect_same_sectors(diskette, reading.diskette);
      // An HFE of one side holds side 0: head 1 alone is written as two sides, side 0 empty.
      const bool other_side_written = std::string_view(format.name) == "HFE" && side == 1;
      EXPECT_EQ(reading.diskette.tracks.size(), other_side_written ? 6u : 3u);
      for (const DisketteTrack& track : reading.diskette.tracks)
        if (track.head != side) {
          EXPECT_TRUE(track.sectors.empty());
          EXPECT_FALSE(track.missing);
        }
    }
  }
}

// The rate a track is named by: the nearest controller setting to what the cells measure, so a
// 360 rpm diskette read at 300 rpm keeps the rate it was written at, and a 300 rpm one read at
// 360 rpm is the 300 kbit/s that a controller reads it with in such a drive.
TEST(FluxImages, EachTrackIsNamedTheDataRateItsCellsShow) {
  struct RateRow {
    const char* what;
    int written, named;
    double disk_rpm, drive_rpm;
  };
  const RateRow table[] = {
      {"8-inch, at its own speed", 500, 500, 360, 360},
      {"8-inch, in a 300 rpm drive", 500, 500, 360, 300},
      {"5.25-inch double density", 250, 250, 300, 300},
      {"5.25-inch double density in a 360 rpm drive", 250, 300, 300, 360},
      {"3.5-inch high density", 500, 500, 300, 300},
      {"extra density", 1000, 1000, 300, 300},
  };
  for (const RateRow& row : table) {
    Diskette diskette = formatted_exchange_diskette(512, 2);
    fill_with_pattern(diskette);
    for (DisketteTrack& track : diskette.tracks) track.data_rate = row.written;
    for (const FluxFormat& format : flux_formats) {
      // An HFE list entry gives a side at most 32,767 bytes, too few for a track at 1 Mbit/s.
      if (row.written == 1000 && std::string_view(format.name) == "HFE") continue;
      SCOPED_TRACE(::testing::Message() << row.what << " in " << format.name);
      const Reading reading = read_files(format.write(diskette, {.disk_rpm = row.disk_rpm, .drive_rpm = row.drive_rpm}));
      ASSERT_EQ(reading.verdict.verdict, ImageVerdict::read);
      expect_same_sectors(diskette, reading.diskette);
      for (const DisketteTrack& track : reading.diskette.tracks) EXPECT_EQ(track.data_rate, row.named);
    }
  }
}

// A weak sector: the first revolution one way, the two after it another, none with a good CRC.
// A conflicting one: good in each revolution, other data after the first.
TEST(FluxImages, RevolutionsGiveTheFirstGoodCopyOrTheBadOneSeenMostOften) {
  Diskette diskette = formatted_exchange_diskette(256, 2);
  fill_with_pattern(diskette);
  sector_at(diskette, 1, 0, 2).data_crc_error = true;
  const FluxWriting writing = {.jitter_ns = 100, .weak = {{1, 0, 5}}, .conflicting = {{1, 0, 6}}};
  Bytes weak_later = data_of(diskette, sector_at(diskette, 1, 0, 5));
  for (int i = 0; i < 16; ++i) weak_later[static_cast<std::size_t>(i)] ^= 0x55;
  for (const FluxFormat& format : flux_formats) {
    if (!format.revolutions) continue;
    for (bool every_revolution : {false, true}) {
      SCOPED_TRACE(::testing::Message() << format.name << (every_revolution ? ", every revolution" : ", until all good"));
      const Reading reading = read_files(format.write(diskette, writing), every_revolution);
      ASSERT_EQ(reading.verdict.verdict, ImageVerdict::read);
      const Diskette& read = reading.diskette;
      const DisketteSector& weak = read_sector_at(read, 1, 0, 5);
      EXPECT_TRUE(weak.data_crc_error);
      EXPECT_EQ(data_of(read, weak), weak_later);
      const DisketteSector& conflicting = read_sector_at(read, 1, 0, 6);
      EXPECT_FALSE(conflicting.data_crc_error);
      EXPECT_EQ(conflicting.data_conflict, every_revolution);
      EXPECT_EQ(data_of(read, conflicting), data_of(diskette, sector_at(diskette, 1, 0, 6)));
      const DisketteSector& bad = read_sector_at(read, 1, 0, 2);
      EXPECT_TRUE(bad.data_crc_error);
      EXPECT_EQ(data_of(read, bad), data_of(diskette, sector_at(diskette, 1, 0, 2)));
      EXPECT_FALSE(read_sector_at(read, 1, 0, 7).data_crc_error || read_sector_at(read, 1, 0, 7).data_conflict);
    }
  }
}

TEST(FluxImages, AnScpFileIsReadTrackByTrackAndAConversionStopsAtTheFirstGoodRevolution) {
  Diskette diskette = formatted_exchange_diskette(256, 3);
  fill_with_pattern(diskette);
  const Bytes scp = scp_image(diskette, {.revolutions = 5});
  for (bool every_revolution : {false, true}) {
    SCOPED_TRACE(every_revolution);
    TestByteSource source(scp);
    Diskette read;
    ASSERT_EQ(read_scp_image(source, {.every_revolution = every_revolution}, read).verdict, ImageVerdict::read);
    expect_same_sectors(diskette, read);
    if (every_revolution)
      EXPECT_GT(source.bytes_read, scp.size() * 9 / 10);
    else
      EXPECT_LT(source.bytes_read, scp.size() / 4);
  }
}

// A KryoFlux set is named by any of its files; one missing below the highest cylinder is a
// missing track, as is an SCP track the header's range holds and the table does not (the writer
// leaves out the tracks the record marks missing, and those it does not hold). HFE lists every
// cylinder: there the track holds no flux.
TEST(FluxImages, ATrackTheFileLacksIsAMissingTrack) {
  Diskette diskette = formatted_exchange_diskette(256, 4);
  fill_with_pattern(diskette);
  remove_track(diskette, 2, 0);
  diskette.tracks.front().sectors.clear();  // and cylinder 0 head 0 a track the capture lacks
  diskette.tracks.front().missing = true;
  for (const FluxFormat& format : flux_formats) {
    const Files files = format.write(diskette, {});
    for (const std::string& named : {files.begin()->first, std::string("track03.1.raw")}) {
      if (!files.contains(named)) continue;
      SCOPED_TRACE(::testing::Message() << format.name << " named by " << named);
      const Reading reading = read_files(files, false, named);
      ASSERT_EQ(reading.verdict.verdict, ImageVerdict::read);
      expect_same_sectors(diskette, reading.diskette);
      EXPECT_EQ(reading.diskette.tracks.size(), 8u);
      for (int cylinder : {0, 2}) {
        const DisketteTrack* lacking = track_at(reading.diskette, cylinder, 0);
        ASSERT_NE(lacking, nullptr);
        EXPECT_TRUE(lacking->sectors.empty());
        EXPECT_EQ(lacking->missing, std::string_view(format.name) != "HFE");
      }
    }
  }
}

// KryoFlux streams made here block by block.
struct Stream {
  Bytes bytes;
  Stream& out_of_band(std::uint8_t type, const Bytes& payload) {
    bytes.insert(bytes.end(), {0x0D, type, static_cast<std::uint8_t>(payload.size()), static_cast<std::uint8_t>(payload.size() >> 8)});
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
  }
  Stream& info(const std::string& text) {
    Bytes payload(text.begin(), text.end());
    payload.push_back(0);
    return out_of_band(0x04, payload);
  }
  Stream& words(std::uint8_t type, std::initializer_list<std::uint32_t> values) {
    Bytes payload;
    for (std::uint32_t v : values)
      for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(v >> 8 * i));
    return out_of_band(type, payload);
  }
  Stream& flux(std::size_t count) {
    bytes.insert(bytes.end(), count, 0x30);
    return *this;
  }
  Stream& raw(std::initializer_list<std::uint8_t> values) {
    bytes.insert(bytes.end(), values);
    return *this;
  }
  Stream& end(std::uint32_t position) { return words(0x03, {position, 0}).raw({0x0D, 0x0D, 0x0D, 0x0D}); }
};

Stream sound_stream() { return Stream().info("sck=24027428.5714285").words(0x02, {0, 0, 0}).flux(100).words(0x02, {100, 5, 9}); }

TEST(FluxImages, ABrokenFileIsToldFromOneOfAnotherFormat) {
  Diskette one_cylinder = formatted_exchange_diskette(256, 1);
  const FluxWriting small = {.revolutions = 2, .short_revolutions = true};
  const Bytes scp = scp_image(one_cylinder, small);
  const std::size_t last_track = scp[0x14] | scp[0x15] << 8 | scp[0x16] << 16 | scp[0x17] << 24;
  const Bytes hfe = hfe_image(one_cylinder, HfeVersion::v3, small);
  const Bytes two_cylinders = hfe_image(formatted_exchange_diskette(256, 2), HfeVersion::v1, small);
  constexpr std::size_t first_cells = 1024 + 3;  // after the index and bit rate opcodes
  const std::size_t info_end = 4 + 21;
  const Bytes stream = sound_stream().end(100).bytes;
  struct BrokenRow {
    const char* what;
    Files files;
    std::optional<std::size_t> offset;  // nothing: no reader knows the file
    std::string fault = "";
  };
  const BrokenRow table[] = {
      {"SCP of no revolutions", {{"a.scp", changed(scp, 5, {0})}}, 5, "周回数が0です"_sjis},
      {"SCP of 8-bit flux", {{"a.scp", changed(scp, 9, {8})}}, 9, "フラックスの語長が16ビットではありません"_sjis},
      {"SCP in extended mode", {{"a.scp", changed(scp, 8, {0x41})}}, 8, "拡張形式のSCPは読めません"_sjis},
      {"SCP heads byte 3", {{"a.scp", changed(scp, 10, {3})}}, 10, "ヘッドの値が範囲外です"_sjis},
      {"SCP end track before the start", {{"a.scp", changed(scp, 6, {5, 1})}}, 6, "トラックの範囲が不正です"_sjis},
      {"SCP header cut", {{"a.scp", cut(scp, 100)}}, 0, "ヘッダがファイルの終わりを越えています"_sjis},
      {"SCP track offset past the end", {{"a.scp", changed(scp, 0x10, {0xFF, 0xFF, 0xFF, 0})}}, 0x10,
       "トラックのオフセットがファイルの外を指しています"_sjis},
      {"SCP track header of another track", {{"a.scp", changed(scp, 0x2B3, {9})}}, 0x2B0, "トラックヘッダが表と合いません"_sjis},
      {"SCP flux cut short", {{"a.scp", cut(scp, scp.size() - 2)}}, last_track + 4 + 12,
       "フラックスデータがファイルの終わりを越えています"_sjis},
      {"SCP revolutions of the same flux", {{"a.scp", changed(scp, 0x2B0 + 4 + 12 + 8, {4 + 12 * 2})}}, 0x2B0 + 4 + 12,
       "二つの周回が同じフラックスデータを指しています"_sjis},
      {"HFE of three sides", {{"a.hfe", changed(hfe, 10, {3})}}, 10, "面の数が範囲外です"_sjis},
      {"HFE of 101 cylinders", {{"a.hfe", changed(hfe, 9, {101})}}, 9, "シリンダの数が多すぎます"_sjis},
      {"HFE cylinders of the same blocks", {{"a.hfe", changed(two_cylinders, 516, {two_cylinders[512], two_cylinders[513]})}},
       516, "二つのシリンダが同じトラックデータを指しています"_sjis},
      {"HFE v1 of revision 2", {{"a.hfe", changed(hfe_image(one_cylinder, HfeVersion::v1, small), 8, {2})}}, 8,
       "HFEの版が不明です"_sjis},
      {"HFE track list past the end", {{"a.hfe", changed(hfe, 0x12, {0xFF})}}, 0x12,
       "トラック表がファイルの終わりを越えています"_sjis},
      {"HFE track data cut short", {{"a.hfe", cut(hfe, 1536)}}, 512, "トラックデータがファイルの終わりを越えています"_sjis},
      {"HFE opcode F5h", {{"a.hfe", changed(hfe, first_cells, {0xAF})}}, first_cells, "HFEの命令が不明です"_sjis},
      {"HFE skipping 9 cells", {{"a.hfe", changed(hfe, first_cells, {0xCF, 0x90})}}, first_cells + 1,
       "スキップするビット数が範囲外です"_sjis},
      {"KryoFlux out-of-band type 7", {{"t00.0.raw", changed(stream, info_end, {0x0D, 0x07})}}, info_end + 1,
       "OOBブロックの種類が不明です"_sjis},
      {"KryoFlux index block of 8 bytes", {{"t00.0.raw", changed(stream, info_end + 2, {8})}}, info_end + 2,
       "OOBブロックの長さが種類と合いません"_sjis},
      {"KryoFlux stream end at another position", {{"t00.0.raw", sound_stream().end(99).bytes}}, stream.size() - 12,
       "ストリーム位置が合いません"_sjis},
      {"KryoFlux without a stream end", {{"t00.0.raw", sound_stream().bytes}}, sound_stream().bytes.size(),
       "ストリームの終わりがありません"_sjis},
      {"KryoFlux cut inside a block", {{"t00.0.raw", sound_stream().raw({0x0C, 0x01}).bytes}}, sound_stream().bytes.size(),
       "ブロックがファイルの終わりで切れています"_sjis},
      {"KryoFlux set with another file broken",
       {{"t00.0.raw", stream}, {"t01.0.raw", sound_stream().bytes}}, sound_stream().bytes.size(),
       std::string("t01.0.raw : ") + "ストリームの終わりがありません"_sjis},
      {"a stream beginning with an index block of 8 bytes", {{"t00.0.raw", Stream().words(0x02, {0, 0}).flux(300).bytes}},
       std::nullopt},
      {"a stream beginning with text that has no NUL", {{"t00.0.raw", Stream().out_of_band(0x04, {'a', 'b'}).flux(300).bytes}},
       std::nullopt},
  };
  for (const BrokenRow& row : table) {
    SCOPED_TRACE(row.what);
    const Reading reading = read_files(row.files, false, row.files.begin()->first);
    if (!row.offset) {
      EXPECT_EQ(reading.verdict.verdict, ImageVerdict::not_this_format);
      continue;
    }
    ASSERT_EQ(reading.verdict.verdict, ImageVerdict::broken);
    EXPECT_EQ(reading.verdict.fault_offset, *row.offset);
    const std::string file = reading.verdict.fault_file;  // a fault in another file of a set names it
    EXPECT_EQ((file.empty() ? "" : file + " : ") + reading.verdict.fault.shift_jis(), row.fault);
  }
}

// Real captures and bit-cell images, read from beside the project at test time.
std::string realdata(const std::string& path) { return std::string(TARVEXIN_REALDATA_DIR) + "/flux/" + path; }

Reading read_host_file(const std::string& path) {
  HostRefusal refusal;
  std::unique_ptr<HostByteSource> source = open_host_byte_source(path, refusal);
  Reading reading;
  if (source == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return reading;
  }
  reading.verdict = read_diskette_image(*source, {}, reading.diskette);
  EXPECT_EQ(source->refusal().error, 0);
  return reading;
}

// A PC dump holds sector R of cylinder C, head H at ((C x 2 + H) x sectors + R - 1) x 512.
// Bytes masked out of the first sector are left out of the comparison.
void expect_dump_sectors(const Diskette& diskette, const std::string& dump, int sectors_per_track, int cylinders,
                         std::pair<std::size_t, std::size_t> masked = {0, 0}) {
  int good = 0;
  for (const DisketteTrack& track : diskette.tracks)
    for (const DisketteSector& sector : track.sectors) {
      SCOPED_TRACE(::testing::Message() << track.cylinder << "/" << track.head << "/" << int{sector.id.record});
      EXPECT_FALSE(sector.data_crc_error || sector.data_unavailable || sector.deleted_data || sector.single_density);
      ASSERT_EQ(sector.data_length, 512u);
      const std::size_t at = ((std::size_t{sector.id.cylinder} * 2 + sector.id.head) * sectors_per_track + sector.id.record - 1) * 512;
      ASSERT_LE(at + 512, dump.size());
      const Bytes data = sector_bytes(diskette, sector, 512);
      std::string held(data.begin(), data.end());
      std::string expected = dump.substr(at, 512);
      if (at == 0) held.replace(masked.first, masked.second, masked.second, '-'), expected.replace(masked.first, masked.second, masked.second, '-');
      EXPECT_TRUE(held == expected);
      ++good;
    }
  EXPECT_EQ(good, cylinders * 2 * sectors_per_track);
}

void expect_rates(const Diskette& diskette, int rate) {
  for (const DisketteTrack& track : diskette.tracks)
    if (!track.sectors.empty()) {
      EXPECT_EQ(track.data_rate, rate) << track.cylinder << "/" << track.head;
    }
}

TEST(FluxImages, RealCapturesAndBitCellImagesGiveTheSectorsOfTheirDumps) {
  if (!file_exists(realdata("README.md"))) GTEST_SKIP() << "no " << realdata("") << " here: the real diskette bytes of ../shared/realdata are not beside the project";
  TemporaryDirectory unpacked;
  const auto unzip = [&](const std::string& zip, const std::string& members) {
    const std::string command = "unzip -q -o " + realdata(zip) + " " + members + " -d " + unpacked.path();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  unzip("fluxfox/sector_test_kryoflux_360k.zip", "");
  unzip("hxc/disks_images.zip", "FAT_720kB.hfe FAT_720kB.img FAT_1440kB.hfe FAT_1440kB.img");
  struct RealRow {
    std::string image, dump;
    const char* format;
    int sectors_per_track, cylinders, rate;
    std::pair<std::size_t, std::size_t> masked = {0, 0};
  };
  const std::string sector_test = realdata("fluxfox/sector_test_360k.img");
  const RealRow table[] = {
      // A real 5.25-inch capture, 3 revolutions a track; the same disk as bit cells.
      {unpacked / "track00.0.raw", sector_test, "KryoFlux", 9, 40, 250},
      {unpacked / "track27.1.raw", sector_test, "KryoFlux", 9, 40, 250},
      {realdata("fluxfox/sector_test_360k.hfe"), sector_test, "HFE", 9, 40, 250},
      // A double density disk read in a 360 rpm drive.
      {realdata("fluxfox/Transylvania.hfe"), realdata("fluxfox/Transylvania.img"), "HFE", 9, 40, 300},
      // The volume serial number in the boot sectors differs from the dumps.
      {unpacked / "FAT_720kB.hfe", unpacked / "FAT_720kB.img", "HFE", 9, 80, 250, {39, 4}},
      {unpacked / "FAT_1440kB.hfe", unpacked / "FAT_1440kB.img", "HFE", 18, 80, 500, {39, 4}},
  };
  for (const RealRow& row : table) {
    SCOPED_TRACE(row.image);
    const Reading reading = read_host_file(row.image);
    ASSERT_EQ(reading.verdict.verdict, ImageVerdict::read);
    EXPECT_STREQ(reading.diskette.format, row.format);
    expect_dump_sectors(reading.diskette, read_file(row.dump), row.sectors_per_track, row.cylinders, row.masked);
    expect_rates(reading.diskette, row.rate);
  }

  // The same two cylinders of a 1.44 MB disk as HFE v1 and v3 (with opcodes), written by another tool.
  const Reading v1 = read_host_file(realdata("fdx/fat12v1.hfe"));
  const Reading v3 = read_host_file(realdata("fdx/fat12v3.hfe"));
  ASSERT_EQ(v1.verdict.verdict, ImageVerdict::read);
  ASSERT_EQ(v3.verdict.verdict, ImageVerdict::read);
  expect_same_sectors(v1.diskette, v3.diskette);
  std::size_t sectors = 0;
  for (const DisketteTrack& track : v1.diskette.tracks) sectors += track.sectors.size();
  EXPECT_EQ(sectors, 72u);
  expect_rates(v3.diskette, 500);

  // Not IBM: one track of a Q1 diskette, 6 indexes, its own marks at its own rate.
  const Reading q1 = read_host_file(realdata("q1/000_bin00.0.raw"));
  ASSERT_EQ(q1.verdict.verdict, ImageVerdict::read);
  EXPECT_STREQ(q1.diskette.format, "KryoFlux");
  ASSERT_EQ(q1.diskette.tracks.size(), 1u);
  EXPECT_TRUE(q1.diskette.tracks[0].sectors.empty());
}

}  // namespace
