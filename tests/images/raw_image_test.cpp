// Raw dumps of every diskette type: the layout the volume label names, compact or padded, read
// back as the diskette's tracks; the DOS program's layouts alone when only those are asked for.
#include <gtest/gtest.h>

#include <string>

#include "images/diskette_image.h"
#include "tests/support/image_bytes.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"

namespace {

using enum DisketteType;

struct RawRow {
  DisketteType type;
  int size;
  RawLayout layout;
  const char* name;
  bool known_to_the_dos_program;
};

TEST(RawImage, EveryTypeIsReadInTheLayoutItsVolumeLabelNames) {
  const RawRow table[] = {
      {diskette_1, 128, RawLayout::compact, "single density", true},
      {diskette_1, 128, RawLayout::padded, "IBM mixed, padded", false},
      {diskette_1, 256, RawLayout::compact, "IBM mixed, compact", false},
      {diskette_1, 512, RawLayout::padded, "IBM mixed, padded", false},
      {diskette_2, 128, RawLayout::compact, "single density", true},
      {diskette_2, 256, RawLayout::compact, "IBM mixed, compact", false},
      {diskette_2, 256, RawLayout::padded, "IBM mixed, padded", false},
      {diskette_2d, 256, RawLayout::compact, "IBM mixed, compact", true},
      {diskette_2d, 1024, RawLayout::padded, "IBM mixed, padded", true},
  };
  for (const RawRow& row : table) {
    for (const int cylinders : {77, 40}) {
      SCOPED_TRACE(::testing::Message() << layout_of(row.type).name << " " << row.size << " " << row.name << ", "
                                        << cylinders << " cylinders");
      Diskette diskette = formatted_diskette(row.type, row.size, cylinders);
      fill_with_pattern(diskette);
      const std::vector<std::uint8_t> file = raw_image(diskette, row.layout);
      // A dump of fewer cylinders may by its size be one of the DOS program's layouts of
      // another diskette; a full one is not.
      for (const bool every_type : {true, false}) {
        if (!every_type && cylinders != 77) continue;
        MemoryByteSource source(file);
        Diskette read;
        const ImageVerdict verdict = read_raw_image(source, {.every_diskette_type = every_type}, read).verdict;
        if (!every_type && !row.known_to_the_dos_program) {
          EXPECT_EQ(verdict, ImageVerdict::not_this_format);
          continue;
        }
        ASSERT_EQ(verdict, ImageVerdict::read);
        EXPECT_STREQ(read.layout, row.name);
        expect_same_sectors(diskette, read);
      }
    }
  }
}

}  // namespace
