/*
 * Builds the text of single data set labels from character fields, has parse_data_set_label read
 * it, and checks the verdict, the numbers and the reason that come back. lengths() fills the
 * fields, data_set_label_text() turns them into label text, and the parser takes those bytes with
 * a name pattern, the name and a diskette geometry. The geometry counts because the sectors read
 * for a block and the size code of an address depend on it. The numbers in the label are compared
 * only after a verdict of convert.
 */
#include "convert/data_set_label.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/exchange_labels.h"

namespace {

struct Row {
  const char* what;
  DataSetLabelFields fields;
  std::int16_t data_sector_size;
  LabelVerdict verdict;
  // when converted:
  std::int32_t block_length = 0;
  // A blank field means one record a block, so the block length comes back here: 00512 with a
  // blank gives 512. A block of 40000 with a blank is refused, as that length does not fit in 16
  // bits.
  std::int16_t record_length = 0;
  // Block length over record length, rounded down: 300/80 gives 3 and leaves 60 bytes unused. A
  // record longer than its block gives 0.
  std::int32_t records_per_block = 0;
  // Block length over sector size, rounded up: 257 on 256 gives 2. It is at least 1, even for a
  // block length of 0.
  std::int16_t sectors_per_block = 0;
  std::int32_t spare_bytes = 0;
  std::int32_t creation_date = 0;
};

// Name and extent are the same for each caller, so the verdict hangs on the fields passed in;
// tests that need another name or extent set it afterwards.
DataSetLabelFields lengths(std::string block, std::string record, std::string spare = "", std::string date = "") {
  DataSetLabelFields fields;
  fields.name = "TEST";
  fields.block_length = std::move(block);
  fields.record_length = std::move(record);
  fields.spare_bytes = std::move(spare);
  fields.creation_date = std::move(date);
  fields.extent_begin = "01001";
  fields.end_of_data = "74126";
  return fields;
}

TEST(DataSetLabel, NumbersAndDerivedCounts) {
  using V = LabelVerdict;
  const Row table[] = {
      {"2048/128 on 256", lengths("02048", "0128"), 256, V::convert, 2048, 128, 16, 8},
      {"300/80 on 256", lengths("00300", "0080"), 256, V::convert, 300, 80, 3, 2},
      {"blank record length", lengths("00512", "    "), 1024, V::convert, 512, 512, 1, 1},
      {"blank record length on 256", lengths("00512", ""), 256, V::convert, 512, 512, 1, 2},
      {"record above block", lengths("00080", "0128"), 256, V::convert, 80, 128, 0, 1},
      {"block 0, record given", lengths("00000", "0080"), 256, V::convert, 0, 80, 0, 1},
      {"block = sector", lengths("00256", "0080"), 256, V::convert, 256, 80, 3, 1},
      {"block = sector + 1", lengths("00257", "0080"), 256, V::convert, 257, 80, 3, 2},
      // 128-byte sectors (Diskette 1 and 2): a block of more spans sectors as on the others
      {"800/80 on 128", lengths("00800", "0080"), 128, V::convert, 800, 80, 10, 7},
      {"block = 128-byte sector", lengths("00128", "0128"), 128, V::convert, 128, 128, 1, 1},
      {"block = 128-byte sector + 1", lengths("00129", "0080"), 128, V::convert, 129, 80, 1, 2},
      {"80 on 128", lengths("00080", "0080"), 128, V::convert, 80, 80, 1, 1},
      {"leading blanks", lengths("  128", "0128"), 256, V::convert, 128, 128, 1, 1},
      {"tab and plus sign", lengths("\t+128", "0128"), 256, V::convert, 128, 128, 1, 1},
      {"digits to the first non-digit", lengths("12A45", "0004"), 256, V::convert, 12, 4, 3, 1},
      {"spare bytes and date", lengths("02048", "0128", "00384", "910315"), 256, V::convert, 2048, 128, 16, 8, 384,
       910315},
      {"blank date reads 0", lengths("02048", "0128", "", "      "), 256, V::convert, 2048, 128, 16, 8, 0, 0},
      // beyond 16 bits: the counts are held whole
      {"99999 one-byte records", lengths("99999", "0001"), 1024, V::convert, 99999, 1, 99999, 98},
      {"spare bytes above 32767", lengths("02048", "0128", "40000"), 256, V::convert, 2048, 128, 16, 8, 40000},
      // no lengths at all: nothing to convert
      {"both blank", lengths("", ""), 256, V::pass_over},
      {"both zero", lengths("00000", "0000"), 256, V::pass_over},
      // numbers no block can be read by
      {"negative block length", lengths("-2048", "0128"), 256, V::refuse},
      {"negative record length", lengths("-2048", "-128"), 256, V::refuse},
      {"negative spare bytes", lengths("02048", "0128", "-0384"), 256, V::refuse},
      {"one record above 32767 bytes", lengths("40000", ""), 1024, V::refuse},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    // 128-byte sectors need the geometry of another diskette type; the other sizes in the table
    // are variants of the 2D one.
    const DisketteGeometry geometry = row.data_sector_size == 128 ? *type_geometry(DisketteType::diskette_1, 0)
                                                                  : diskette_2d_geometry(row.data_sector_size);
    const std::string text = data_set_label_text(row.fields);
    DataSetLabel label{};
    // Eight question marks match any name, so the name cannot decide a verdict in this test.
    const LabelVerdict verdict = parse_data_set_label("????????", "TEST    ", reinterpret_cast<const std::uint8_t*>(text.data()),
                                                      geometry, label);
    ASSERT_EQ(verdict, row.verdict);
    // The other verdicts give no numbers to compare, which is why their rows leave the last
    // columns at 0.
    if (verdict != LabelVerdict::convert) continue;
    EXPECT_EQ(label.block_length, row.block_length);
    EXPECT_EQ(label.record_length, row.record_length);
    EXPECT_EQ(label.records_per_block, row.records_per_block);
    EXPECT_EQ(label.sectors_per_block, row.sectors_per_block);
    EXPECT_EQ(label.last_block_spare_bytes, row.spare_bytes);
    EXPECT_EQ(label.creation_date, row.creation_date);
    // the records of a block always lie within the sectors read for it
    EXPECT_LE(static_cast<std::int64_t>(label.records_per_block) * label.record_length, label.block_length);
    // For 300/80 on 256 the two checks read 240 <= 300 and 300 <= 512.
    EXPECT_LE(label.block_length, label.sectors_per_block * row.data_sector_size);
  }
}

// An address has five digits: two for the cylinder, one for the head, two for the record. 74126 is
// cylinder 74, head 1, record 26, and number keeps all five as one decimal value, so 01001 becomes
// 1001.
TEST(DataSetLabel, ExtentAddressesAreSectorAddresses) {
  const DisketteGeometry geometry = diskette_2d_geometry(512);
  DataSetLabelFields fields = lengths("00512", "0080");
  fields.extent_begin = "01001";
  fields.end_of_data = "74126";
  fields.extent_end = "99999";  // plays no part
  const std::string text = data_set_label_text(fields);
  DataSetLabel label{};
  ASSERT_EQ(parse_data_set_label("TEST    ", "TEST    ", reinterpret_cast<const std::uint8_t*>(text.data()), geometry, label),
            LabelVerdict::convert);
  EXPECT_EQ(label.extent_begin.number, 1001);
  EXPECT_EQ(label.extent_begin.cylinder, 1);
  EXPECT_EQ(label.extent_begin.head, 0);
  EXPECT_EQ(label.extent_begin.record, 1);
  // The size code counts doublings of 128 bytes: 128 << 2 is 512, the sector size of this
  // geometry.
  EXPECT_EQ(label.extent_begin.size_code, 2);
  EXPECT_EQ(label.end_of_data.number, 74126);
  EXPECT_EQ(label.end_of_data.cylinder, 74);
  EXPECT_EQ(label.end_of_data.head, 1);
  EXPECT_EQ(label.end_of_data.record, 26);
}

TEST(DataSetLabel, TheReasonSaysWhyALabelIsPassedOverOrRefused) {
  using V = LabelVerdict;
  using R = LabelReason;
  const struct {
    const char* what;
    const char* pattern;
    DataSetLabelFields fields;
    LabelVerdict verdict;
    LabelReason reason;
  } table[] = {
      {"converted", "????????", lengths("00256", "0080"), V::convert, R::none},
      {"another name", "OTHER   ", lengths("00256", "0080"), V::pass_over, R::name_differs},
      {"no lengths", "????????", lengths("", ""), V::pass_over, R::no_lengths},
      {"a negative block length", "????????", lengths("-0256", "0080"), V::refuse, R::negative_field},
      {"negative spare bytes", "????????", lengths("00256", "0080", "-0001"), V::refuse, R::negative_field},
      {"no record length and a block above 32767", "????????", lengths("40000", ""), V::refuse, R::record_over_32767},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const std::string text = data_set_label_text(row.fields);
    DataSetLabel label{};
    // The converted row passes only if the parser itself writes none, since the label does not
    // start with that reason.
    label.reason = LabelReason::name_differs;  // whatever a label before left
    EXPECT_EQ(parse_data_set_label(row.pattern, "TEST    ", reinterpret_cast<const std::uint8_t*>(text.data()),
                                   diskette_2d_geometry(1024), label),
              row.verdict);
    EXPECT_EQ(label.reason, row.reason);
  }
}

struct NameRow {
  const char* pattern;
  const char* name;
  bool matches;
};

// A question mark takes any byte, a blank or B1h included. Every other pattern character must be
// equal, with case: "TEST    " takes neither "test    " nor "TEST   X", which differs in the
// eighth position alone. Blanks at the end of a pattern are compared too, so they do not stand for
// any ending.
TEST(DataSetLabel, TheNameMatchesOverAllEightPositions) {
  const NameRow table[] = {
      {"????????", "TESTDATA", true}, {"????????", "t\xB1st   ", true}, {"TEST    ", "TEST    ", true},
      {"TEST    ", "TESTDATA", false}, {"TEST????", "TEST    ", true},  {"TEST????", "TESTDATA", true},
      {"TEST    ", "test    ", false}, {"T?ST    ", "TAST    ", true},  {"TEST    ", "TEST   X", false},
      {"TE??????", "TEXT\xB1  ", true},
  };
  const DisketteGeometry geometry = diskette_2d_geometry(256);
  for (const NameRow& row : table) {
    SCOPED_TRACE(std::string(row.pattern) + " / " + row.name);
    DataSetLabelFields fields = lengths("00080", "0080");
    fields.name = row.name;
    const std::string text = data_set_label_text(fields);
    DataSetLabel label{};
    EXPECT_EQ(parse_data_set_label(row.pattern, row.name, reinterpret_cast<const std::uint8_t*>(text.data()), geometry, label),
              row.matches ? LabelVerdict::convert : LabelVerdict::pass_over);
  }
}

}  // namespace
