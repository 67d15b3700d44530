/*
 * Reads one sector in its track's format, turns how it read into a 16-bit status word, and turns
 * the bits of such a word into the texts shown for it, each step taking the result of the one
 * before.
 */
#include "diskette/disk_bios.h"

namespace {

constexpr std::uint16_t not_ready_status = 0x0001;
constexpr std::uint16_t drive_number_status = 0x0002;
constexpr std::uint16_t deleted_detail = 0x0004;
constexpr std::uint16_t record_not_found_detail = 0x0008;

constexpr SystemText status_messages[8] = {
    "ドライブの準備が出来ていません.\n"_text, "ライトプロテクトされています.\n"_text,
    "削除データマークがありました.\n"_text,   "レコードが見つかりません.\n"_text,
    "ＣＲＣエラー.\n"_text,                   "データの欠落エラー.\n"_text,
    "タイムオーバー.\n"_text,                 "ＤＭＡエラー.\n"_text,
};

}  // namespace

SectorRead read_sector(const Drive& drive, const SectorAddress& address, const DisketteGeometry& geometry,
                       SectorRoom& room) {
  return drive.read(address, track_format(geometry, address.cylinder, address.head), room);
}

std::uint16_t disk_status(const SectorRead& read) {
  switch (read.status) {
    case SectorStatus::good: return 0;
    case SectorStatus::deleted: return deleted_data_status;
    case SectorStatus::crc_error:
      return static_cast<std::uint16_t>(failure_with_detail | crc_error_detail | (read.deleted_mark ? deleted_detail : 0));
    case SectorStatus::unavailable:
    case SectorStatus::not_found: return failure_with_detail | record_not_found_detail;
    case SectorStatus::not_ready: break;
  }
  return not_ready_status;
}

std::vector<SystemText> disk_error_messages(std::uint16_t status) {
  // Compared as a whole word and before the bits are, since bit 1 in the loop below stands for the
  // write-protect text.
  if (status == drive_number_status) return {"ドライブ番号に誤りがあります.\n"_text};
  std::vector<SystemText> messages;
  // Only the low byte is looked at, so 8000h adds no text of its own: 8014h has bits 2 and 4 set
  // and gives the deleted mark's text, then the CRC error's.
  for (int bit = 0; bit < 8; ++bit)
    if ((status >> bit & 1) != 0) messages.push_back(status_messages[bit]);
  return messages;
}
