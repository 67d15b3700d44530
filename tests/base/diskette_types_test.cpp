/*
 * Checks how two label characters lead to a diskette geometry, and how the types are named. Each
 * row of the first test goes through the same three steps as a caller would: the type from
 * position 72, the size code from position 76, then the geometry the two have together. The second
 * test looks at the layouts themselves.
 */
#include "base/diskette_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The first member is true for FM and false for MFM, so the two helpers differ in nothing else.
constexpr TrackFormat fm(std::uint8_t size_code, std::uint8_t sectors) { return {true, size_code, sectors}; }
constexpr TrackFormat mfm(std::uint8_t size_code, std::uint8_t sectors) { return {false, size_code, sectors}; }

struct TypeRow {
  char position_72, position_76;
  std::optional<DisketteGeometry> geometry;  // none: no type has it
};

TEST(DisketteTypes, PositionsSeventyTwoAndSeventySixNameTheGeometryOrNoType) {
  const TypeRow table[] = {
      {' ', ' ', DisketteGeometry{{fm(0, 26), fm(0, 26)}, fm(0, 26), 1}},
      {' ', '1', DisketteGeometry{{fm(0, 26), fm(0, 26)}, fm(1, 15), 1}},
      {' ', '2', DisketteGeometry{{fm(0, 26), fm(0, 26)}, fm(2, 8), 1}},
      {' ', '3', std::nullopt},
      {'2', ' ', DisketteGeometry{{fm(0, 26), fm(0, 26)}, fm(0, 26), 2}},
      {'2', '1', DisketteGeometry{{fm(0, 26), fm(0, 26)}, fm(1, 15), 2}},
      {'2', '2', std::nullopt},
      {'2', '3', std::nullopt},
      {'M', ' ', std::nullopt},
      {'M', '1', DisketteGeometry{{fm(0, 26), mfm(1, 26)}, mfm(1, 26), 2}},
      {'M', '2', DisketteGeometry{{fm(0, 26), mfm(1, 26)}, mfm(2, 15), 2}},
      {'M', '3', DisketteGeometry{{fm(0, 26), mfm(1, 26)}, mfm(3, 8), 2}},
      {'M', '4', std::nullopt},
      {'M', '0', std::nullopt},
      {'1', '1', std::nullopt},
      {'m', '1', std::nullopt},
      {'D', '1', std::nullopt},
  };
  for (const TypeRow& row : table) {
    // The leading std::string makes each + append a character; on a bare literal it would move the
    // pointer.
    SCOPED_TRACE(std::string("'") + row.position_72 + "' '" + row.position_76 + "'");
    const std::optional<DisketteType> type = diskette_type_named(row.position_72);
    const std::optional<std::uint8_t> size_code = size_code_named(row.position_76);
    // An unknown type, an unknown size code and a pair that no type has all end as nullopt, so
    // such a row does not tell which step refused it.
    const std::optional<DisketteGeometry> geometry =
        type && size_code ? type_geometry(*type, *size_code) : std::nullopt;
    EXPECT_EQ(geometry, row.geometry);
  }
}

TEST(DisketteTypes, EachTypeIsNamedAsTheListingNamesIt) {
  EXPECT_STREQ(layout_of(DisketteType::diskette_1).name, "1");
  EXPECT_STREQ(layout_of(DisketteType::diskette_2).name, "2");
  EXPECT_STREQ(layout_of(DisketteType::diskette_2d).name, "2D");
  // Looking each layout up by its own indicator also fails when two types share one, as the lookup
  // can return only one of them.
  for (const DisketteTypeLayout& layout : diskette_types) EXPECT_EQ(diskette_type_named(layout.surface_indicator), layout.type);
}

}  // namespace
