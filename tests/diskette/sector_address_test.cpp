/*
 * Checks how a sector number is split into cylinder, head and record, stepped to the next sector
 * and turned into a byte offset in the label area. A geometry comes first, made from a data sector
 * size or from a type and size code, and the number is unpacked against it before the address is
 * advanced. The rows of the tables change no shared state, so they can be added or reordered
 * freely.
 */
#include "diskette/sector_address.h"

#include <gtest/gtest.h>

namespace {

struct Step {
  std::int16_t data_sector_size;
  std::int32_t from;  // CCHRR
  std::int32_t to;
  // The code of the track stepped onto, not of the one left: 26 to 101 enters side 1 of cylinder 0
  // and gives 1 even when data sectors have 512 bytes.
  std::int16_t size_code_after;
};

TEST(SectorAddress, AdvanceStepsThroughTheLayoutOfEachDataSectorSize) {
  // From cylinder 1 on, the last record depends on the data sector size: 26 for 256 bytes, 15 for
  // 512 and 8 for 1024. At 512 bytes 1015 therefore goes to side 1 as 1101, and 1115 to the next
  // cylinder as 2001. The last row steps past cylinder 76 without being stopped.
  const Step table[] = {
      {256, 7, 8, 0},         {256, 26, 101, 1},      {256, 126, 1001, 1},   {512, 126, 1001, 2},
      {1024, 126, 1001, 3},   {512, 1015, 1101, 2},   {512, 1115, 2001, 2},  {1024, 1008, 1101, 3},
      {1024, 1108, 2001, 3},  {256, 1026, 1101, 1},   {256, 1126, 2001, 1},  {512, 14, 15, 0},
      {512, 26, 101, 1},      {1024, 115, 116, 1},    // cylinder 0 always has 26 records a track
      {256, 1000, 1001, 1},   // record 0 steps to record 1 of the same track
      {256, 1030, 1101, 1},   {256, 1130, 2001, 1},   {512, 1020, 1101, 2},  // above the last record: wrap
      {256, 76126, 77001, 1},
  };
  for (const Step& step : table) {
    SCOPED_TRACE(::testing::Message() << step.data_sector_size << ": " << step.from);
    const DisketteGeometry geometry = diskette_2d_geometry(step.data_sector_size);
    SectorAddress address;
    address.number = step.from;
    address_from_number(address, geometry);
    advance_address(address, geometry);
    EXPECT_EQ(address.number, step.to);
    // The digits of the CCHRR number give the expected fields, 1101 being cylinder 1, head 1,
    // record 1, so the number and the fields must still agree after a step.
    EXPECT_EQ(address.cylinder, step.to / 1000);
    EXPECT_EQ(address.head, step.to / 100 % 10);
    EXPECT_EQ(address.record, step.to % 100);
    EXPECT_EQ(address.size_code, step.size_code_after);
  }
}

struct TypedStep {
  DisketteType type;
  std::uint8_t size_code;
  std::int32_t from;  // CCHRR
  std::int32_t to;
  std::int16_t size_code_after;
};

// One side: head 1 is never stepped onto, cylinder 0 included; two sides of FM: side 1 of
// cylinder 0 is 26 x 128 like side 0.
TEST(SectorAddress, AdvanceStepsThroughTheLayoutOfEachType) {
  using enum DisketteType;
  const TypedStep table[] = {
      {diskette_1, 0, 26, 1001, 0},    {diskette_1, 0, 1026, 2001, 0}, {diskette_1, 1, 26, 1001, 1},
      {diskette_1, 1, 1015, 2001, 1},  {diskette_1, 2, 1008, 2001, 2}, {diskette_1, 2, 1007, 1008, 2},
      {diskette_2, 0, 26, 101, 0},     {diskette_2, 0, 126, 1001, 0},  {diskette_2, 0, 1026, 1101, 0},
      {diskette_2, 1, 126, 1001, 1},   {diskette_2, 1, 1015, 1101, 1}, {diskette_2, 1, 1115, 2001, 1},
      {diskette_2d, 3, 26, 101, 1},    {diskette_2d, 3, 1108, 2001, 3},
  };
  for (const TypedStep& step : table) {
    SCOPED_TRACE(::testing::Message() << layout_of(step.type).name << "/" << int{step.size_code} << ": " << step.from);
    // The result is dereferenced unchecked, so a row may only pair a type with a size code that
    // has a geometry.
    const DisketteGeometry geometry = *type_geometry(step.type, step.size_code);
    SectorAddress address = sector_address(step.from, geometry);
    advance_address(address, geometry);
    EXPECT_EQ(address.number, step.to);
    EXPECT_EQ(address.size_code, step.size_code_after);
  }
}

struct Unpacked {
  std::int32_t number;
  std::int16_t cylinder, head, record, size_code;
};

TEST(SectorAddress, NumbersUnpackIntoFieldsAndSizeCode) {
  const DisketteGeometry geometry = diskette_2d_geometry(512);
  // Unpacking refuses nothing: 99999 becomes head 9 and record 99, and 1000 keeps its record 0.
  const Unpacked table[] = {
      {7, 0, 0, 7, 0}, {101, 0, 1, 1, 1}, {1001, 1, 0, 1, 2}, {76126, 76, 1, 26, 2}, {74126, 74, 1, 26, 2},
      {1000, 1, 0, 0, 2}, {0, 0, 0, 0, 0}, {99999, 99, 9, 99, 2},
  };
  for (const Unpacked& row : table) {
    SCOPED_TRACE(row.number);
    SectorAddress address;
    address.number = row.number;
    address_from_number(address, geometry);
    EXPECT_EQ(address.number, row.number);
    EXPECT_EQ(address.cylinder, row.cylinder);
    EXPECT_EQ(address.head, row.head);
    EXPECT_EQ(address.record, row.record);
    EXPECT_EQ(address.size_code, row.size_code);
  }
}

TEST(SectorAddress, LabelSlotsCount26PerTrackWhateverTheDataSectorSize) {
  // A slot is 256 bytes and a cylinder has 52 of them. For 3126 that is 3 * 52 + 26 + 25 = 207
  // slots before it, and 207 * 256 = 52992.
  const std::pair<std::int32_t, std::uint16_t> table[] = {
      {1, 0}, {7, 1536}, {101, 6656}, {1001, 13312}, {3126, 52992},
  };
  for (std::int16_t size : {256, 512, 1024}) {
    const DisketteGeometry geometry = diskette_2d_geometry(size);
    for (const auto& [number, offset] : table) {
      SectorAddress address;
      address.number = number;
      address_from_number(address, geometry);
      EXPECT_EQ(label_area_offset(address), offset) << number;
    }
  }
}

}  // namespace
