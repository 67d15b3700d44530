#include "diskette/disk_bios.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "base/sjis_literal.h"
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

TEST(DiskErrorReport, EachStatusPrintsItsMessagesBetweenTheHighlightingAndEnds) {
  const Report table[] = {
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
    std::uint16_t result = 0xFFFF;
    const CapturedRun run = capture_run([&] { result = report_disk_error(row.status); });
    if (!row.messages) {
      EXPECT_EQ(run.exit_code, std::nullopt);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(run.standard_error, "");
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.standard_error, highlight + *row.messages + attributes_off);
    }
    EXPECT_EQ(run.standard_output, "");
  }
}

// A disk BIOS that answers as the test says and notes the registers of every call.
struct Script {
  std::uint8_t mode_status = 0;
  std::uint8_t read_status = 0;
  std::uint16_t read_detail = 0;
  std::vector<MachineRegisters> calls;
};
Script script;

constexpr std::uint8_t filled_by_bios = 0xAA;
constexpr std::uint8_t untouched = 0x11;

void scripted_bios(MachineRegisters& registers) {
  script.calls.push_back(registers);
  if (high_byte(registers.ax) == 0x00) {
    registers.ax = make_word(script.mode_status, low_byte(registers.ax));
    return;
  }
  std::fill_n(registers.ds_di, 1024, filled_by_bios);
  registers.ax = make_word(script.read_status, low_byte(registers.ax));
  registers.cx = script.read_detail;
}

class ScriptedDiskBios : public ::testing::Test {
 protected:
  void SetUp() override {
    script = {};
    replace_disk_bios(scripted_bios);
  }
  void TearDown() override { replace_disk_bios(nullptr); }
};

SectorAddress address_of(std::int16_t cylinder, std::int16_t head, std::int16_t record, std::int16_t size_code) {
  SectorAddress address;
  address.number = cylinder * 1000 + head * 100 + record;
  address.cylinder = cylinder;
  address.head = head;
  address.record = record;
  address.size_code = size_code;
  return address;
}

// How many bytes at the start hold what the BIOS put in its buffer; the rest must be untouched.
std::size_t copied_length(const std::vector<std::uint8_t>& destination) {
  const auto end_of_copy = std::find(destination.begin(), destination.end(), untouched);
  EXPECT_TRUE(std::all_of(end_of_copy, destination.end(), [](std::uint8_t b) { return b == untouched; }));
  return static_cast<std::size_t>(end_of_copy - destination.begin());
}

struct TrackFormatRow {
  int drive;
  std::int16_t cylinder, head, record, size_code;
  std::uint8_t device, mode;
  std::uint16_t bx;
  std::size_t length;
};

TEST_F(ScriptedDiskBios, EverySectorIsPrecededByTheDriveModeOfItsTrack) {
  const TrackFormatRow table[] = {
      {0, 0, 0, 7, 3, 0x20, 0x80, 0x021A, 128},  // cylinder 0: the head alone decides
      {1, 0, 1, 1, 0, 0x21, 0x01, 0x021A, 256},
      {0, 1, 0, 26, 1, 0x20, 0x01, 0x021A, 256},
      {2, 40, 1, 15, 2, 0x22, 0x02, 0x020F, 512},
      {15, 76, 1, 8, 3, 0x2F, 0x03, 0x0208, 1024},
      {0, 5, 0, 1, 0, 0x20, 0x03, 0x0208, 1024},  // any other size code: 1024-byte sectors
  };
  for (const TrackFormatRow& row : table) {
    SCOPED_TRACE(::testing::Message() << "drive " << row.drive << " cylinder " << row.cylinder << " head "
                                      << row.head << " size code " << row.size_code);
    script.calls.clear();
    const SectorAddress address = address_of(row.cylinder, row.head, row.record, row.size_code);
    std::vector<std::uint8_t> destination(1100, untouched);
    EXPECT_EQ(read_sector(row.drive, address, destination.data()), 0);
    EXPECT_EQ(copied_length(destination), row.length);
    EXPECT_EQ(read_sector(row.drive, address, destination.data()), 0);

    ASSERT_EQ(script.calls.size(), 4u);
    for (int i : {0, 2}) {
      const MachineRegisters& mode = script.calls[i];
      EXPECT_EQ(mode.ax, make_word(0x00, row.device));
      EXPECT_EQ(low_byte(mode.dx), row.mode);
      EXPECT_EQ(mode.bx, row.bx);
    }
    for (int i : {1, 3}) {
      const MachineRegisters& read = script.calls[i];
      EXPECT_EQ(read.ax, make_word(0x05, row.device));
      EXPECT_EQ(read.cx, row.cylinder);
      EXPECT_EQ(read.dx, make_word(static_cast<std::uint8_t>(row.head), static_cast<std::uint8_t>(row.record)));
      EXPECT_EQ(read.bx, 1);
      EXPECT_NE(read.ds_di, nullptr);
    }
  }
}

struct AnswerRow {
  const char* what;
  std::uint8_t mode_status, read_status;
  std::uint16_t read_detail;
  std::optional<std::uint16_t> returned;  // nothing: the read ends the process
  std::string messages;
  std::size_t calls;
  bool bytes_copied;
  std::uint16_t quiet_status;  // what the quiet read returns instead of reporting
};

TEST_F(ScriptedDiskBios, StatusesComeFromTheStatusByteAndTheDetailBits) {
  const AnswerRow table[] = {
      {"deleted data mark alone", 0, 0x80, 0x0004, 0x8004, "", 2, true, 0x8004},
      {"deleted mark and record not found", 0, 0x80, 0x000C, std::nullopt, deleted_mark + record_not_found, 2, true,
       0x800C},
      {"data CRC error", 0, 0x80, 0x0010, std::nullopt, crc_error, 2, true, 0x8010},
      {"bit 7 clear: CX plays no part", 0, 0x01, 0xFFFF, std::nullopt, not_ready, 2, true, 0x0001},
      {"success: CX plays no part", 0, 0x00, 0x00FF, 0, "", 2, true, 0},
      {"drive mode refused", 0x02, 0, 0, std::nullopt, wrong_drive_number, 1, false, 0x0002},
      {"drive mode: the status byte alone", 0x80, 0, 0, std::nullopt, dma_error, 1, false, 0x0080},
  };
  for (const AnswerRow& row : table) {
    SCOPED_TRACE(row.what);
    script = {row.mode_status, row.read_status, row.read_detail, {}};
    std::vector<std::uint8_t> destination(1024, untouched);
    std::uint16_t result = 0xFFFF;
    const CapturedRun run = capture_run([&] { result = read_sector(0, address_of(0, 1, 3, 1), destination.data()); });
    if (row.returned) {
      EXPECT_EQ(run.exit_code, std::nullopt);
      EXPECT_EQ(result, *row.returned);
      EXPECT_EQ(run.standard_error, "");
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.standard_error, highlight + row.messages + attributes_off);
    }
    EXPECT_EQ(script.calls.size(), row.calls);
    EXPECT_EQ(copied_length(destination), row.bytes_copied ? 256u : 0u);

    // The quiet read makes the same calls and copies the same bytes, and only returns the status.
    script = {row.mode_status, row.read_status, row.read_detail, {}};
    std::fill(destination.begin(), destination.end(), untouched);
    const CapturedRun quiet =
        capture_run([&] { result = read_sector_quietly(0, address_of(0, 1, 3, 1), destination.data()); });
    EXPECT_EQ(quiet.exit_code, std::nullopt);
    EXPECT_EQ(quiet.standard_error, "");
    EXPECT_EQ(result, row.quiet_status);
    EXPECT_EQ(script.calls.size(), row.calls);
    EXPECT_EQ(copied_length(destination), row.bytes_copied ? 256u : 0u);
  }
}

TEST_F(ScriptedDiskBios, CtrlCEndsTheRunBeforeTheNextSector) {
  install_keyboard_interrupt_handler([](int) {
    write_console("interrupted");
    end_process(1);
  });
  ::raise(SIGINT);
  std::uint8_t destination[128];
  const CapturedRun run = capture_run([&] { read_sector(0, address_of(0, 0, 7, 0), destination); });
  install_keyboard_interrupt_handler(nullptr);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.standard_error, "interrupted");
  EXPECT_TRUE(script.calls.empty());
}

}  // namespace
