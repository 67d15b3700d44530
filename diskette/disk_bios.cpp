#include "diskette/disk_bios.h"

#include <cstring>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "base/sjis_literal.h"

namespace {

constexpr std::uint8_t set_drive_mode = 0x00;
constexpr std::uint8_t read_sectors = 0x05;
constexpr std::uint8_t first_device = 0x20;
constexpr std::uint8_t single_density_bit = 0x80;
constexpr std::uint8_t detail_follows_bit = 0x80;
constexpr std::uint8_t mode_high_byte = 0x02;  // BH of the drive mode
constexpr std::size_t longest_sector = 1024;
constexpr std::uint16_t drive_number_status = 0x0002;

struct TrackFormat {
  std::uint8_t size_code;
  std::uint8_t sectors_per_track;
};

// Cylinder 0 goes by its head alone; every other cylinder by the address's size code.
constexpr TrackFormat track_format(const SectorAddress& address) {
  if (address.cylinder == 0) return address.head == 0 ? TrackFormat{0, 26} : TrackFormat{1, 26};
  if (address.size_code == 1) return {1, 26};
  if (address.size_code == 2) return {2, 15};
  return {3, 8};
}

constexpr std::uint8_t mode_byte(std::uint8_t size_code) {
  return size_code == 0 ? single_density_bit : size_code;
}

constexpr std::uint8_t device_number(int drive_index) {
  return static_cast<std::uint8_t>(first_device | drive_index);
}

// The detail bits in CX count only when bit 7 of AH says a failure with details came back.
constexpr std::uint16_t read_status(const MachineRegisters& registers) {
  const std::uint8_t status_byte = high_byte(registers.ax);
  if ((status_byte & detail_follows_bit) == 0) return status_byte;
  return static_cast<std::uint16_t>(make_word(status_byte, 0) | registers.cx);
}

const char* const status_messages[8] = {
    "ドライブの準備が出来ていません.\n"_sjis, "ライトプロテクトされています.\n"_sjis,
    "削除データマークがありました.\n"_sjis,   "レコードが見つかりません.\n"_sjis,
    "ＣＲＣエラー.\n"_sjis,                   "データの欠落エラー.\n"_sjis,
    "タイムオーバー.\n"_sjis,                 "ＤＭＡエラー.\n"_sjis,
};

}  // namespace

std::uint16_t read_sector_quietly(int drive_index, const SectorAddress& address, std::uint8_t* destination) {
  poll_keyboard_interrupt();
  const TrackFormat format = track_format(address);
  const std::uint8_t device = device_number(drive_index);

  // The mode goes to the drive before every sector, even on the track just read.
  MachineRegisters mode;
  mode.ax = make_word(set_drive_mode, device);
  mode.bx = make_word(mode_high_byte, format.sectors_per_track);
  mode.dx = make_word(0, mode_byte(format.size_code));
  disk_bios_interrupt(mode);
  const std::uint16_t mode_status = high_byte(mode.ax);
  if (mode_status != 0) return mode_status;

  std::uint8_t buffer[longest_sector];
  MachineRegisters read;
  read.ax = make_word(read_sectors, device);
  read.bx = 1;
  read.cx = static_cast<std::uint16_t>(address.cylinder);
  read.dx = make_word(static_cast<std::uint8_t>(address.head), static_cast<std::uint8_t>(address.record));
  read.ds_di = buffer;
  disk_bios_interrupt(read);
  const std::uint16_t status = read_status(read);
  // A read that failed may have left the buffer as it was: what reaches the destination is 00h.
  if (status != 0 && status != deleted_data_status) std::memset(buffer, 0, sizeof buffer);
  std::memcpy(destination, buffer, std::size_t{128} << format.size_code);
  return status;
}

std::uint16_t read_sector(int drive_index, const SectorAddress& address, std::uint8_t* destination) {
  const std::uint16_t status = read_sector_quietly(drive_index, address, destination);
  if (status != 0) report_disk_error(status);
  return status;
}

std::uint16_t report_disk_error(std::uint16_t status) {
  if (status == deleted_data_status) return 0;
  write_console("\n\x1b[1m");
  if (status == drive_number_status) {
    write_console("ドライブ番号に誤りがあります.\n"_sjis);
  } else {
    for (int bit = 0; bit < 8; ++bit)
      if ((low_byte(status) >> bit & 1) != 0) write_console(status_messages[bit]);
  }
  write_console("\x1b[0m");
  end_process(1);
}

void query_system_table(std::uint8_t* buffer) {
  MachineRegisters registers;
  registers.ax = make_word(0x00, 0);
  registers.ds_di = buffer;
  system_information_interrupt(registers);
}

void set_console_state(int flag) {
  MachineRegisters registers;
  registers.ax = make_word(0x0B, static_cast<std::uint8_t>(flag));
  console_service_interrupt(registers);
}
