#include "labels/label_area.h"

#include <cstdlib>

#include "convert/code_tables.h"
#include "diskette/disk_bios.h"
#include "diskette/sector_address.h"
#include "convert/conversion_settings.h"
#include "platform/console.h"
#include "platform/process.h"
#include "base/sjis_literal.h"

namespace {

constexpr std::int32_t volume_label_number = 7;  // cylinder 0, head 0, record 7
constexpr int extension_count_offset = 64;       // position 65
constexpr int sector_size_code_offset = 75;      // position 76
constexpr std::int32_t slots_per_cylinder = 52;
constexpr std::int32_t slot_size = 256;

[[noreturn]] void refuse(const char* message) {
  write_console(message);
  end_process(1);
}

}  // namespace

int load_label_area(int drive_index, std::int16_t& data_sector_size, std::int16_t& label_extension_count) {
  SectorAddress address;
  address.number = volume_label_number;
  address_from_number(address);
  std::uint8_t volume_label[1024] = {};
  read_sector(drive_index, address, volume_label);
  translate_to_jis8(volume_label, 256);

  switch (volume_label[sector_size_code_offset]) {
    case '1': data_sector_size = 256; break;
    case '2': data_sector_size = 512; break;
    case '3': data_sector_size = 1024; break;
    default: refuse("ボリュームラベルが不正です.\n"_sjis);
  }
  const std::uint8_t count = volume_label[extension_count_offset];
  label_extension_count = count == ' ' ? 0 : static_cast<std::int16_t>(count - '0');
  if (label_extension_count > 3) refuse("扱うことの出来るラベル拡張数は３までです.\n"_sjis);
  // Below "0" the count would be negative, and neither the area nor the walks would have an end.
  if (label_extension_count < 0) refuse("ボリュームラベルが不正です.\n"_sjis);
  if (data_sector_size != 256 && label_extension_count != 0)
    refuse("256ﾊﾞｲﾄ/ｾｸﾀ以外のフロッピーでラベル拡張されています.\n"_sjis);

  const std::int32_t size = (label_extension_count + 1) * slots_per_cylinder * slot_size;
  // Zeroed: the slots of records 1 to 7 and the back halves on cylinder 0 head 0 are never read
  // from the diskette, and the whole area is translated.
  auto* label_area = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
  if (label_area == nullptr) refuse("プログラム実行に必要なメモリーが足りません\n"_sjis);
  conversion_settings.label_area = label_area;
  conversion_settings.label_area_size = size;

  address.number = volume_label_number;
  address_from_number(address);
  set_data_sector_size(data_sector_size);
  for (;;) {
    advance_address(address);
    if (address.cylinder == label_extension_count + 1) break;
    read_sector(drive_index, address, label_area + label_area_offset(address));
  }
  translate_to_jis8(label_area, size);
  return 0;
}
