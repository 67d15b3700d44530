// Conversions straight from flux: the same diskette converted from its IMD image and from SCP,
// HFE and KryoFlux images of it (jitter, the 360 rpm diskette read in a 300 rpm drive) gives the
// same screen, exit code and files, for each kind of fault a record holds and each sector size.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/conversion_run.h"
#include "tools/exchange_diskette.h"

namespace {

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

TEST(FluxConversion, AFluxImageConvertsAsTheImdImageOfTheSameDiskette) {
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
    ConversionRun from_imd;
    const ProgramRun expected = from_imd.run(diskette, {"a:*", "b:"});
    EXPECT_EQ(expected.exit_code, row.exit_code);
    ASSERT_EQ(from_imd.output_names(), std::vector<std::string>{"TEXT"});
    for (ImageFormat format : flux_formats) {
      SCOPED_TRACE(format_name(format));
      ConversionRun from_flux;
      const ProgramRun run = from_flux.run(diskette, {"a:*", "b:"}, format);
      EXPECT_EQ(run.exit_code, expected.exit_code);
      EXPECT_EQ(run.standard_error, expected.standard_error);
      EXPECT_EQ(run.standard_output, expected.standard_output);
      EXPECT_EQ(from_flux.output_names(), from_imd.output_names());
      EXPECT_TRUE(from_flux.output("TEXT") == from_imd.output("TEXT"));
    }
  }
}

}  // namespace
