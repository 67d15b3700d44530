#include "diskette/disk_bios.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "convert/data_set_transfer.h"
#include "driver/reports.h"
#include "tests/support/captured_console.h"

namespace {

const std::string highlight = "\n\x1b[1m";
const std::string attributes_off = "\x1b[0m";
const std::string not_ready = "ドライブの準備が出来ていません.\n"_sjis;
const std::string write_protected = "ライトプロテクトされています.\n"_sjis;
const std::string deleted_mark = "削除データマークがありました.\n"_sjis;
const std::string record_not_found = "レコードが見つかりません.\n"_sjis;
const std::string crc_error = "ＣＲＣエラー.\n"_sjis;
const std::string lost_data = "データの欠落エラー.\n"_sjis;
const std::string time_over = "タイムオーバー.\n"_sjis;
const std::string dma_error = "ＤＭＡエラー.\n"_sjis;
const std::string wrong_drive_number = "ドライブ番号に誤りがあります.\n"_sjis;

struct Report {
  std::uint16_t status;
  std::optional<std::string> messages;  // nothing: the status counts as a good read
};

TEST(DiskErrorReport, EachStatusPrintsItsMessagesBetweenTheHighlighting) {
  const Report table[] = {
      {0x0000, std::nullopt},
      {0x8004, std::nullopt},
      {0x800C, deleted_mark + record_not_found},
      {0x0002, wrong_drive_number},
      {0x8002, write_protected},
      {0x8000, ""},
      {0x0080, dma_error},
      {0x0001, not_ready},
      {0x80FF, not_ready + write_protected + deleted_mark + record_not_found + crc_error + lost_data + time_over +
                   dma_error},
  };
  for (const Report& row : table) {
    SCOPED_TRACE(row.status);
    EXPECT_EQ(reads_well(row.status), !row.messages);
    if (!row.messages) continue;
    const CapturedRun run = capture_run([&](Console& console) { report_disk_error(console, row.status); });
    EXPECT_EQ(run.standard_error, highlight + *row.messages + attributes_off);
    EXPECT_EQ(run.standard_output, "");
  }
}

// A diskette of one sector on each track the rows ask for, each holding its own address.
Diskette diskette_of(const std::vector<std::pair<SectorId, bool>>& sectors) {
  Diskette diskette;
  for (const auto& [id, single_density] : sectors) {
    DisketteTrack* track = nullptr;
    for (DisketteTrack& held : diskette.tracks)
      if (held.cylinder == id.cylinder && held.head == id.head) track = &held;
    if (track == nullptr) {
      diskette.tracks.push_back({id.cylinder, id.head, data_rate_not_recorded, true, false, {}});
      track = &diskette.tracks.back();
    }
    DisketteSector sector;
    sector.id = id;
    sector.single_density = single_density;
    sector.data_offset = diskette.data.size();
    sector.data_length = sector_length(id.size_code);
    track->sectors.push_back(sector);
    for (std::size_t i = 0; i < sector.data_length; ++i)
      diskette.data.push_back(static_cast<std::uint8_t>(id.cylinder + id.head + id.record + i));
  }
  return diskette;
}

struct FormatRow {
  std::int16_t data_sector_size;
  std::int32_t number;         // CCHRR
  std::size_t length;          // the bytes a good read gives; 0: not on such a track
};

// Cylinder 0 goes by its head alone (FM 128, MFM 256); every other cylinder by the data sector
// size of the volume label, which also bounds the records of its tracks.
TEST(ReadSector, EachAddressIsReadInTheFormatOfItsTrack) {
  const Diskette diskette = diskette_of({
      {{0, 0, 7, 0}, true},    {{0, 1, 26, 1}, false},  {{1, 0, 1, 1}, false},   {{40, 1, 15, 2}, false},
      {{40, 1, 16, 2}, false}, {{76, 1, 8, 3}, false},  {{76, 1, 9, 3}, false},  {{2, 0, 1, 1}, true},
  });
  const Drive drive(diskette);
  const FormatRow table[] = {
      {1024, 7, 128},   {256, 126, 256},  {256, 1001, 256}, {512, 1001, 0},   // another length is another sector
      {512, 40115, 512}, {512, 40116, 0},  {1024, 76108, 1024}, {1024, 76109, 0},  // beyond the track's records
      {256, 2001, 0},   // an FM sector on a data track is not the MFM one asked for
      {256, 3001, 0},   // no such track
  };
  for (const FormatRow& row : table) {
    SCOPED_TRACE(::testing::Message() << row.data_sector_size << ": " << row.number);
    const DisketteGeometry geometry = diskette_2d_geometry(row.data_sector_size);
    SectorRoom room;
    const SectorRead read = read_sector(drive, sector_address(row.number, geometry), geometry, room);
    if (row.length == 0) {
      EXPECT_EQ(read.status, SectorStatus::not_found);
      EXPECT_TRUE(read.bytes.empty());
      continue;
    }
    EXPECT_EQ(read.status, SectorStatus::good);
    ASSERT_EQ(read.bytes.size(), row.length);
    EXPECT_EQ(read.bytes[1], static_cast<std::uint8_t>(row.number / 1000 + row.number / 100 % 10 + row.number % 100 + 1));
  }
}

struct StatusRow {
  const char* what;
  SectorStatus status;
  bool deleted_mark;
  std::uint16_t disk_status;
  std::string messages;
};

TEST(ReadSector, TheDiskBiosStatusAndItsMessagesComeFromHowTheSectorRead) {
  const StatusRow table[] = {
      {"good", SectorStatus::good, false, 0x0000, ""},
      {"deleted data mark alone", SectorStatus::deleted, true, 0x8004, ""},
      {"data CRC error", SectorStatus::crc_error, false, 0x8010, crc_error},
      {"deleted and a CRC error", SectorStatus::crc_error, true, 0x8014, deleted_mark + crc_error},
      {"no data for the ID", SectorStatus::unavailable, false, 0x8008, record_not_found},
      {"no such sector", SectorStatus::not_found, false, 0x8008, record_not_found},
      {"no diskette that reads", SectorStatus::not_ready, false, 0x0001, not_ready},
  };
  for (const StatusRow& row : table) {
    SCOPED_TRACE(row.what);
    const std::uint16_t status = disk_status({row.status, row.deleted_mark});
    EXPECT_EQ(status, row.disk_status);
    std::string messages;  // a read that counts as good has none to show
    if (!reads_well(status))
      for (const SystemText& message : disk_error_messages(status)) messages += message.shift_jis();
    EXPECT_EQ(messages, row.messages);
  }
  SectorRoom room;
  EXPECT_EQ(Drive().read(sector_address(7, diskette_2d_geometry()), {true, 0, 26}, room).status,
            SectorStatus::not_ready);
}

struct NoSink final : RecordSink {
  std::uint8_t* line_room(std::size_t) override { return line; }
  bool put_line(std::size_t) override { return true; }
  bool put_record(const std::uint8_t*, std::size_t) override { return true; }
  std::uint8_t line[1024];
};

struct NoWatcher final : RecordWatcher {
  void record_written(std::int32_t) override {}
};

// Ctrl-C comes before the transfer asks for its first sector: it asks for none. A drive that is
// not ready would answer with a disk error.
TEST(ReadSector, AStopComesBeforeTheNextSector) {
  const std::atomic<bool> stop{true};
  const Drive drive;
  const DisketteGeometry geometry = diskette_2d_geometry();
  DataSetLabel label{};
  label.extent_begin = sector_address(1001, geometry);
  label.end_of_data = sector_address(1002, geometry);
  label.block_length = label.record_length = 256;
  label.records_per_block = label.sectors_per_block = 1;
  NoSink sink;
  NoWatcher watcher;
  const auto transferred = transfer_records({drive, geometry, &stop}, label, nullptr, sink, watcher);
  ASSERT_FALSE(transferred);
  EXPECT_EQ(transferred.error().kind, TransferFault::Kind::stopped);
}

}  // namespace
