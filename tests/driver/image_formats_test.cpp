// A diskette converts alike from every image format that records marks and faults: the same
// files, screens and exit codes as from IMD, a deleted data mark read as good data, a CRC error
// or a sector without data ending the run where it lies. The sector formats on the sample
// diskette in every data sector size; the flux formats (jitter, the 360 rpm diskette read in a
// 300 rpm drive) on a smaller one, once for each kind of fault and each sector size.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tools/exchange_diskette.h"
#include "tools/sample_diskette.h"

namespace {

struct Outcome {
  ProgramRun run;
  std::map<std::string, std::string> files;
};

Outcome convert(const Diskette& diskette, ImageFormat format) {
  ConversionRun conversion;
  Outcome outcome{conversion.run(diskette, {"a:*", "b:"}, format), {}};
  for (const std::string& name : conversion.output_names()) outcome.files[name] = conversion.output(name);
  return outcome;
}

// Record 3 of cylinder 1 head 0 lies inside JEFTEXT, the first data set of the sample.
DisketteSector& inside_the_first_data_set(Diskette& diskette) { return sector_at(diskette, 1, 0, 3); }

TEST(ImageFormats, TheSampleDisketteConvertsAlikeFromEveryFormatThatRecordsFaults) {
  const std::string crc_error = "ＣＲＣエラー.\n"_sjis;
  const std::string not_found = "レコードが見つかりません.\n"_sjis;
  const struct {
    const char* what;
    std::function<void(Diskette&)> damage;
    int exit_code;
    const std::string* report;  // the disk error that ends the run
  } variants[] = {
      {"as it is", [](Diskette&) {}, 0, nullptr},
      {"a deleted data mark", [](Diskette& d) { inside_the_first_data_set(d).deleted_data = true; }, 0, nullptr},
      {"a CRC error", [](Diskette& d) { inside_the_first_data_set(d).data_crc_error = true; }, 1, &crc_error},
      {"a sector without data", [](Diskette& d) { inside_the_first_data_set(d).data_unavailable = true; }, 1,
       &not_found},
  };
  for (int size : {256, 512, 1024}) {
    const Outcome sound = convert(sample_diskette(size), ImageFormat::imd);
    for (const auto& variant : variants) {
      SCOPED_TRACE(::testing::Message() << variant.what << ", " << size << "-byte sectors");
      Diskette diskette = sample_diskette(size);
      variant.damage(diskette);
      const Outcome expected = convert(diskette, ImageFormat::imd);
      EXPECT_EQ(expected.run.exit_code, variant.exit_code);
      if (variant.report != nullptr) {
        EXPECT_NE(expected.run.standard_error.find(*variant.report), std::string::npos);
        EXPECT_EQ(expected.files.size(), 1u);
      } else {
        EXPECT_EQ(expected.files.size(), 5u);
        EXPECT_EQ(expected.files, sound.files);  // a deleted mark reads as good data
      }
      for (ImageFormat format : {ImageFormat::imd_compressed, ImageFormat::d88, ImageFormat::edsk, ImageFormat::dsk,
                                 ImageFormat::td0, ImageFormat::td0_advanced}) {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(format));
        const Outcome outcome = convert(diskette, format);
        EXPECT_EQ(outcome.run.exit_code, expected.run.exit_code);
        EXPECT_EQ(outcome.run.standard_error, expected.run.standard_error);
        EXPECT_EQ(outcome.run.standard_output, expected.run.standard_output);
        EXPECT_TRUE(outcome.files == expected.files);
      }
    }
  }
}

struct FaultCase {
  const char* what;
  int data_sector_size;
  std::function<void(Diskette&)> damage;
  int exit_code;  // of every run
};

// The data set's extent runs from cylinder 1 head 0 over head 1; the faults land in it.
Diskette diskette_with_one_data_set(int data_sector_size) {
  DisketteDescription description;
  description.data_sector_size = data_sector_size;
  description.cylinders = 4;
  DataSetLabelFields label;
  label.name = "TEXT";
  label.block_length = std::to_string(100000 + data_sector_size).substr(1);
  label.record_length = "0064";
  label.extent_begin = "01001";
  label.extent_end = "03126";
  label.end_of_data = "02101";
  label.creation_date = "900104";
  const int records = (data_sectors_per_track(data_sector_size) * 3 + 1) * data_sector_size / 64;
  std::vector<std::string> texts;
  for (int i = 1; i <= records; ++i) texts.push_back("RECORD " + std::to_string(i));
  description.data_sets = {{label_slot(0), label, text_records(texts, 64)}};
  return build_diskette(description);
}

TEST(ImageFormats, AFluxImageConvertsAsTheImdImageOfTheSameDiskette) {
  const auto none = [](Diskette&) {};
  const FaultCase table[] = {
      {"nothing wrong", 256, none, 0},
      {"nothing wrong", 512, none, 0},
      {"nothing wrong", 1024, none, 0},
      {"a deleted data mark", 512, [](Diskette& d) { sector_at(d, 1, 0, 5).deleted_data = true; }, 0},
      {"a data CRC error", 1024, [](Diskette& d) { sector_at(d, 1, 0, 5).data_crc_error = true; }, 1},
      {"an ID without its data mark", 256, [](Diskette& d) { sector_at(d, 1, 0, 5).data_unavailable = true; }, 1},
      {"a sector not there", 512, [](Diskette& d) { remove_sector(d, 1, 1, 2); }, 1},
      {"a track not there", 1024, [](Diskette& d) { remove_track(d, 2, 0); }, 1},
  };
  for (const FaultCase& row : table) {
    SCOPED_TRACE(::testing::Message() << row.what << ", " << row.data_sector_size << "-byte sectors");
    Diskette diskette = diskette_with_one_data_set(row.data_sector_size);
    row.damage(diskette);
    const Outcome expected = convert(diskette, ImageFormat::imd);
    EXPECT_EQ(expected.run.exit_code, row.exit_code);
    ASSERT_EQ(expected.files.size(), 1u);
    for (ImageFormat format : flux_formats) {
      SCOPED_TRACE(format_name(format));
      const Outcome outcome = convert(diskette, format);
      EXPECT_EQ(outcome.run.exit_code, expected.run.exit_code);
      EXPECT_EQ(outcome.run.standard_error, expected.run.standard_error);
      EXPECT_EQ(outcome.run.standard_output, expected.run.standard_output);
      EXPECT_TRUE(outcome.files == expected.files);
    }
  }
}

}  // namespace
