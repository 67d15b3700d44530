// The walk over the label cylinders, end to end: which labels are data sets, in which order
// their files come, and what two data sets of one name do.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "labels/directory_scan.h"
#include "tools/exchange_diskette.h"

namespace {

DataSetOnDiskette empty_data_set(int slot, const std::string& identifier, const std::string& name) {
  DataSetLabelFields fields;
  fields.identifier = identifier;
  fields.name = name;
  fields.block_length = "00080";
  fields.record_length = "0080";
  fields.extent_begin = "05001";
  fields.end_of_data = "05001";
  return {label_slot(slot), fields, {}};
}

std::string lines_of(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) lines += data_set_line(name + std::string(8 - name.size(), ' '), 0);
  return lines;
}

TEST(DirectoryScan, DataSetsComeInDisketteOrderWhateverTheOrderOfTheirNames) {
  ConversionRun conversion;
  DisketteDescription description;
  description.data_sets = {
      empty_data_set(70, "HDR1", "C0H1LAST"),  // cylinder 0, head 1, record 26, second half
      empty_data_set(19, "HDR1", "C0H1R1A"),   // cylinder 0, head 1, record 1, first half
      empty_data_set(0, "HDR1", "C0H0R8"),     // the first label after the volume label
      empty_data_set(20, "HDR1", "C0H1R1B"),
      empty_data_set(18, "HDR1", "C0H0R26"),
  };
  const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_error, banner("JEF") + lines_of({"C0H0R8", "C0H0R26", "C0H1R1A", "C0H1R1B", "C0H1LAST"}));
}

TEST(DirectoryScan, OnlyLabelsBeginningHdrAreDataSets) {
  ConversionRun conversion;
  DisketteDescription description;
  description.data_sets = {
      empty_data_set(0, "HDR1", "ONE"),   empty_data_set(1, "HDRX", "TWO"),  empty_data_set(2, "DDR1", "DELETED"),
      empty_data_set(3, "hdr1", "LOWER"), empty_data_set(4, "HD R", "GAP"),  empty_data_set(5, "VOL1", "VOLUME"),
      empty_data_set(6, "EOV1", "END"),   empty_data_set(7, "HDR ", "THREE"),
  };
  const ProgramRun run = conversion.run(build_diskette(description), {"a:*", "b:"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_error, banner("JEF") + lines_of({"ONE", "TWO", "THREE"}));
  EXPECT_EQ(conversion.output_names(), (std::vector<std::string>{"ONE", "THREE", "TWO"}));
}

TEST(DirectoryScan, NoDataSetLabelEndsARunWithTheBannerAlone) {
  ConversionRun conversion;
  const ProgramRun run = conversion.run(build_diskette({}), {"a:*", "b:"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_error, banner("JEF"));
  EXPECT_EQ(conversion.output_names(), std::vector<std::string>{});
}

struct ExtensionRow {
  int data_sector_size;
  const char* extension_count;
  std::vector<std::string> seen;
};

// Labels on cylinder 1 (slot 71) and at the very end of cylinder 3 (slot 382) are data sets
// only when the volume label counts that many label cylinders.
TEST(DirectoryScan, ExtensionCylindersAreWalkedAsFarAsTheVolumeLabelCounts) {
  const ExtensionRow table[] = {
      {256, " ", {"C0END"}},
      {256, "1", {"C0END", "C1FIRST"}},
      {256, "3", {"C0END", "C1FIRST", "C3LAST"}},
      {512, " ", {"C0END"}},
      {1024, "0", {"C0END"}},
  };
  for (const ExtensionRow& row : table) {
    SCOPED_TRACE(std::to_string(row.data_sector_size) + " '" + row.extension_count + "'");
    ConversionRun conversion;
    DisketteDescription description;
    description.data_sector_size = 256;
    description.extension_count = row.extension_count;
    description.data_sets = {empty_data_set(70, "HDR1", "C0END"), empty_data_set(71, "HDR1", "C1FIRST"),
                             empty_data_set(382, "HDR1", "C3LAST")};
    Diskette diskette = build_diskette(description);
    if (row.data_sector_size != 256) {
      // the same label cylinder 0 on a diskette of larger data sectors
      DisketteDescription larger = description;
      larger.data_sector_size = row.data_sector_size;
      larger.data_sets = {empty_data_set(70, "HDR1", "C0END")};
      diskette = build_diskette(larger);
    }
    const ProgramRun run = conversion.run(diskette, {"a:*", "b:"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_error, banner("JEF") + lines_of(row.seen));
  }
}

// The second goes beside the first as DUP.2, with a line that says so; with /A it is appended.
TEST(DirectoryScan, TheSecondDataSetOfANameGoesBesideTheFirstOrIsAppended) {
  DataSetLabelFields first;
  first.name = "DUP";
  first.block_length = "00080";
  first.record_length = "0080";
  first.extent_begin = "01001";
  first.end_of_data = "01002";
  DataSetLabelFields second = first;
  second.extent_begin = "01002";
  second.end_of_data = "01003";
  DisketteDescription description;
  description.data_sets = {{label_slot(0), first, text_records({"FIRST"}, 80)},
                           {label_slot(30), second, text_records({"SECOND"}, 80)}};
  const Diskette diskette = build_diskette(description);
  ConversionRun beside;
  const ProgramRun run = beside.run(diskette, {"a:*", "b:", "/KC=JEF"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_error,
            banner("JEF") + data_set_line("DUP     ", 1) + data_set_line("DUP     ", 1) + "DUP → DUP.2\n"_sjis);
  EXPECT_EQ(beside.output("DUP"), "FIRST\r\n");
  EXPECT_EQ(beside.output("DUP.2"), "SECOND\r\n");
  ConversionRun appended;
  const ProgramRun append_run = appended.run(diskette, {"a:*", "b:", "/A"});
  EXPECT_EQ(append_run.exit_code, 0);
  EXPECT_EQ(append_run.standard_error, banner("JEF") + data_set_line("DUP     ", 1) + data_set_line("DUP     ", 1));
  EXPECT_EQ(appended.output("DUP"), "FIRST\r\nSECOND\r\n");
}

TEST(DirectoryScan, ThePatternChoosesTheDataSets) {
  DisketteDescription description;
  description.data_sets = {empty_data_set(0, "HDR1", "TEST"), empty_data_set(1, "HDR1", "TESTDATA"),
                           empty_data_set(2, "HDR1", "OTHER"), empty_data_set(3, "HDR1", "test")};
  const Diskette diskette = build_diskette(description);
  const std::pair<const char*, std::vector<std::string>> table[] = {
      {"a:test", {"TEST"}},
      {"a:te*", {"TEST", "TESTDATA"}},
      {"a:t?st*", {"TEST", "TESTDATA"}},
      {"a:", {"TEST", "TESTDATA", "OTHER", "test"}},
      {"a:none", {}},
  };
  for (const auto& [source, seen] : table) {
    SCOPED_TRACE(source);
    ConversionRun conversion;
    const ProgramRun run = conversion.run(diskette, {source, "b:"});
    EXPECT_EQ(run.exit_code, 0);
    // The host finds TEST for test, as MS-DOS would: the second goes beside the first.
    const bool both_names = std::find(seen.begin(), seen.end(), "test") != seen.end();
    EXPECT_EQ(run.standard_error, banner("JEF") + lines_of(seen) + (both_names ? "test → test.2\n"_sjis : ""));
  }
}

TEST(DirectoryScan, EveryImageFormatOfOneDisketteGivesTheSameFiles) {
  DisketteDescription description;
  description.data_sector_size = 512;
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back("LINE " + std::to_string(i) + " \xB1\xB2\xB3");
  DataSetLabelFields fields;
  fields.name = "TEXT";
  fields.block_length = "01024";
  fields.record_length = "0128";
  fields.extent_begin = "01014";  // blocks of two sectors over a track end
  fields.end_of_data = "01109";
  fields.spare_bytes = "00256";
  fields.creation_date = "880229";
  description.data_sets = {{label_slot(5), fields, text_records(texts, 128)}};
  const Diskette diskette = build_diskette(description);

  std::string expected_file;
  for (int i = 0; i < 38; ++i) expected_file += texts[static_cast<std::size_t>(i)] + "\r\n";
  for (ImageFormat format : {ImageFormat::imd, ImageFormat::imd_compressed, ImageFormat::d88, ImageFormat::edsk,
                             ImageFormat::dsk, ImageFormat::td0, ImageFormat::td0_advanced, ImageFormat::raw,
                             ImageFormat::scp, ImageFormat::hfe, ImageFormat::kryoflux}) {
    SCOPED_TRACE(format_name(format));
    ConversionRun conversion;
    const ProgramRun run = conversion.run(diskette, {"a:*", "b:"}, format);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_error, banner("JEF") + data_set_line("TEXT    ", 38));
    EXPECT_EQ(conversion.output("TEXT"), expected_file);
  }
}

struct FaultRunRow {
  const char* what;
  std::function<void(DisketteSector&)> fault;  // on the third sector of SECOND
  const char* message;                         // nothing: the run ends well
};

// Every format that records marks and faults gives one run of them: a deleted data mark in the
// label cylinder and in FIRST reads as good data; a fault in SECOND ends the run there, with the
// disk error message, the records before it written and FIRST whole.
TEST(DirectoryScan, EveryImageFormatOfOneDisketteGivesTheSameRunOfItsMarksAndFaults) {
  std::vector<std::string> texts;
  for (int i = 1; i <= 12; ++i) texts.push_back("RECORD " + std::to_string(i));
  std::string whole;
  for (const std::string& text : texts) whole += text + "\r\n";
  const auto data_set = [&](int slot, const char* name, const char* begin, const char* end) {
    DataSetLabelFields fields;
    fields.name = name;
    fields.block_length = "00256";
    fields.record_length = "0128";
    fields.extent_begin = begin;
    fields.end_of_data = end;
    return DataSetOnDiskette{label_slot(slot), fields, text_records(texts, 128)};
  };
  const FaultRunRow table[] = {
      {"deleted data marks alone", [](DisketteSector&) {}, nullptr},
      {"a data CRC error", [](DisketteSector& s) { s.data_crc_error = true; }, "ＣＲＣエラー.\n"_sjis},
      {"a deleted sector with a CRC error", [](DisketteSector& s) { s.deleted_data = s.data_crc_error = true; },
       "削除データマークがありました.\nＣＲＣエラー.\n"_sjis},
      {"a sector without data", [](DisketteSector& s) { s.data_unavailable = true; }, "レコードが見つかりません.\n"_sjis},
  };
  for (const FaultRunRow& row : table) {
    DisketteDescription description;
    description.data_sets = {data_set(0, "FIRST", "01001", "01007"), data_set(1, "SECOND", "01101", "01107")};
    Diskette diskette = build_diskette(description);
    sector_at(diskette, 0, 0, 8).deleted_data = true;  // FIRST's label
    sector_at(diskette, 1, 0, 2).deleted_data = true;
    row.fault(sector_at(diskette, 1, 1, 3));
    // Two records a sector: the two sectors before the fault give four.
    const std::string cut_line = data_set_line("SECOND  ", 4).substr(0, data_set_line("SECOND  ", 4).find("\x1b[13D"));
    const std::string screen = banner("JEF") + data_set_line("FIRST   ", 12) +
                               (row.message == nullptr ? data_set_line("SECOND  ", 12)
                                                       : cut_line + "\n\x1b[1m" + row.message + "\x1b[0m");
    std::string second_file;
    for (std::size_t i = 0; i < (row.message == nullptr ? 12u : 4u); ++i) second_file += texts[i] + "\r\n";
    for (ImageFormat format : {ImageFormat::imd, ImageFormat::imd_compressed, ImageFormat::d88, ImageFormat::edsk,
                               ImageFormat::dsk, ImageFormat::td0, ImageFormat::td0_advanced}) {
      SCOPED_TRACE(::testing::Message() << row.what << ", format " << static_cast<int>(format));
      ConversionRun conversion;
      const ProgramRun run = conversion.run(diskette, {"a:*", "b:"}, format);
      EXPECT_EQ(run.exit_code, row.message == nullptr ? 0 : 1);
      EXPECT_EQ(run.standard_error, screen);
      EXPECT_EQ(conversion.output_names(), (std::vector<std::string>{"FIRST", "SECOND"}));
      EXPECT_EQ(conversion.output("FIRST"), whole);
      EXPECT_EQ(conversion.output("SECOND"), second_file);
    }
  }
}

// Cylinder 0 of a real diskette: its one live data set label, MARK5, among 70 deleted ones,
// over data cylinders supplied here (each sector says where it is).
TEST(DirectoryScan, TheLabelsOfARealDisketteFindItsOneDataSet) {
  const std::string dump_path = std::string(TARVEXIN_REALDATA_DIR) + "/sord_m68_cyl0_derived.raw";
  if (!file_exists(dump_path)) GTEST_SKIP() << "no " << dump_path << " here: the real diskette bytes of ../shared/realdata are not beside the project";
  std::string image = read_file(dump_path);
  std::string expected_file;
  for (int cylinder = 1; cylinder < 77; ++cylinder)
    for (int head = 0; head < 2; ++head)
      for (int record = 1; record <= 26; ++record) {
        const std::string text = "CYLINDER " + std::to_string(cylinder) + " HEAD " + std::to_string(head) + " RECORD " +
                                 std::to_string(record);
        const std::vector<std::uint8_t> sector = text_records({text}, 256);
        image.append(sector.begin(), sector.end());
        if (cylinder < 75) expected_file += text + "\r\n";
      }
  TemporaryDirectory folder;
  write_file(folder / "sord.raw", image);
  ::mkdir((folder / "out").c_str(), 0755);
  const ProgramRun run =
      run_tarvexin({"a:*", "b:"}, {{"TARVEXIN_A", folder / "sord.raw"}, {"TARVEXIN_B", folder / "out"}}, folder.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.standard_error == banner("JEF") + data_set_line("MARK5   ", 74 * 52));
  EXPECT_TRUE(read_file(folder / "out/MARK5") == expected_file);
}

// The value of the attribute or element after `at` in the XML text.
std::string xml_value(const std::string& xml, const std::string& opening, const std::string& closing, std::size_t& at) {
  const std::size_t begin = xml.find(opening, at) + opening.size();
  const std::size_t end = xml.find(closing, begin);
  at = end;
  return xml.substr(begin, end - begin);
}

// Cylinder 0 of the SORD M68 diskette as its disk layout holds it: each head's sectors in their
// order on the track, their IDs interleaved (1, 14, 2, 15, ... where the volume label's physical
// record sequence says 13), FM on head 0 and MFM on head 1.
void add_real_cylinder_0(Diskette& diskette, const std::string& xml) {
  for (int head = 0; head < 2; ++head) {
    std::size_t at = xml.find("<track track_number=\"00\" side_number=\"" + std::to_string(head) + "\">");
    const std::size_t end = xml.find("</track>", at);
    DisketteTrack track;
    track.head = head;
    while (true) {
      const std::size_t next = xml.find("<sector sector_id=", at);
      if (next == std::string::npos || next > end) break;
      at = next;
      DisketteSector sector;
      const int record = std::stoi(xml_value(xml, "sector_id=\"", "\"", at));
      const int size = std::stoi(xml_value(xml, "sector_size=\"", "\"", at));
      const std::string hex = xml_value(xml, "<sector_data>", "</sector_data>", at);
      sector.id = {0, static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(record),
                   static_cast<std::uint8_t>(size == 128 ? 0 : 1)};
      sector.single_density = head == 0;
      sector.data_offset = diskette.data.size();
      sector.data_length = hex.size() / 2;
      for (std::size_t i = 0; i < hex.size(); i += 2)
        diskette.data.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      track.sectors.push_back(sector);
    }
    diskette.tracks.push_back(std::move(track));
  }
}

// The same diskette with its sectors in their physical order, the data tracks interleaved 2:1
// as the layout formats them: MARK5 converts alike on both command lines, its records in the
// order of their sector IDs.
TEST(DirectoryScan, ARealInterleavedDisketteConvertsItsRecordsInTheOrderOfTheirIds) {
  const std::string layout_path = std::string(TARVEXIN_REALDATA_DIR) + "/DiskLayout_SORD_M68_HD_998KB.xml";
  if (!file_exists(layout_path)) GTEST_SKIP() << "no " << layout_path << " here";
  Diskette diskette;
  add_real_cylinder_0(diskette, read_file(layout_path));
  ASSERT_EQ(diskette.tracks[0].sectors.size(), 26u);
  ASSERT_EQ(diskette.tracks[0].sectors[0].id.record, 2);  // as the track holds them
  std::string expected_file;
  for (int cylinder = 1; cylinder < 77; ++cylinder)
    for (int head = 0; head < 2; ++head) {
      add_formatted_track(diskette, cylinder, head, false, 1, 26);
      for (int record = 1; record <= 26; ++record) {
        const std::string text = "CYLINDER " + std::to_string(cylinder) + " HEAD " + std::to_string(head) + " RECORD " +
                                 std::to_string(record);
        put_sector_bytes(diskette, cylinder, head, record, text_records({text}, 256));
        if (cylinder < 75) expected_file += text + "\r\n";
      }
      std::vector<DisketteSector>& sectors = diskette.tracks.back().sectors;
      std::vector<DisketteSector> interleaved;
      for (int first : {0, 1})
        for (std::size_t s = static_cast<std::size_t>(first); s < sectors.size(); s += 2) interleaved.push_back(sectors[s]);
      sectors = interleaved;
    }
  for (const bool linux_face : {false, true}) {
    SCOPED_TRACE(linux_face ? "Linux command line" : "DOS command line");
    ConversionRun conversion;
    const ProgramRun run = conversion.run(diskette, linux_face ? std::vector<std::string>{"-q", "a:*", "b:", "/KC=JEF"}
                                                               : std::vector<std::string>{"a:*", "b:"});
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    EXPECT_TRUE(conversion.output("MARK5") == expected_file);
  }
}

}  // namespace

namespace {

struct WalkRow {
  DisketteType type;
  int data_sector_size;
  int labels;          // data set labels the walk meets on cylinder 0
  LabelSlot last;      // the last of them
};

// A data set label in every label slot of cylinder 0 of each type, named by its index: the walk
// meets each once, in diskette order; one side has none but records 8 to 26 of head 0, side 1 of
// a Diskette 2 one in each 128-byte record, of a Diskette 2D two in each 256-byte one.
TEST(DirectoryScan, TheWalkMeetsTheLabelsOfEachTypeInDisketteOrder) {
  using enum DisketteType;
  const WalkRow table[] = {
      {diskette_1, 128, 19, {0, 0, 26, 0}},  {diskette_1, 512, 19, {0, 0, 26, 0}},
      {diskette_2, 128, 45, {0, 1, 26, 0}},  {diskette_2, 256, 45, {0, 1, 26, 0}},
      {diskette_2d, 1024, 71, {0, 1, 26, 1}},
  };
  for (const WalkRow& row : table) {
    SCOPED_TRACE(::testing::Message() << layout_of(row.type).name << " " << row.data_sector_size);
    const DisketteGeometry geometry = geometry_of(row.type, row.data_sector_size);
    Diskette diskette = formatted_diskette(row.type, row.data_sector_size, 3);
    // One slot more than the type has would lie on cylinder 1, past the label cylinders.
    for (int index = 0; index <= row.labels; ++index) {
      DataSetLabelFields label;
      label.name = "L" + std::to_string(index);
      put_data_set_label(diskette, label_slot(geometry, index), label);
    }
    const Drive drive(diskette);
    const Result<LabelArea, LabelAreaFault> area = load_label_area(drive, VolumeRules::every_type);
    ASSERT_TRUE(area);
    LabelWalk walk;
    begin_label_walk(walk, *area);
    int index = 0;
    for (; next_data_set_label(walk); ++index) {
      const LabelSlot expected = label_slot(geometry, index);
      EXPECT_EQ(std::string(walk.name), ("L" + std::to_string(index) + "       ").substr(0, 8));
      EXPECT_EQ(walk.address.number, expected.cylinder * 1000 + expected.head * 100 + expected.record);
      EXPECT_EQ(walk.half, expected.half);
    }
    EXPECT_EQ(index, row.labels);
    const LabelSlot last = label_slot(geometry, row.labels - 1);
    EXPECT_EQ(std::tuple(last.cylinder, last.head, last.record, last.half),
              std::tuple(row.last.cylinder, row.last.head, row.last.record, row.last.half));
  }
}

}  // namespace
