// Salvage and several images of one diskette end to end through the built program: the sample
// diskette with a CRC error, a missing sector and a missing track in three of its data sets gives
// up every record that can be read, marks the others, reports them and ends with exit code 2; the
// same without --salvage ends as it always did; two images damaged in different places convert,
// list and export as the sound diskette, each sector's source named; damaged label sectors; the
// images that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "images/byte_source.h"
#include "images/imd_writer.h"
#include "tests/support/conversion_run.h"
#include "tests/support/image_bytes.h"
#include "tests/support/json_value.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/exchange_labels.h"
#include "tools/sample_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, std::string>;

// The sample diskette of 1024-byte sectors: JEFTEXT in 01001 to 01003 (one block of ten records a
// sector), KEISTEXT in 01004 to 01007 (25 records over two sectors a block), EJSETEXT and INTTEXT
// to 01108, BINDATA in 02001 to 02008 and 02101 to 02105 (eight records a sector).
constexpr int sector_size = 1024;

// What a reading with a CRC error gave of 01002: its first bytes changed, so that records 11 to
// 20 as read are not the ones written.
void change_bytes_of_01002(Diskette& diskette) { put_sector_bytes(diskette, 1, 0, 2, ebcdic_bytes("ZZZZZ")); }

// A CRC error in JEFTEXT, a sector missing from KEISTEXT, BINDATA's track on cylinder 2 head 1
// missing.
Diskette damaged_sample() {
  Diskette diskette = sample_diskette(sector_size);
  change_bytes_of_01002(diskette);
  sector_at(diskette, 1, 0, 2).data_crc_error = true;
  remove_sector(diskette, 1, 0, 5);
  remove_track(diskette, 2, 1);
  return diskette;
}

// Damage everywhere else: a CRC error in JEFTEXT's third block, an ID without data in EJSETEXT,
// BINDATA's track on cylinder 2 head 0 missing.
Diskette otherwise_damaged_sample() {
  Diskette diskette = sample_diskette(sector_size);
  sector_at(diskette, 1, 0, 3).data_crc_error = true;
  put_sector_bytes(diskette, 1, 0, 3, ebcdic_bytes("YYYYY"));
  sector_at(diskette, 1, 1, 1).data_unavailable = true;
  remove_track(diskette, 2, 0);
  return diskette;
}

class Salvage : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(folder / "out"); }

  void write_image(const std::string& name, const Bytes& image) {
    write_file(folder / name, std::string(image.begin(), image.end()));
  }

  // The run, from a fresh destination, and the files it leaves there.
  struct Outcome {
    ProgramRun run;
    Files files;
  };
  Outcome run(const std::vector<std::string>& arguments, const RunLimits& limits = {}) {
    std::filesystem::remove_all(folder / "out");
    std::filesystem::create_directory(folder / "out");
    std::filesystem::remove(folder / "report.json");
    Outcome outcome{run_tarvexin(arguments, {{"TARVEXIN_A", folder / "a.imd"}}, folder.path(), limits), {}};
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
      outcome.files[entry.path().filename()] = read_file(entry.path());
    return outcome;
  }

  // Every data set of the image named into out/, in JEF whatever the run's default code.
  Outcome convert(const std::vector<std::string>& images, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments;
    for (const std::string& image : images) arguments.insert(arguments.end(), {"-i", image});
    arguments.insert(arguments.end(), {"a:*", "out", "/KC=JEF"});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run(arguments);
  }

  TemporaryDirectory folder;
};

std::vector<std::string> lines_of(const std::string& file, const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t next = file.find(end, at);
    lines.push_back(file.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

bool same_json(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text || a.member_names != b.member_names ||
      a.elements.size() != b.elements.size())
    return false;
  for (std::size_t i = 0; i < a.elements.size(); ++i)
    if (!same_json(a.elements[i], b.elements[i])) return false;
  return true;
}

// The line of a data set whose conversion ended after count records.
std::string ended_line(const std::string& name, int count) {
  const std::string full = data_set_line(name, count);
  return full.substr(0, full.find("\x1b[13D"));
}

TEST_F(Salvage, EveryRecordThatCanBeReadIsWrittenAndTheDamageMarkedReportedAndCounted) {
  write_image("clean.imd", imd_image(sample_diskette(sector_size)));
  write_image("a.imd", imd_image(damaged_sample()));
  Diskette as_read = sample_diskette(sector_size);
  change_bytes_of_01002(as_read);
  write_image("as-read.imd", imd_image(as_read));
  const Outcome clean = convert({"clean.imd"});
  const Outcome read_well = convert({"as-read.imd"});
  ASSERT_EQ(clean.run.exit_code, 0);
  ASSERT_EQ(clean.files.size(), 5u);

  const Outcome salvaged = convert({"a.imd"}, {"--salvage", "--damage-report=report.json"});
  EXPECT_EQ(salvaged.run.exit_code, 2);
  EXPECT_EQ(salvaged.run.standard_output, "");
  EXPECT_EQ(salvaged.run.standard_error,
            linux_banner("JEF") + linux_data_set_line("JEFTEXT ", 30) + "   records 11-20: CRC error at 01002\n" +
                linux_data_set_line("KEISTEXT", 40) + "   records 13-25: unreadable at 01005\n" +
                linux_data_set_line("EJSETEXT", 25) + linux_data_set_line("INTTEXT ", 20) +
                linux_data_set_line("BINDATA ", 100) +
                "   records 65-72: unreadable at 02101\n   records 73-80: unreadable at 02102\n"
                "   records 81-88: unreadable at 02103\n   records 89-96: unreadable at 02104\n"
                "   records 97-100: unreadable at 02105\n");

  // The CRC error's records are made from its bytes as read, every other record as written.
  EXPECT_EQ(salvaged.files.at("JEFTEXT"), read_well.files.at("JEFTEXT"));
  const std::vector<std::string> clean_lines = lines_of(clean.files.at("JEFTEXT"), "\r\n");
  const std::vector<std::string> salvaged_lines = lines_of(salvaged.files.at("JEFTEXT"), "\r\n");
  ASSERT_EQ(salvaged_lines.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(salvaged_lines[i] == clean_lines[i], i != 10) << "line " << i + 1;
  // The missing sector's records are the geta mark alone.
  std::vector<std::string> keis = lines_of(clean.files.at("KEISTEXT"), "\r\n");
  std::fill(keis.begin() + 12, keis.begin() + 25, "\x81\xAC");
  EXPECT_EQ(lines_of(salvaged.files.at("KEISTEXT"), "\r\n"), keis);
  EXPECT_EQ(salvaged.files.at("EJSETEXT"), clean.files.at("EJSETEXT"));
  EXPECT_EQ(salvaged.files.at("INTTEXT"), clean.files.at("INTTEXT"));
  // Text lines of BINDATA's records: the last 36 lie over the missing track.
  std::string getas;
  for (int i = 0; i < 36; ++i) getas += "\x81\xAC\r\n";
  const std::string& text_of_binary = salvaged.files.at("BINDATA");
  ASSERT_GT(text_of_binary.size(), getas.size());
  const std::string written_before = text_of_binary.substr(0, text_of_binary.size() - getas.size());
  EXPECT_EQ(text_of_binary.substr(written_before.size()), getas);
  EXPECT_EQ(clean.files.at("BINDATA").substr(0, written_before.size()), written_before);

  const std::string report = read_file(folder / "report.json");
  EXPECT_EQ(report,
            "{\n"
            "  \"images\": [\"a.imd\"],\n"
            "  \"labels\": [],\n"
            "  \"data_sets\": [\n"
            "    {\"name\": \"JEFTEXT\", \"file\": \"out/JEFTEXT\", \"records\": 30, \"damaged\": [{\"first_record\": 11, "
            "\"last_record\": 20, \"address\": \"01002\", \"kind\": \"crc_error\", \"bytes\": \"kept\"}]},\n"
            "    {\"name\": \"KEISTEXT\", \"file\": \"out/KEISTEXT\", \"records\": 40, \"damaged\": [{\"first_record\": 13, "
            "\"last_record\": 25, \"address\": \"01005\", \"kind\": \"unreadable\", \"bytes\": \"filled\"}]},\n"
            "    {\"name\": \"EJSETEXT\", \"file\": \"out/EJSETEXT\", \"records\": 25, \"damaged\": []},\n"
            "    {\"name\": \"INTTEXT\", \"file\": \"out/INTTEXT\", \"records\": 20, \"damaged\": []},\n"
            "    {\"name\": \"BINDATA\", \"file\": \"out/BINDATA\", \"records\": 100, \"damaged\": ["
            "{\"first_record\": 65, \"last_record\": 72, \"address\": \"02101\", \"kind\": \"unreadable\", \"bytes\": \"filled\"}, "
            "{\"first_record\": 73, \"last_record\": 80, \"address\": \"02102\", \"kind\": \"unreadable\", \"bytes\": \"filled\"}, "
            "{\"first_record\": 81, \"last_record\": 88, \"address\": \"02103\", \"kind\": \"unreadable\", \"bytes\": \"filled\"}, "
            "{\"first_record\": 89, \"last_record\": 96, \"address\": \"02104\", \"kind\": \"unreadable\", \"bytes\": \"filled\"}, "
            "{\"first_record\": 97, \"last_record\": 100, \"address\": \"02105\", \"kind\": \"unreadable\", \"bytes\": \"filled\"}]}\n"
            "  ]\n"
            "}\n");
  EXPECT_TRUE(read_json(report).value);

  // A binary record over the missing track is its length of 00h.
  const Outcome binary = run({"-i", "a.imd", "a:bindata", "out", "/KC=BINARY", "--salvage"});
  EXPECT_EQ(binary.run.exit_code, 2);
  const Outcome clean_binary = run({"-i", "clean.imd", "a:bindata", "out", "/KC=BINARY"});
  EXPECT_EQ(binary.files.at("BINDATA"), clean_binary.files.at("BINDATA").substr(0, 64 * 32) + std::string(36 * 32, '\0'));

  // AUTO finds each data set's code from the records that gave bytes: each file is the one its own
  // code makes.
  const Outcome automatic = run({"-i", "a.imd", "a:*", "out", "--salvage"});
  EXPECT_EQ(automatic.run.exit_code, 2);
  for (const SampleDataSet& data_set : sample_data_sets()) {
    SCOPED_TRACE(data_set.name);
    const std::string code = std::string("/KC=") + kanji_code_names[static_cast<int>(data_set.code)];
    const Outcome given = run({"-i", "a.imd", std::string("a:") + data_set.name, "out", code, "--salvage"});
    EXPECT_EQ(automatic.files.at(data_set.name), given.files.at(data_set.name));
  }

  // Salvaged files keep the dates of their labels, and --quiet keeps the damage off the screen.
  const Outcome quiet = convert({"a.imd"}, {"--salvage", "-q"});
  EXPECT_EQ(quiet.run.exit_code, 2);
  EXPECT_EQ(quiet.run.standard_error, "");
  EXPECT_EQ(quiet.files, salvaged.files);
  const auto salvaged_date = std::filesystem::last_write_time(folder / "out/BINDATA");
  convert({"clean.imd"});
  EXPECT_EQ(salvaged_date, std::filesystem::last_write_time(folder / "out/BINDATA"));
}

TEST_F(Salvage, WithoutSalvageTheFirstDiskErrorEndsTheRunAsItAlwaysDid) {
  write_image("a.imd", imd_image(damaged_sample()));
  // The DOS command line as it always was; the Linux one names the sector and the data set.
  const struct {
    std::vector<std::string> arguments;
    std::string ended;
  } rows[] = {
      {{"a:*", "out", "/KC=JEF"}, banner("JEF") + ended_line("JEFTEXT ", 10) + "\n\x1b[1m" + "ＣＲＣエラー.\n"_sjis + "\x1b[0m"},
      {{"-i", "a.imd", "a:*", "out", "/KC=JEF"},
       linux_banner("JEF") + "tarvexin: sector 01002 (cylinder 1, head 0, record 2) of data set JEFTEXT did not read:\n"
                             "  CRC error.\n"},
  };
  for (const auto& [arguments, ended] : rows) {
    SCOPED_TRACE(arguments.front());
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.run.exit_code, 1);
    EXPECT_EQ(outcome.run.standard_error, ended);
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(lines_of(outcome.files.at("JEFTEXT"), "\r\n").size(), 10u);
  }
}

TEST_F(Salvage, TheReportIsWrittenAlsoWhenTheRunEndsWithAnError) {
  write_image("a.imd", imd_image(damaged_sample()));
  // Files may grow to 1500 bytes: JEFTEXT's second block does not fit.
  const Outcome outcome = run({"-i", "a.imd", "a:*", "out", "/KC=JEF", "--salvage", "--damage-report", "report.json"},
                              {.file_size = 1500});
  EXPECT_EQ(outcome.run.exit_code, 1);
  EXPECT_NE(outcome.run.standard_error.find("tarvexin: cannot write the file out/JEFTEXT"),
            std::string::npos);
  const JsonReading report = read_json(read_file(folder / "report.json"));
  ASSERT_TRUE(report.value) << report.fault;
  ASSERT_EQ((*report.value)["data_sets"].elements.size(), 1u);
  EXPECT_EQ((*report.value)["data_sets"][0]["name"].text, "JEFTEXT");
  EXPECT_GT((*report.value)["data_sets"][0]["records"].number, 0);
}

TEST_F(Salvage, LabelSectorsThatDoNotReadAreUsedAsReadOrPassedOver) {
  Diskette diskette = sample_diskette(sector_size);
  sector_at(diskette, 0, 0, 7).data_crc_error = true;
  sector_at(diskette, 0, 0, 9).data_unavailable = true;  // KEISTEXT's label
  sector_at(diskette, 0, 0, 10).data_crc_error = true;  // EJSETEXT's, as written
  write_image("a.imd", imd_image(diskette));
  const Outcome salvaged = convert({"a.imd"}, {"--salvage", "--damage-report=report.json"});
  EXPECT_EQ(salvaged.run.exit_code, 2);
  EXPECT_EQ(salvaged.run.standard_error,
            linux_banner("JEF") + "volume label 00007: CRC error, used as read\n" +
                "label sector 00009: unreadable, passed over\nlabel sector 00010: CRC error, used as read\n" +
                linux_data_set_line("JEFTEXT ", 30) + linux_data_set_line("EJSETEXT", 25) +
                linux_data_set_line("INTTEXT ", 20) + linux_data_set_line("BINDATA ", 100));
  EXPECT_EQ(salvaged.files.size(), 4u);
  const JsonReading report = read_json(read_file(folder / "report.json"));
  ASSERT_TRUE(report.value) << report.fault;
  const JsonValue& labels = (*report.value)["labels"];
  ASSERT_EQ(labels.elements.size(), 3u);
  const char* expected[][2] = {{"00007", "crc_error"}, {"00009", "unreadable"}, {"00010", "crc_error"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(labels[i].names(), (std::vector<std::string>{"address", "kind"}));
    EXPECT_EQ(labels[i]["address"].text, expected[i][0]);
    EXPECT_EQ(labels[i]["kind"].text, expected[i][1]);
  }
  // A volume label that gives nothing ends the run before the data sets: no report.
  sector_at(diskette, 0, 0, 7).data_unavailable = true;
  write_image("a.imd", imd_image(diskette));
  const Outcome ended = convert({"a.imd"}, {"--salvage", "--damage-report=report.json"});
  EXPECT_EQ(ended.run.exit_code, 1);
  EXPECT_EQ(ended.run.standard_error,
            linux_banner("JEF") + "tarvexin: sector 00007 (cylinder 0, head 0, record 7) of the label cylinder did not read:\n"
                                  "  record not found.\n");
  EXPECT_FALSE(file_exists(folder / "report.json"));
}

TEST_F(Salvage, TwoImagesDamagedInDifferentPlacesConvertListAndExportAsTheSoundDiskette) {
  const Diskette sound = sample_diskette(sector_size);
  write_image("clean.imd", imd_image(sound));
  write_image("a.imd", imd_image(damaged_sample()));
  write_image("b.d88", d88_image(otherwise_damaged_sample()));
  const Outcome clean = convert({"clean.imd"});
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--salvage", "--damage-report=report.json"}}) {
    SCOPED_TRACE(options.empty() ? "without salvage" : "with salvage");
    const Outcome pair = convert({"a.imd", "b.d88"}, options);
    EXPECT_EQ(pair.run.exit_code, 0);
    EXPECT_EQ(pair.run.standard_error, clean.run.standard_error);
    EXPECT_EQ(pair.files, clean.files);
  }
  EXPECT_EQ(read_file(folder / "report.json").substr(0, 40), "{\n  \"images\": [\"a.imd\", \"b.d88\"],\n  \"lab");

  // The listing is the sound diskette's but for the images and where each sector came from.
  const Outcome listed = run({"--json", "-i", "a.imd", "-i", "b.d88"});
  const Outcome listed_clean = run({"--json", "-i", "clean.imd"});
  ASSERT_EQ(listed.run.exit_code, 0);
  const JsonValue pair = *read_json(listed.run.standard_output).value;
  const JsonValue one = *read_json(listed_clean.run.standard_output).value;
  ASSERT_EQ(pair["images"].elements.size(), 2u);
  EXPECT_EQ(pair["images"][1]["path"].text, "b.d88");
  EXPECT_EQ(pair["images"][1]["format"].text, "D88");
  EXPECT_EQ(pair["missing_tracks"].elements.size(), 0u);
  EXPECT_EQ(pair["totals"]["sectors"]["good"].number, one["totals"]["sectors"]["good"].number);
  const char* sources[] = {"01001 01001 0, 01002 01002 1, 01003 01003 0", "01004 01004 0, 01005 01005 1, 01006 01007 0",
                           "01008 01105 0", "01106 01108 0", "02001 02008 0, 02101 02105 1"};
  ASSERT_EQ(pair["data_sets"].elements.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const JsonValue& data_set = pair["data_sets"][i];
    SCOPED_TRACE(data_set["name"].text);
    ASSERT_EQ(data_set.names(), one["data_sets"][i].names());
    for (const std::string& member : data_set.names()) {
      if (member == "sources") continue;
      EXPECT_TRUE(same_json(data_set[member], one["data_sets"][i][member])) << member;
    }
    EXPECT_EQ(data_set["sectors"]["total"].number, data_set["sectors"]["good"].number);
    std::string runs;
    for (const JsonValue& run : data_set["sources"].elements)
      runs += (runs.empty() ? "" : ", ") + run["first"].text + " " + run["last"].text + " " + run["image"].text;
    EXPECT_EQ(runs, sources[i]);
  }
  // The text names both images and, for each data set, those its sectors came from.
  const Outcome text = run({"--list", "-i", "a.imd", "-i", "b.d88"});
  EXPECT_EQ(text.run.standard_output.substr(0, 44), "Image 1:  a.imd (IMD)\nImage 2:  b.d88 (D88)\n");
  EXPECT_NE(text.run.standard_output.find(" Bad at From Verdict\n"), std::string::npos);
  EXPECT_NE(text.run.standard_output.find(" -      1,2  convert\n"), std::string::npos);
  EXPECT_NE(text.run.standard_output.find(" -      1    convert\n"), std::string::npos);

  // One IMD of both holds the sound diskette's every sector.
  const Outcome exported = run({"--export", "both.imd", "-i", "a.imd", "-i", "b.d88"});
  ASSERT_EQ(exported.run.exit_code, 0);
  const std::string file = read_file(folder / "both.imd");
  EXPECT_NE(file.find(" from a.imd (IMD), b.d88 (D88)"), std::string::npos);
  const Bytes bytes(file.begin(), file.end());
  MemoryByteSource source(bytes);
  Diskette read_back;
  ASSERT_EQ(read_imd_image(source, {}, read_back).verdict, ImageVerdict::read);
  expect_same_sectors(sound, read_back);
}

TEST_F(Salvage, ImagesOfTwoDiskettesAreRefusedAndAVolumeLabelIsReadFromTheImageThatHoldsItWell) {
  write_image("a.imd", imd_image(damaged_sample()));
  Diskette other = otherwise_damaged_sample();
  put_sector_bytes(other, 0, 0, 7, ebcdic_bytes("VOL1OTHER"));
  write_image("other.imd", imd_image(other));
  const Outcome refused = convert({"a.imd", "other.imd"}, {"--salvage", "--damage-report=report.json"});
  EXPECT_EQ(refused.run.exit_code, 1);
  EXPECT_EQ(refused.run.standard_error,
            linux_banner("JEF") + "tarvexin: a.imd and other.imd hold different volume labels: they are not images of one diskette\n");
  EXPECT_TRUE(refused.files.empty());
  EXPECT_FALSE(file_exists(folder / "report.json"));
  const Outcome listing = run({"--list", "-i", "a.imd", "-i", "other.imd"});
  EXPECT_EQ(listing.run.exit_code, 1);
  EXPECT_EQ(listing.run.standard_output, "");

  // An unreadable volume label in the first image, a good one in the second.
  Diskette no_volume_label = damaged_sample();
  sector_at(no_volume_label, 0, 0, 7).data_unavailable = true;
  write_image("a.imd", imd_image(no_volume_label));
  write_image("b.d88", d88_image(otherwise_damaged_sample()));
  write_image("clean.imd", imd_image(sample_diskette(sector_size)));
  const Outcome pair = convert({"a.imd", "b.d88"});
  EXPECT_EQ(pair.run.exit_code, 0);
  EXPECT_EQ(pair.files, convert({"clean.imd"}).files);
}

TEST_F(Salvage, GoodCopiesThatDifferAreAConflictCountedAndNotedTheFirstAnswering) {
  const Diskette sound = sample_diskette(sector_size);
  Diskette other = sound;
  change_bytes_of_01002(other);
  write_image("a.imd", imd_image(sound));
  write_image("b.imd", imd_image(other));
  const Outcome alone = convert({"a.imd"});
  const Outcome pair = convert({"a.imd", "b.imd"}, {"--salvage"});
  EXPECT_EQ(pair.run.exit_code, 0);  // no damage: a conflict reads
  EXPECT_EQ(pair.files, alone.files);
  const Outcome listed = run({"--json", "-i", "a.imd", "-i", "b.imd", "a:jef*"});
  const JsonValue listing = *read_json(listed.run.standard_output).value;
  EXPECT_EQ(listing["data_sets"][0]["sectors"]["conflict"].number, 1);
  EXPECT_EQ(listing["totals"]["sectors"]["conflict"].number, 1);
  ASSERT_EQ(run({"--export", "both.imd", "-i", "a.imd", "-i", "b.imd"}).run.exit_code, 0);
  EXPECT_NE(read_file(folder / "both.imd").find("readings differ: cylinder 1 head 0 sector C1 H0 R2 N3"),
            std::string::npos);
}

// Every image format that records faults salvages alike: the flux formats (jitter, the 360 rpm
// diskette read in a 300 rpm drive) as their decoder reads the faults, the sector formats as
// they hold them, each as the IMD image of the same diskette.
TEST(SalvageFormats, EveryFormatThatRecordsFaultsSalvagesAsTheImdImage) {
  DisketteDescription description;
  description.cylinders = 4;
  std::vector<std::string> texts;
  for (int i = 1; i <= 150; ++i) texts.push_back("RECORD " + std::to_string(i));
  description.data_sets = {{label_slot(0), data_set_fields("TEXT", "00256", "0064", "01001", "02101"),
                            text_records(texts, 64)}};
  const struct {
    const char* what;
    std::function<void(Diskette&)> damage;
  } variants[] = {
      {"a data CRC error", [](Diskette& d) { sector_at(d, 1, 0, 5).data_crc_error = true; }},
      {"an ID without its data mark", [](Diskette& d) { sector_at(d, 1, 0, 5).data_unavailable = true; }},
      {"a sector not there", [](Diskette& d) { remove_sector(d, 1, 1, 2); }},
      {"a track not there", [](Diskette& d) { remove_track(d, 2, 0); }},
  };
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.what);
    Diskette diskette = build_diskette(description);
    variant.damage(diskette);
    ConversionRun imd;
    const ProgramRun expected = imd.run(diskette, {"a:*", "b:", "--salvage"});
    EXPECT_EQ(expected.exit_code, 2);
    for (ImageFormat format : {ImageFormat::imd_compressed, ImageFormat::d88, ImageFormat::edsk, ImageFormat::td0,
                               ImageFormat::scp, ImageFormat::hfe, ImageFormat::kryoflux}) {
      SCOPED_TRACE(format_name(format));
      ConversionRun conversion;
      const ProgramRun outcome = conversion.run(diskette, {"a:*", "b:", "--salvage"}, format);
      EXPECT_EQ(outcome.exit_code, expected.exit_code);
      EXPECT_EQ(outcome.standard_error, expected.standard_error);
      EXPECT_EQ(conversion.output("TEXT"), imd.output("TEXT"));
    }
  }
}

TEST_F(Salvage, TheReportNamesEachFileAsWrittenAndNeverTakesTheImagesPlace) {
  DisketteDescription description;
  description.data_sets = {{label_slot(0), data_set_fields("TWICE", "00080", "0080", "01001", "01002"), text_records({"A"}, 80)},
                           {label_slot(1), data_set_fields("TWICE", "00080", "0080", "01002", "01003"), text_records({"B"}, 80)}};
  write_image("a.imd", imd_image(build_diskette(description)));
  const Outcome twice = convert({"a.imd"}, {"--damage-report=report.json"});
  EXPECT_EQ(twice.run.exit_code, 0);
  EXPECT_EQ(twice.files.size(), 2u);
  const JsonValue report = *read_json(read_file(folder / "report.json")).value;
  ASSERT_EQ(report["data_sets"].elements.size(), 2u);
  EXPECT_EQ(report["data_sets"][0]["file"].text, "out/TWICE");
  EXPECT_EQ(report["data_sets"][1]["file"].text, "out/TWICE.2");

  const std::string image = read_file(folder / "a.imd");
  const Outcome refused = convert({"a.imd"}, {"--salvage", "--damage-report=a.imd"});
  EXPECT_EQ(refused.run.exit_code, 1);
  EXPECT_EQ(refused.run.standard_error, linux_banner("JEF") + "tarvexin: --damage-report: a.imd is a source image\n");
  EXPECT_TRUE(refused.files.empty());
  EXPECT_EQ(read_file(folder / "a.imd"), image);
}

// Salvage and several images on every IBM diskette type: a sector the first data track lacks is
// salvaged on each, and two images that lack different ones convert as the sound sample does.
TEST_F(Salvage, EveryDisketteTypeSalvagesAndReadsSeveralImagesAsOne) {
  struct TypeSize {
    DisketteType type;
    int size;
  };
  const TypeSize every_type[] = {
      {DisketteType::diskette_1, 128}, {DisketteType::diskette_1, 256}, {DisketteType::diskette_1, 512},
      {DisketteType::diskette_2, 128}, {DisketteType::diskette_2, 256}, {DisketteType::diskette_2d, 256},
      {DisketteType::diskette_2d, 512}, {DisketteType::diskette_2d, 1024},
  };
  write_image("clean.imd", imd_image(sample_diskette(256)));
  const Outcome clean = convert({"clean.imd"});
  for (const TypeSize& row : every_type) {
    SCOPED_TRACE(std::string(layout_of(row.type).name) + "-" + std::to_string(row.size));
    Diskette first = sample_diskette(row.type, row.size), second = first;
    sector_at(first, 1, 0, 1).data_unavailable = true;
    sector_at(second, 1, 0, 2).data_unavailable = true;
    write_image("a.imd", imd_image(first));
    write_image("b.d88", d88_image(second));
    const Outcome salvaged = convert({"a.imd"}, {"--salvage", "-q"});
    EXPECT_EQ(salvaged.run.exit_code, 2);
    EXPECT_EQ(salvaged.files.size(), 5u);
    const Outcome pair = convert({"a.imd", "b.d88"}, {"-q"});
    EXPECT_EQ(pair.run.exit_code, 0);
    EXPECT_EQ(pair.run.standard_error, "");
    EXPECT_TRUE(pair.files == clean.files);
  }
}

}  // namespace
