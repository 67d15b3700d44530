#include "labels/label_area.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/sjis_literal.h"
#include "driver/reports.h"
#include "library/internals.h"
#include "tests/support/captured_console.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/exchange_labels.h"

namespace {

const std::string invalid_volume_label = "ボリュームラベルが不正です.\n"_sjis;
const std::string too_many_extensions = "扱うことの出来るラベル拡張数は３までです.\n"_sjis;
const std::string extended_off_256 = "256ﾊﾞｲﾄ/ｾｸﾀ以外のフロッピーでラベル拡張されています.\n"_sjis;

// The label area of the diskette, or the message the program ends with.
struct Loaded {
  std::optional<LabelArea> area;
  std::string message;
};

Loaded load_from(const Diskette& diskette, VolumeRules rules = VolumeRules::diskette_2d) {
  const Drive drive(diskette);
  Result<LabelArea, LabelAreaFault> area = load_label_area(drive, rules);
  if (area) return {std::move(*area), {}};
  const CapturedRun run = capture_run([&](Console& console) { report_error(console, tarvexin::error_of(area.error()), {}); });
  return {std::nullopt, run.standard_error};
}

struct VolumeRow {
  const char* identifier;
  const char* size_code;  // position 76
  const char* count;      // position 65
  std::optional<std::string> message;
  std::int16_t size = 0;
  std::int16_t extensions = 0;
};

TEST(LabelArea, TheVolumeLabelGivesSectorSizeAndExtensionCountOrItsMessage) {
  const VolumeRow table[] = {
      {"VOL1", "1", " ", std::nullopt, 256, 0},
      {"VOL1", "2", "0", std::nullopt, 512, 0},
      {"VOL1", "3", " ", std::nullopt, 1024, 0},
      {"VOL1", "1", "3", std::nullopt, 256, 3},
      {"XXXX", "1", "2", std::nullopt, 256, 2},  // the identifier plays no part
      {"VOL1", " ", " ", invalid_volume_label},
      {"VOL1", "0", " ", invalid_volume_label},
      {"VOL1", "4", " ", invalid_volume_label},
      {"VOL1", "A", " ", invalid_volume_label},
      {"VOL1", "1", "4", too_many_extensions},
      {"VOL1", "1", "9", too_many_extensions},
      {"VOL1", "1", "A", too_many_extensions},
      {"VOL1", "1", "\xB1", too_many_extensions},  // katakana lie above "3" too
      {"VOL1", "1", "/", invalid_volume_label},    // below "0": no count at all
      {"VOL1", "1", "\x01", invalid_volume_label},
      {"VOL1", "2", "1", extended_off_256},
      {"VOL1", "3", "3", extended_off_256},
      {"VOL1", "2", "4", too_many_extensions},  // the count is checked before the pairing
      {"VOL1", " ", "4", invalid_volume_label},  // and the size code before the count
  };
  for (const VolumeRow& row : table) {
    SCOPED_TRACE(std::string("size '") + row.size_code + "' count '" + row.count + "'");
    const int size = row.message ? 256 : row.size;
    Diskette diskette = formatted_exchange_diskette(size, 5);
    put_volume_label(diskette, {row.identifier, "TARVEX", row.count, row.size_code});
    const Loaded loaded = load_from(diskette);
    if (row.message) {
      EXPECT_FALSE(loaded.area);
      EXPECT_EQ(loaded.message, *row.message);
      continue;
    }
    ASSERT_TRUE(loaded.area) << loaded.message;
    EXPECT_EQ(loaded.area->data_sector_size, row.size);
    EXPECT_EQ(loaded.area->label_extension_count, row.extensions);
    EXPECT_EQ(loaded.area->slots.size(), static_cast<std::size_t>((row.extensions + 1) * 52 * 256));
  }
}

// Every label sector carries its own address; a sector the load must not read is not on the
// diskette at all, so reading it would end the run with a disk error.
Diskette addressed_label_cylinders(int extension_count) {
  Diskette diskette = formatted_exchange_diskette(256, extension_count + 3);
  put_volume_label(diskette, {"VOL1", "TARVEX", std::to_string(extension_count), "1"});
  for (int cylinder = 0; cylinder <= extension_count; ++cylinder)
    for (int head = 0; head < 2; ++head)
      for (int record = 1; record <= 26; ++record) {
        if (cylinder == 0 && head == 0 && record <= 7) continue;
        const std::string mark = "SECTOR " + std::to_string(cylinder * 1000 + head * 100 + record);
        put_sector_bytes(diskette, cylinder, head, record, ebcdic_bytes(mark));
        put_sector_bytes(diskette, cylinder, head, record, ebcdic_bytes("END"), cylinder == 0 && head == 0 ? 125 : 253);
      }
  for (int record = 1; record <= 6; ++record) remove_sector(diskette, 0, 0, record);
  remove_track(diskette, extension_count + 1, 0);
  remove_track(diskette, extension_count + 1, 1);
  return diskette;
}

TEST(LabelArea, ExactlyTheLabelSectorsAreReadIntoTheirSlotsInJis8) {
  for (int count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    const Loaded loaded = load_from(addressed_label_cylinders(count));
    ASSERT_TRUE(loaded.area) << loaded.message;
    ASSERT_EQ(loaded.area->slots.size(), static_cast<std::size_t>((count + 1) * 13312));
    int sectors = 0;
    for (int cylinder = 0; cylinder <= count; ++cylinder)
      for (int head = 0; head < 2; ++head)
        for (int record = (cylinder == 0 && head == 0 ? 8 : 1); record <= 26; ++record) {
          const std::size_t slot = static_cast<std::size_t>(((cylinder * 2 + head) * 26 + record - 1) * 256);
          const std::string text(reinterpret_cast<const char*>(loaded.area->slots.data()) + slot, 256);
          const std::string mark = "SECTOR " + std::to_string(cylinder * 1000 + head * 100 + record);
          EXPECT_EQ(text.substr(0, mark.size()), mark);
          EXPECT_EQ(text.substr(cylinder == 0 && head == 0 ? 125 : 253, 3), "END");
          ++sectors;
        }
    EXPECT_EQ(sectors, count == 0 ? 45 : count == 1 ? 97 : 201);
  }
}

}  // namespace
