#pragma once
// A test whose runs of the built program share a folder of their own: diskette images written
// into it as ImageDisk files, and the program run with it as the working directory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conversion_run.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"

// A data set of three text lines, L1 to L3, in 80-byte records, its label in that slot.
inline DataSetOnDiskette three_lines(const std::string& name, int slot = 0) {
  return {label_slot(slot), data_set_fields(name, "00240", "0080", "01001", "01002"), text_records({"L1", "L2", "L3"}, 80)};
}

class RunFolder : public ::testing::Test {
 protected:
  void write_image(const std::string& name, const Diskette& diskette) {
    const std::vector<std::uint8_t> image = imd_image(diskette);
    write_file(folder / name, std::string(image.begin(), image.end()));
  }

  ProgramRun run(const std::vector<std::string>& arguments, const Environment& environment = {}) {
    return run_tarvexin(arguments, environment, folder.path());
  }

  TemporaryDirectory folder;
};
