// Every IBM diskette type end to end: the sample diskette as Diskette 1, 2 and 2D in the image
// formats converts on the Linux command line to the files of the Diskette 2D sample, and the DOS
// command line shows each other type what the DOS program shows it; the listing names the type
// and the geometry, and what a diskette bends of its type; the export writes the type's
// densities; an image of fewer cylinders reads as far as it goes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/json_value.h"
#include "tools/exchange_diskette.h"
#include "tools/sample_diskette.h"

namespace {

using enum DisketteType;

struct TypeSize {
  DisketteType type;
  int size;
};

constexpr TypeSize every_type[] = {
    {diskette_1, 128}, {diskette_1, 256}, {diskette_1, 512}, {diskette_2, 128},
    {diskette_2, 256}, {diskette_2d, 256}, {diskette_2d, 512}, {diskette_2d, 1024},
};

std::string name_of(const TypeSize& row) { return std::string(layout_of(row.type).name) + "-" + std::to_string(row.size); }

// The data sets all lie on the first eight cylinders of every type; a flux image holds no more.
Diskette cut_to_8_cylinders(Diskette diskette) {
  std::erase_if(diskette.tracks, [](const DisketteTrack& track) { return track.cylinder >= 8; });
  return diskette;
}

struct Outcome {
  ProgramRun run;
  std::map<std::string, std::string> files;
};

Outcome convert(const Diskette& diskette, ImageFormat format, const std::vector<std::string>& arguments) {
  ConversionRun conversion;
  Outcome outcome{conversion.run(diskette, arguments, format), {}};
  for (const std::string& name : conversion.output_names()) outcome.files[name] = conversion.output(name);
  return outcome;
}

TEST(DisketteTypes, TheSampleOfEveryTypeAndFormatConvertsToTheFilesOfTheDiskette2dSample) {
  const std::vector<std::string> binary = {"-q", "a:*", "b:", "/KC=BINARY"}, text = {"-q", "a:*", "b:", "/KC=JEF"};
  const Outcome binary_files = convert(sample_diskette(256), ImageFormat::imd, binary);
  const Outcome text_files = convert(sample_diskette(256), ImageFormat::imd, text);
  ASSERT_EQ(binary_files.files.size(), 5u);
  ASSERT_EQ(text_files.files.size(), 5u);
  for (const TypeSize& row : every_type) {
    const Diskette sample = sample_diskette(row.type, row.size);
    for (const ImageFormat format : {ImageFormat::imd, ImageFormat::d88, ImageFormat::raw, ImageFormat::td0,
                                     ImageFormat::edsk, ImageFormat::scp}) {
      SCOPED_TRACE(name_of(row) + " " + format_name(format));
      const Diskette diskette = format == ImageFormat::scp ? cut_to_8_cylinders(sample) : sample;
      for (const auto& [arguments, expected] : {std::pair{&binary, &binary_files}, std::pair{&text, &text_files}}) {
        const Outcome outcome = convert(diskette, format, *arguments);
        EXPECT_EQ(outcome.run.exit_code, 0);
        EXPECT_EQ(outcome.run.standard_error, "");
        EXPECT_TRUE(outcome.files == expected->files);
      }
    }
  }
}

// As the DOS program: a blank at position 76 is no volume label it knows; any other type is read
// as a Diskette 2D, whose cylinder 0 head 1 of 256-byte MFM sectors is not there; a raw dump of
// it is no layout it knows.
TEST(DisketteTypes, TheDosCommandLineShowsEveryOtherTypeWhatTheDosProgramShowsIt) {
  const std::string invalid = "ボリュームラベルが不正です.\n"_sjis;
  const std::string not_found = "\n\x1b[1m" + std::string("レコードが見つかりません.\n"_sjis) + "\x1b[0m";
  const std::string unknown = std::string("イメージファイルの形式が分かりません : "_sjis);
  const std::string not_ready = "\n\x1b[1m" + std::string("ドライブの準備が出来ていません.\n"_sjis) + "\x1b[0m";
  for (const TypeSize& row : every_type) {
    if (row.type == diskette_2d) continue;
    const Diskette sample = sample_diskette(row.type, row.size);
    for (const ImageFormat format : {ImageFormat::imd, ImageFormat::d88, ImageFormat::raw, ImageFormat::td0,
                                     ImageFormat::edsk, ImageFormat::dsk}) {
      SCOPED_TRACE(name_of(row) + " " + format_name(format));
      ConversionRun conversion;
      const ProgramRun run = conversion.run(sample, {"a:*", "b:"}, format);
      EXPECT_EQ(run.exit_code, 1);
      const bool sized = row.size != 128;
      // Every track of 128-byte FM sectors is a raw dump the DOS program knows.
      if (format == ImageFormat::raw && sized)
        EXPECT_EQ(run.standard_error, banner("JEF") + unknown + conversion.image_path() + "\n" + not_ready);
      else
        EXPECT_EQ(run.standard_error, banner("JEF") + (sized ? not_found : invalid));
      EXPECT_EQ(conversion.output_names(), std::vector<std::string>{});
    }
  }
}

class DisketteTypeListing : public ::testing::Test {
 protected:
  ProgramRun list(const Diskette& diskette, const std::string& form, ImageFormat format = ImageFormat::imd) {
    const std::vector<std::uint8_t> image = image_of(diskette, format);
    write_file(folder / "disk.img", std::string(image.begin(), image.end()));
    return run_tarvexin({form, "-i", "disk.img"}, {}, folder.path());
  }
  TemporaryDirectory folder;
};

std::string type_lines(const ProgramRun& run) {
  const std::string& text = run.standard_output;
  const std::size_t from = text.find("Type:"), to = text.find("Sectors:");
  return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
}

TEST_F(DisketteTypeListing, TheTextNamesTheTypeAndWhatADisketteBendsOfIt) {
  Diskette mfm_index = sample_diskette(256);
  for (DisketteSector& sector : mfm_index.tracks.front().sectors) sector.single_density = false;
  Diskette blank_72 = sample_diskette(256);
  put_sector_bytes(blank_72, 0, 0, 7, ebcdic_bytes(" "), 71);
  const struct {
    const char* what;
    Diskette diskette;
    std::string lines;
  } rows[] = {
      {"Diskette 1", sample_diskette(diskette_1, 128),
       "Type:     Diskette 1, 1 side, data tracks FM 26 x 128, 77 cylinders in the image\n"},
      {"Diskette 2", cut_to_8_cylinders(sample_diskette(diskette_2, 256)),
       "Type:     Diskette 2, 2 sides, data tracks FM 15 x 256, 8 cylinders in the image\n"},
      {"cylinder 0 head 0 in MFM", mfm_index,
       "Type:     Diskette 2D, 2 sides, data tracks MFM 26 x 256, 77 cylinders in the image\n"
       "Bent:     cylinder 0 head 0 is recorded MFM 26 x 128, not as Diskette 2D records it; read as it is\n"},
      {"position 72 blank", blank_72,
       "Type:     Diskette 2D, 2 sides, data tracks MFM 26 x 256, 77 cylinders in the image\n"
       "Bent:     the volume label names Diskette 1; the data tracks are Diskette 2D's, read as such\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ProgramRun run = list(row.diskette, "--list");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(type_lines(run), row.lines);
    EXPECT_NE(run.standard_output.find("5 data sets: 5 convert"), std::string::npos);
  }
}

TEST_F(DisketteTypeListing, TheJsonGivesTheTypeAndTheGeometryOfEachKindOfTrack) {
  Diskette bent = sample_diskette(diskette_2, 128);
  for (DisketteTrack& track : bent.tracks)
    if (track.cylinder == 0 && track.head == 1)
      for (DisketteSector& sector : track.sectors) sector.single_density = false;
  const ProgramRun run = list(bent, "--json");
  EXPECT_EQ(run.exit_code, 0);
  const JsonReading reading = read_json(run.standard_output);
  ASSERT_TRUE(reading.value) << reading.fault;
  const JsonValue& json = *reading.value;
  EXPECT_EQ(json["diskette_type"].text, "2");
  const JsonValue& geometry = json["geometry"];
  EXPECT_EQ(geometry.names(), (std::vector<std::string>{"labelled_type", "sides", "cylinders", "cylinder_0", "data"}));
  EXPECT_EQ(geometry["labelled_type"].text, "2");
  EXPECT_EQ(geometry["sides"].number, 2);
  EXPECT_EQ(geometry["cylinders"].number, 77);
  ASSERT_EQ(geometry["cylinder_0"].elements.size(), 2u);
  const struct {
    const JsonValue& track;
    const char* density;
    bool as_type;
  } tracks[] = {{geometry["cylinder_0"][0], "FM", true}, {geometry["cylinder_0"][1], "MFM", false}, {geometry["data"], "FM", true}};
  for (const auto& track : tracks) {
    EXPECT_EQ(track.track["density"].text, track.density);
    EXPECT_EQ(track.track["sector_size"].number, 128);
    EXPECT_EQ(track.track["sectors"].number, 26);
    EXPECT_EQ(track.track["as_type"].boolean, track.as_type);
  }
  EXPECT_EQ(geometry["cylinder_0"][1]["head"].number, 1);
  EXPECT_EQ(json["volume"]["data_sector_size"].number, 128);
  EXPECT_EQ(json["totals"]["convert"].number, 5);
}

// A plain DSK records no densities: the export writes each track in the density the type records
// it in (IMD modes 0, FM, and 3, MFM, at 500 kbit/s), and what it writes converts alike.
TEST(DisketteTypes, TheExportWritesTheDensitiesOfTheType) {
  for (const TypeSize& row : {TypeSize{diskette_1, 256}, TypeSize{diskette_2, 128}, TypeSize{diskette_2d, 512}}) {
    SCOPED_TRACE(name_of(row));
    TemporaryDirectory folder;
    const std::vector<std::uint8_t> image = image_of(cut_to_8_cylinders(sample_diskette(row.type, row.size)), ImageFormat::dsk);
    write_file(folder / "disk.dsk", std::string(image.begin(), image.end()));
    const ProgramRun exported = run_tarvexin({"-i", "disk.dsk", "--export", "out.imd"}, {}, folder.path());
    ASSERT_EQ(exported.exit_code, 0) << exported.standard_error;
    const std::string imd = read_file(folder / "out.imd");
    std::size_t at = imd.find('\x1a') + 1;
    int tracks = 0;
    while (at < imd.size()) {
      const auto mode = static_cast<std::uint8_t>(imd[at]), cylinder = static_cast<std::uint8_t>(imd[at + 1]);
      const auto head = static_cast<std::uint8_t>(imd[at + 2]), count = static_cast<std::uint8_t>(imd[at + 3]);
      const auto size_code = static_cast<std::uint8_t>(imd[at + 4]);
      const bool fm = track_format(geometry_of(row.type, row.size), cylinder, head).single_density;
      EXPECT_EQ(mode, fm ? 0 : 3) << int{cylinder} << "/" << int{head};
      at += 5 + count;  // the numbering map; no other maps, one size
      for (int s = 0; s < count; ++s) at += imd[at] % 2 == 0 ? 2 : 1 + (std::size_t{128} << size_code);
      ++tracks;
    }
    EXPECT_EQ(tracks, 8 * layout_of(row.type).sides);
    for (const char* destination : {"dsk", "imd"}) ::mkdir((folder / destination).c_str(), 0755);
    const ProgramRun from_dsk = run_tarvexin({"-q", "-i", "disk.dsk", "a:*", "dsk/", "/KC=BINARY"}, {}, folder.path());
    const ProgramRun from_imd = run_tarvexin({"-q", "-i", "out.imd", "a:*", "imd/", "/KC=BINARY"}, {}, folder.path());
    EXPECT_EQ(from_imd.exit_code, 0) << from_imd.standard_error;
    for (const char* name : {"JEFTEXT", "KEISTEXT", "EJSETEXT", "INTTEXT", "BINDATA"})
      EXPECT_EQ(read_file(folder / ("imd/" + std::string(name))), read_file(folder / ("dsk/" + std::string(name))));
  }
}

// A Diskette 1 imaged to cylinder 4 alone: the data sets on it convert; the one that runs on past
// it is read as far as the image goes, the sectors beyond it missing, and ends the run with the
// disk error.
TEST(DisketteTypes, AnImageOfFewerCylindersThanTheTypeReadsAsFarAsItGoes) {
  Diskette diskette = sample_diskette(diskette_1, 128);
  std::erase_if(diskette.tracks, [](const DisketteTrack& track) { return track.cylinder >= 5; });
  const Outcome whole = convert(sample_diskette(diskette_1, 128), ImageFormat::imd, {"-q", "a:*", "b:", "/KC=BINARY"});
  const Outcome cut = convert(diskette, ImageFormat::imd, {"-q", "a:*", "b:", "/KC=BINARY"});
  EXPECT_EQ(cut.run.exit_code, 1);
  EXPECT_EQ(cut.run.standard_error,
            "tarvexin: sector 05001 (cylinder 5, head 0, record 1) of data set INTTEXT did not read:\n  record not found.\n");
  for (const char* name : {"JEFTEXT", "KEISTEXT", "EJSETEXT"}) EXPECT_EQ(cut.files.at(name), whole.files.at(name));
  EXPECT_EQ(cut.files.count("BINDATA"), 0u);

  TemporaryDirectory folder;
  const std::vector<std::uint8_t> image = image_of(diskette, ImageFormat::imd);
  write_file(folder / "cut.imd", std::string(image.begin(), image.end()));
  const ProgramRun listing = run_tarvexin({"--json", "-i", "cut.imd", "a:INTTEXT"}, {}, folder.path());
  EXPECT_EQ(listing.exit_code, 0);
  const JsonReading reading = read_json(listing.standard_output);
  ASSERT_TRUE(reading.value) << reading.fault;
  EXPECT_EQ((*reading.value)["geometry"]["cylinders"].number, 5);
  // INTTEXT: 04006 up to its end of data 05004, three blocks of eight sectors, 05001 on missing.
  const JsonValue& sectors = (*reading.value)["data_sets"][0]["sectors"];
  EXPECT_EQ(sectors["total"].number, 24);
  EXPECT_EQ(sectors["missing"].number, 3);
  EXPECT_EQ((*reading.value)["data_sets"][0]["first_bad"].text, "05001");
}

}  // namespace
