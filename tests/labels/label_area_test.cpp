/*
 * Builds diskettes in memory, changes their volume label, sectors or track recording, and loads
 * the label area from them to check either the resulting area or the message printed for the
 * refusal. Most tests are tables: a row describes the volume label or the damage, load_from runs
 * the load, and refused_with settles the rows that must fail before the area is looked at. Two
 * sets of rules are tried, diskette_2d, which takes sector size and extension count from the
 * label, and every_type, which also takes the diskette type. Tests that check what is read write a
 * sector's address into it as text and remove neighbouring sectors, so a wrong slot or one read
 * too many shows up.
 */
#include "labels/label_area.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

// The expected messages are Shift_JIS bytes because they are compared byte for byte with what the
// captured run wrote to standard error.
const std::string invalid_volume_label = "ボリュームラベルが不正です.\n"_sjis;
const std::string too_many_extensions = "扱うことの出来るラベル拡張数は３までです.\n"_sjis;
const std::string extended_off_256 = "256ﾊﾞｲﾄ/ｾｸﾀ以外のフロッピーでラベル拡張されています.\n"_sjis;

// The label area of the diskette, or the message the program ends with.
struct Loaded {
  std::optional<LabelArea> area;
  std::string message;
};

// Gives either an area with an empty message, or no area and the text of the fault. The fault goes
// through report_error on a captured console, so the tests compare the text as printed, line end
// and escape sequences included, and not just the kind of fault.
Loaded load_from(const Diskette& diskette, VolumeRules rules = VolumeRules::diskette_2d) {
  const Drive drive(diskette);
  Result<LabelArea, LabelAreaFault> area = load_label_area(drive, rules);
  if (area) return {std::move(*area), {}};
  const CapturedRun run = capture_run([&](Console& console) { report_error(console, tarvexin::error_of(area.error()), {}); });
  return {std::nullopt, run.standard_error};
}

// Whether the row has a message: the load is then refused with it.
bool refused_with(const Loaded& loaded, const std::optional<std::string>& message) {
  // False sends the caller on to check the loaded area, while true tells it to go to the next row.
  // The checks here are EXPECT because the ASSERT macros return without a value and cannot stand
  // in a function that returns bool.
  if (!message) return false;
  EXPECT_FALSE(loaded.area);
  EXPECT_EQ(loaded.message, *message);
  return true;
}

// A row with a message must be refused, and its size and extensions then keep their zeros and are
// not compared. A row without one must load with exactly these two values.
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
    // Refused rows carry size 0, which is no sector size to format with, so they get a sound
    // diskette of 256-byte sectors and differ from a loadable one in the volume label alone.
    const int size = row.message ? 256 : row.size;
    Diskette diskette = formatted_exchange_diskette(size, 5);
    put_volume_label(diskette, {row.identifier, "TARVEX", row.count, row.size_code});
    const Loaded loaded = load_from(diskette);
    if (refused_with(loaded, row.message)) continue;
    ASSERT_TRUE(loaded.area) << loaded.message;
    EXPECT_EQ(loaded.area->data_sector_size, row.size);
    EXPECT_EQ(loaded.area->label_extension_count, row.extensions);
    // The slots do not grow with the data sector size: a label sector takes 256 bytes whether data
    // sectors have 256, 512 or 1024. A cylinder has 2 heads of 26 records, 52 slots, so 3
    // extensions give 4 * 52 * 256 = 53248 bytes.
    EXPECT_EQ(loaded.area->slots.size(), static_cast<std::size_t>((row.extensions + 1) * 52 * 256));
  }
}

// Every label sector carries its own address; a sector the load must not read is not on the
// diskette at all, so reading it would end the run with a disk error.
Diskette addressed_label_cylinders(int extension_count) {
  // Cylinders 0 to extension_count hold labels. Of the two after them, the first is taken away
  // below and the second stays.
  Diskette diskette = formatted_exchange_diskette(256, extension_count + 3);
  put_volume_label(diskette, {"VOL1", "TARVEX", std::to_string(extension_count), "1"});
  for (int cylinder = 0; cylinder <= extension_count; ++cylinder)
    for (int head = 0; head < 2; ++head)
      for (int record = 1; record <= 26; ++record) {
        // Record 7 is the volume label just written and must keep its bytes; records 1 to 6 are
        // removed further down.
        if (cylinder == 0 && head == 0 && record <= 7) continue;
        // The number is cylinder * 1000 + head * 100 + record, so cylinder 1, head 0, record 3 is
        // marked SECTOR 1003 and cylinder 0, head 1, record 5 is SECTOR 105.
        const std::string mark = "SECTOR " + std::to_string(cylinder * 1000 + head * 100 + record);
        put_sector_bytes(diskette, cylinder, head, record, ebcdic_bytes(mark));
        // END fills the last three bytes, at 125 in the 128-byte sectors of cylinder 0, head 0 and
        // at 253 in the 256-byte sectors elsewhere. A load that cuts a sector short loses it.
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
    // This has to stop the test on failure, since the loops below read the slots through a raw
    // pointer and would run past the end of a shorter area.
    ASSERT_EQ(loaded.area->slots.size(), static_cast<std::size_t>((count + 1) * 13312));
    int sectors = 0;
    for (int cylinder = 0; cylinder <= count; ++cylinder)
      for (int head = 0; head < 2; ++head)
        for (int record = (cylinder == 0 && head == 0 ? 8 : 1); record <= 26; ++record) {
          // Slots lie in order of cylinder, head and record, with records counted from 1. Cylinder
          // 1, head 0, record 3 is slot (1 * 2 + 0) * 26 + 2 = 54, at byte 13824. The short
          // sectors of cylinder 0, head 0 take a full 256-byte slot as well.
          const std::size_t slot = static_cast<std::size_t>(((cylinder * 2 + head) * 26 + record - 1) * 256);
          const std::string text(reinterpret_cast<const char*>(loaded.area->slots.data()) + slot, 256);
          const std::string mark = "SECTOR " + std::to_string(cylinder * 1000 + head * 100 + record);
          EXPECT_EQ(text.substr(0, mark.size()), mark);
          EXPECT_EQ(text.substr(cylinder == 0 && head == 0 ? 125 : 253, 3), "END");
          ++sectors;
        }
    // Cylinder 0 gives records 8 to 26 of head 0 and 26 of head 1, 19 + 26 = 45. Each extension
    // cylinder adds 52: 97 for one, 201 for three.
    EXPECT_EQ(sectors, count == 0 ? 45 : count == 1 ? 97 : 201);
  }
}

// The caller must ask for a cylinder that was loaded, as the offset is not checked against the
// size of the area.
std::string slot_text(const LabelArea& area, int cylinder, int head, int record) {
  const std::size_t slot = static_cast<std::size_t>(((cylinder * 2 + head) * 26 + record - 1) * 256);
  return std::string(reinterpret_cast<const char*>(area.slots.data()) + slot, 256);
}

TEST(LabelArea, SalvageTakesACrcErrorAsReadAndPassesOverASectorThatGivesNothing) {
  Diskette diskette = addressed_label_cylinders(1);
  sector_at(diskette, 0, 0, 7).data_crc_error = true;
  // The new text replaces the start of the mark SECTOR 9, so finding it in the slot shows that the
  // bytes came from the sector despite its CRC error.
  put_sector_bytes(diskette, 0, 0, 9, ebcdic_bytes("AS READ"));
  sector_at(diskette, 0, 0, 9).data_crc_error = true;
  sector_at(diskette, 0, 1, 5).data_unavailable = true;
  remove_sector(diskette, 1, 0, 3);
  const Drive drive(diskette);

  for (const VolumeRules rules : {VolumeRules::diskette_2d, VolumeRules::every_type}) {
    SCOPED_TRACE(rules == VolumeRules::every_type ? "every type" : "diskette 2D");
    // The final true turns salvage on; load_from leaves it out and so loads without it.
    const Result<LabelArea, LabelAreaFault> salvaged = load_label_area(drive, rules, nullptr, true);
    ASSERT_TRUE(salvaged);
    std::vector<std::pair<std::int32_t, SectorDamage>> damaged;
    for (const LabelDamage& damage : salvaged->damaged) damaged.emplace_back(damage.address.number, damage.kind);
    // Damage is listed in reading order, the volume label's own sector 7 first. A sector without
    // data (105) and one missing from the track (1003) are both reported as unreadable.
    EXPECT_EQ(damaged, (std::vector<std::pair<std::int32_t, SectorDamage>>{{7, SectorDamage::crc_error},
                                                                           {9, SectorDamage::crc_error},
                                                                           {105, SectorDamage::unreadable},
                                                                           {1003, SectorDamage::unreadable}}));
    EXPECT_EQ(salvaged->label_extension_count, 1);  // the volume label as read
    EXPECT_EQ(slot_text(*salvaged, 0, 0, 9).substr(0, 7), "AS READ");
    // What gave nothing holds no label: its slot stays as the area began, every byte alike.
    for (const std::string& empty : {slot_text(*salvaged, 0, 1, 5), slot_text(*salvaged, 1, 0, 3)})
      EXPECT_EQ(empty, std::string(256, empty[0]));
    // The sector after an unreadable one still lands in its own slot and does not move up. The
    // blank after 106 rules out a longer number that starts with the same digits.
    EXPECT_EQ(slot_text(*salvaged, 0, 1, 6).substr(0, 11), "SECTOR 106 ");
  }

  // Without salvage the volume label's CRC error ends the loading, as it always did.
  EXPECT_EQ(load_from(diskette).message, "\n\x1b[1m" + std::string("ＣＲＣエラー.\n"_sjis) + "\x1b[0m");
  // A volume label that gives nothing ends it under salvage too.
  sector_at(diskette, 0, 0, 7).data_unavailable = true;
  // Without the volume label there is no extension count to say how many cylinders to read, so
  // salvage has nothing to go on. The fault keeps the address of the sector, 7.
  const Result<LabelArea, LabelAreaFault> no_volume = load_label_area(Drive(diskette), VolumeRules::every_type, nullptr, true);
  ASSERT_FALSE(no_volume);
  EXPECT_EQ(no_volume.error().kind, LabelAreaFault::Kind::disk_error);
  EXPECT_EQ(no_volume.error().address.number, 7);
}

}  // namespace

namespace {

using enum DisketteType;

// As in VolumeRow, type and size count for rows without a message only; the others are refused
// before there is a geometry to compare.
struct TypeRow {
  const char* position_72;
  const char* position_76;
  const char* count;  // position 65
  std::optional<std::string> message;
  DisketteType type = diskette_2d;
  int size = 0;
};

// Every type read, position 72 joins position 76; the extension count is checked as before.
TEST(LabelArea, EveryTypeReadPositionsSeventyTwoAndSeventySixGiveTheGeometryOrTheirMessage) {
  // A size code is valid only together with its type: '3' is 1024 bytes after 'M' but refused
  // after a blank, and '2' is 512 after a blank but refused after '2'. The last row has both a
  // wrong pair and too many extensions and gets the message for the pair, so the type is checked
  // before the count.
  const TypeRow table[] = {
      {" ", " ", " ", std::nullopt, diskette_1, 128},
      {" ", "1", "1", std::nullopt, diskette_1, 256},
      {" ", "2", " ", std::nullopt, diskette_1, 512},
      {"2", " ", " ", std::nullopt, diskette_2, 128},
      {"2", "1", "3", std::nullopt, diskette_2, 256},
      {"M", "1", "2", std::nullopt, diskette_2d, 256},
      {"M", "3", " ", std::nullopt, diskette_2d, 1024},
      {" ", "3", " ", "ボリュームラベルが不正です (位置 72 ' ', 位置 76 '3' の種類はありません).\n"_sjis},
      {"2", "2", " ", "ボリュームラベルが不正です (位置 72 '2', 位置 76 '2' の種類はありません).\n"_sjis},
      {"M", " ", " ", "ボリュームラベルが不正です (位置 72 'M', 位置 76 ' ' の種類はありません).\n"_sjis},
      {"X", "1", " ", "ボリュームラベルが不正です (位置 72 'X', 位置 76 '1' の種類はありません).\n"_sjis},
      {"M", "4", " ", "ボリュームラベルが不正です (位置 72 'M', 位置 76 '4' の種類はありません).\n"_sjis},
      {" ", " ", "1", extended_off_256},  // 128-byte sectors are not 256 either
      {"2", "1", "4", too_many_extensions},
      {"M", " ", "4", "ボリュームラベルが不正です (位置 72 'M', 位置 76 ' ' の種類はありません).\n"_sjis},
  };
  for (const TypeRow& row : table) {
    SCOPED_TRACE(std::string("'") + row.position_72 + "' '" + row.position_76 + "' count '" + row.count + "'");
    // A loadable row needs a diskette really recorded in its type and size, because the tracks are
    // looked at as well as the label.
    Diskette diskette = row.message ? formatted_exchange_diskette(256, 5) : formatted_diskette(row.type, row.size, 5);
    // Position 76 comes before position 72 here, the reverse of the row. Both are plain strings,
    // so a swap would compile and label another type.
    VolumeLabelFields fields{"VOL1", "TARVEX", row.count, row.position_76, row.position_72};
    put_volume_label(diskette, fields);
    const Loaded loaded = load_from(diskette, VolumeRules::every_type);
    if (refused_with(loaded, row.message)) continue;
    ASSERT_TRUE(loaded.area) << loaded.message;
    EXPECT_EQ(loaded.area->type, row.type);
    EXPECT_EQ(loaded.area->labelled_type, row.type);
    EXPECT_EQ(loaded.area->geometry, geometry_of(row.type, row.size));
    EXPECT_EQ(loaded.area->data_sector_size, row.size);
  }
}

// The DOS program's rules leave position 72 unread: a Diskette 1 of 256-byte sectors is read
// as a Diskette 2D, and its cylinder 0 has no head 1.
TEST(LabelArea, TheDosRulesReadEveryDisketteAsADiskette2d) {
  // The label passes, as size code '1' is valid under these rules too; the load fails later, at
  // the first sector of head 1. With 128-byte sectors, below, the volume label itself is refused.
  const Loaded one_side = load_from(formatted_diskette(diskette_1, 256, 3));
  EXPECT_FALSE(one_side.area);
  EXPECT_EQ(one_side.message, "\n\x1b[1m" + std::string("レコードが見つかりません.\n"_sjis) + "\x1b[0m");
  EXPECT_EQ(load_from(formatted_diskette(diskette_1, 128, 3)).message, invalid_volume_label);
  const Loaded two_d = load_from(formatted_exchange_diskette(512, 3));
  ASSERT_TRUE(two_d.area);
  EXPECT_EQ(two_d.area->geometry, diskette_2d_geometry(512));
}

struct LabelSectorsRow {
  DisketteType type;
  int size;
  int extension_count;
  int sectors;  // read after the volume label
};

// Every label sector of the type carries its own address; the sectors the load must not read are
// not on the diskette at all (records 1 to 6, the cylinder after the label cylinders).
TEST(LabelArea, ExactlyTheLabelSectorsOfEachTypeAreReadIntoTheirSlots) {
  // Cylinder 0 gives 19 sectors after the volume label, plus 26 where there is a second side. An
  // extension cylinder of 256-byte sectors adds 15 per side on Diskettes 1 and 2, so two of them
  // on a Diskette 2 add 2 * 30, and 26 per side on a Diskette 2D, 52 in all.
  const LabelSectorsRow table[] = {
      {diskette_1, 128, 0, 19}, {diskette_1, 256, 1, 19 + 15}, {diskette_2, 128, 0, 45},
      {diskette_2, 256, 2, 45 + 2 * 30}, {diskette_2d, 1024, 0, 45}, {diskette_2d, 256, 1, 97},
  };
  for (const LabelSectorsRow& row : table) {
    SCOPED_TRACE(::testing::Message() << layout_of(row.type).name << " " << row.size << " + " << row.extension_count);
    const DisketteGeometry geometry = geometry_of(row.type, row.size);
    Diskette diskette = formatted_diskette(row.type, row.size, row.extension_count + 2);
    put_volume_label(diskette, volume_fields(row.type, row.size, std::to_string(row.extension_count)));
    std::vector<SectorAddress> label_sectors;
    // The walk starts at the volume label and steps on before it writes, so the label keeps its
    // bytes. It ends at the first address beyond the last extension cylinder.
    for (SectorAddress at = sector_address(volume_label_number, geometry);;) {
      advance_address(at, geometry);
      if (at.cylinder > row.extension_count) break;
      const std::string mark = "SECTOR " + std::to_string(at.number);
      put_sector_bytes(diskette, at.cylinder, at.head, at.record, ebcdic_bytes(mark));
      label_sectors.push_back(at);
    }
    for (int record = 1; record <= 6; ++record) remove_sector(diskette, 0, 0, record);
    for (int head = 0; head < geometry.sides; ++head) remove_track(diskette, row.extension_count + 1, head);
    const Loaded loaded = load_from(diskette, VolumeRules::every_type);
    ASSERT_TRUE(loaded.area) << loaded.message;
    EXPECT_EQ(loaded.area->geometry, geometry);
    // This checks the walk itself against the counts worked out in the table; otherwise a walk
    // that ended early would leave sectors untested without a failure.
    EXPECT_EQ(static_cast<int>(label_sectors.size()), row.sectors);
    for (const SectorAddress& at : label_sectors) {
      const std::string mark = "SECTOR " + std::to_string(at.number);
      const auto* slot = reinterpret_cast<const char*>(loaded.area->slots.data()) + label_area_offset(at);
      EXPECT_EQ(std::string(slot, mark.size()), mark);
    }
  }
}

// bend changes a sound diskette before it is loaded. type is what the tracks show, labelled_type
// what the volume label says, and head_0 and head_1 the formats expected on the two sides of
// cylinder 0.
struct BentRow {
  const char* what;
  std::function<void(Diskette&)> bend;
  DisketteType type, labelled_type;
  TrackFormat head_0, head_1;
};

// A Diskette 2D of 256-byte sectors whose tracks differ from what its volume label says: read as
// the tracks are, the labelled type kept beside.
TEST(LabelArea, TracksRecordedOtherwiseThanTheTypeAreReadAsTheyAre) {
  constexpr TrackFormat fm_128 = {true, 0, 26}, mfm_128 = {false, 0, 26}, mfm_256 = {false, 1, 26};
  // The inner function keeps copies of the arguments, because it is called from the table after
  // this call has returned. It changes the density and the size code in the sector IDs of one side
  // of cylinder 0 and leaves the data bytes as they were.
  const auto recorded = [](int head, bool single_density, std::uint8_t size_code) {
    return [=](Diskette& diskette) {
      for (DisketteTrack& track : diskette.tracks)
        if (track.cylinder == 0 && track.head == head)
          for (DisketteSector& sector : track.sectors) {
            sector.single_density = single_density;
            sector.id.size_code = size_code;
          }
    };
  };
  const BentRow table[] = {
      {"as the type", [](Diskette&) {}, diskette_2d, diskette_2d, fm_128, mfm_256},
      {"head 0 of cylinder 0 in MFM", recorded(0, false, 0), diskette_2d, diskette_2d, mfm_128, mfm_256},
      {"cylinder 0 in MFM, 128-byte sectors", [&](Diskette& d) { recorded(0, false, 0)(d), recorded(1, false, 0)(d); },
       diskette_2d, diskette_2d, mfm_128, mfm_128},
      {"head 1 of cylinder 0 in FM", recorded(1, true, 0), diskette_2d, diskette_2d, fm_128, fm_128},
      {"position 72 blank", [](Diskette& d) { put_sector_bytes(d, 0, 0, 7, ebcdic_bytes(" "), 71); }, diskette_2d,
       diskette_1, fm_128, mfm_256},
      {"position 72 says Diskette 2", [](Diskette& d) { put_sector_bytes(d, 0, 0, 7, ebcdic_bytes("2"), 71); },
       diskette_2d, diskette_2, fm_128, mfm_256},
  };
  for (const BentRow& row : table) {
    SCOPED_TRACE(row.what);
    Diskette diskette = formatted_exchange_diskette(256, 3);
    row.bend(diskette);
    const Loaded loaded = load_from(diskette, VolumeRules::every_type);
    ASSERT_TRUE(loaded.area) << loaded.message;
    EXPECT_EQ(loaded.area->type, row.type);
    EXPECT_EQ(loaded.area->labelled_type, row.labelled_type);
    EXPECT_EQ(loaded.area->geometry.cylinder_0[0], row.head_0);
    EXPECT_EQ(loaded.area->geometry.cylinder_0[1], row.head_1);
    // No row touches a track beyond cylinder 0, so the data format must stay the same whatever was
    // done to the label or to cylinder 0.
    EXPECT_EQ(loaded.area->geometry.data, mfm_256);
  }
}

}  // namespace
