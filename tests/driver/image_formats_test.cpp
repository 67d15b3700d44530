// The sample diskette converts alike from every image format that records marks and faults, in
// every data sector size: the same files, screens and exit codes as from IMD, a deleted data
// mark read as good data, a CRC error or a sector without data ending the run where it lies.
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

}  // namespace
