// The library's calls as another program makes them: an image opened from a file or from bytes,
// or the error that says why not; a data set converted into a sink or a stream holds the bytes
// the program writes into its file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tarvexin/tarvexin.h"
#include "tests/support/conversion_run.h"
#include "tests/support/quiet_screen.h"
#include "tests/support/temporary_directory.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/sample_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LibraryApi, ADataSetConvertsIntoASinkAsTheProgramWritesItsFile) {
  ConversionRun conversion;
  const Diskette diskette = sample_diskette(256);
  const ProgramRun run = conversion.run(diskette, {"a:keis*", "b:", "/KC=KEIS"});
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  const std::string file = conversion.output("KEISTEXT");

  const auto image = tarvexin::open_image(conversion.image_path());
  ASSERT_TRUE(image);
  EXPECT_STREQ(image->format(), "IMD");
  std::string sunk;
  std::size_t calls = 0;
  const auto records = tarvexin::convert(*image, "KEISTEXT", {.kanji_code = tarvexin::KanjiCode::KEIS},
                                         [&](std::span<const std::uint8_t> bytes) {
                                           sunk.append(bytes.begin(), bytes.end());
                                           ++calls;
                                           return true;
                                         });
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, 40);
  EXPECT_EQ(sunk, file);
  EXPECT_EQ(calls, 1u);  // a data set's bytes go to the sink in buffers, not record by record

  std::ostringstream stream;
  ASSERT_TRUE(tarvexin::convert(*image, "KEISTEXT  ", {.kanji_code = tarvexin::KanjiCode::KEIS}, stream));
  EXPECT_EQ(stream.str(), file);
}

// An image closes handing back the bytes it was opened from: those handed over, the very buffer;
// a copy of those given as a span; nothing of an image read from its file.
TEST(LibraryApi, AnImageClosesHandingBackTheBytesItWasOpenedFrom) {
  const Bytes bytes = image_of(sample_diskette(256), ImageFormat::imd);
  Bytes handed = bytes;
  const std::uint8_t* buffer = handed.data();
  auto taken = tarvexin::open_image(std::move(handed), "sample.imd");
  ASSERT_TRUE(taken);
  ASSERT_TRUE(tarvexin::list(*taken));
  const Bytes back = std::move(*taken).close();
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(back.data(), buffer);

  auto copied = tarvexin::open_image(std::span<const std::uint8_t>(bytes), "sample.imd");
  ASSERT_TRUE(copied);
  EXPECT_EQ(std::move(*copied).close(), bytes);

  TemporaryDirectory folder;
  write_file(folder / "sample.imd", std::string(bytes.begin(), bytes.end()));
  auto read = tarvexin::open_image(folder / "sample.imd");
  ASSERT_TRUE(read);
  EXPECT_TRUE(std::move(*read).close().empty());
}

TEST(LibraryApi, WhatGoesWrongComesBackAsAnErrorValue) {
  const Bytes bytes = image_of(sample_diskette(256), ImageFormat::d88);
  const auto image = tarvexin::open_image(bytes, "sample.d88");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->path(), "sample.d88");

  const auto missing = tarvexin::convert(*image, "NOSUCH", {}, [](std::span<const std::uint8_t>) { return true; });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, tarvexin::Error::Kind::no_such_data_set);
  const auto refused = tarvexin::convert(*image, "JEFTEXT", {}, [](std::span<const std::uint8_t>) { return false; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, tarvexin::Error::Kind::write_failed);

  const auto unknown = tarvexin::open_image(Bytes(5000, 0x55));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, tarvexin::ImageError::Kind::unknown_format);
  const auto absent = tarvexin::open_image("/nonexistent/disk.imd");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind, tarvexin::ImageError::Kind::cannot_read);
  EXPECT_EQ(absent.error().host_error, ENOENT);
  Bytes cut = image_of(sample_diskette(256), ImageFormat::imd);
  cut.resize(cut.size() / 2);
  const auto broken = tarvexin::open_image(cut);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, tarvexin::ImageError::Kind::broken);
  EXPECT_STREQ(broken.error().fault.shift_jis, "トラックレコードがファイルの終わりを越えています"_sjis);
  EXPECT_STREQ(broken.error().fault.utf8, "トラックレコードがファイルの終わりを越えています");

  const std::atomic<bool> stop{true};
  const auto stopped = tarvexin::list(*image, "????????", &stop);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, tarvexin::Error::Kind::stopped);
}

// TEST: four blocks of three records, one 256-byte sector each: R1 to R3 sound; 01002 read with a
// CRC error, its bytes as read X4 to X6; 01003 an ID without data; 01004 not there. SPAN: one
// block of three 100-byte records over 01010, read with a CRC error, and 01011, without data: its
// third record lies over both.
Diskette salvage_diskette() {
  DisketteDescription description;
  description.data_sets = {
      {label_slot(0), data_set_fields("TEST", "00240", "0080", "01001", "01005"),
       text_records({"R1", "R2", "R3", "W4", "W5", "W6", "R7", "R8", "R9", "R10", "R11", "R12"}, 80)},
      {label_slot(1), data_set_fields("SPAN", "00300", "0100", "01010", "01012"), text_records({"S1", "S2", "S3"}, 100)},
  };
  Diskette diskette = build_diskette(description);
  put_extent_bytes(diskette, 256, 1002, text_records({"X4", "X5", "X6"}, 80));
  sector_at(diskette, 1, 0, 2).data_crc_error = true;
  sector_at(diskette, 1, 0, 3).data_unavailable = true;
  remove_sector(diskette, 1, 0, 4);
  sector_at(diskette, 1, 0, 10).data_crc_error = true;
  sector_at(diskette, 1, 0, 11).data_unavailable = true;
  return diskette;
}

std::string converted(const tarvexin::Image& image, const char* name, const tarvexin::ConversionSettings& settings) {
  std::string bytes;
  const auto records = tarvexin::convert(image, name, settings, [&](std::span<const std::uint8_t> made) {
    bytes.append(made.begin(), made.end());
    return true;
  });
  EXPECT_TRUE(records);
  return bytes;
}

std::string lines(std::initializer_list<std::string> texts, const std::string& end) {
  std::string joined;
  for (const std::string& text : texts) joined += text + end;
  return joined;
}

std::string padded(std::initializer_list<std::string> texts, std::size_t width) {
  std::string joined;
  for (const std::string& text : texts) joined += text + std::string(width - text.size(), ' ');
  return joined;
}

struct SalvageForm {
  const char* what;
  tarvexin::ConversionSettings settings;
  std::string test_file;
  std::string span_file;
};

TEST(LibraryApi, SalvageKeepsEveryRecordInItsPlaceInEveryLineForm) {
  const Bytes imd = imd_image(salvage_diskette());
  const auto image = tarvexin::open_image(imd, "salvage.imd");
  ASSERT_TRUE(image);
  using tarvexin::KanjiCode;
  const std::string geta = "\x81\xAC", utf8_geta = "\xE3\x80\x93";
  const Bytes test_records = text_records({"R1", "R2", "R3", "X4", "X5", "X6"}, 80);
  const Bytes span_records = text_records({"S1", "S2"}, 100);
  const SalvageForm forms[] = {
      {"Shift_JIS with CR LF", {.kanji_code = KanjiCode::JEF, .salvage = true},
       lines({"R1", "R2", "R3", "X4", "X5", "X6"}, "\r\n") + lines({geta, geta, geta, geta, geta, geta}, "\r\n"),
       lines({"S1", "S2", geta}, "\r\n")},
      {"/S1: the geta mark is not padded", {.kanji_code = KanjiCode::KEIS, .keep_trailing_spaces = true, .omit_line_end = true, .salvage = true},
       padded({"R1", "R2", "R3", "X4", "X5", "X6"}, 80) + geta + geta + geta + geta + geta + geta,
       padded({"S1", "S2"}, 100) + geta},
      {"UTF-8 with LF", {.kanji_code = KanjiCode::EJSE, .utf8_text = true, .salvage = true},
       lines({"R1", "R2", "R3", "X4", "X5", "X6"}, "\n") + lines({utf8_geta, utf8_geta, utf8_geta, utf8_geta, utf8_geta, utf8_geta}, "\n"),
       lines({"S1", "S2", utf8_geta}, "\n")},
      {"BINARY: 00h", {.kanji_code = KanjiCode::BINARY, .salvage = true},
       std::string(test_records.begin(), test_records.end()) + std::string(6 * 80, '\0'),
       std::string(span_records.begin(), span_records.end()) + std::string(100, '\0')},
  };
  for (const SalvageForm& form : forms) {
    SCOPED_TRACE(form.what);
    EXPECT_EQ(converted(*image, "TEST", form.settings), form.test_file);
    EXPECT_EQ(converted(*image, "SPAN", form.settings), form.span_file);
  }

  // The listing holds the same damage as a salvaging conversion into files finds.
  struct Seen final : QuietScreen {
    void damaged(const tarvexin::DamagedRecords& records) override {
      ranges += std::to_string(records.first_record) + "-" + std::to_string(records.last_record) + " " +
                std::to_string(records.place.number) +
                (records.kind == tarvexin::DamageKind::crc_error ? " crc_error; " : " unreadable; ");
    }
    std::string ranges;
  } seen;
  TemporaryDirectory folder;
  ASSERT_TRUE(tarvexin::convert_to_files(*image, {.kanji_code = KanjiCode::JEF, .salvage = true},
                                         {"", folder.path()}, seen));
  const std::string expected =
      "4-6 1002 crc_error; 7-9 1003 unreadable; 10-12 1004 unreadable; 1-2 1010 crc_error; 3-3 1011 unreadable; ";
  EXPECT_EQ(seen.ranges, expected);
  const auto listing = tarvexin::list(*image);
  ASSERT_TRUE(listing);
  Seen listed;
  for (const tarvexin::ListedDataSet& data_set : listing->data_sets)
    for (const tarvexin::DamagedRecords& records : data_set.damaged_records) listed.damaged(records);
  EXPECT_EQ(listed.ranges, expected);

  // Without salvage the first sector that does not read ends the conversion, as it always did.
  const auto ended = tarvexin::convert(*image, "TEST", {}, [](std::span<const std::uint8_t>) { return true; });
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind, tarvexin::Error::Kind::disk_error);
  EXPECT_EQ(ended.error().place.number, 1002);
  EXPECT_EQ(ended.error().status, 0x8010);
}

// AUTO under salvage: a KEIS data set of which one block reads and five give nothing is KEIS,
// its code found from the records that gave bytes, not from the 00h that stand for the others.
TEST(LibraryApi, SalvagingAutoFindsTheCodeFromTheRecordsThatRead) {
  std::vector<std::string> lines;
  for (const SampleDataSet& data_set : sample_data_sets())
    if (data_set.code == KanjiCode::KEIS) {
      for (std::size_t at = 0; at < 3 * 80; at += 80)
        lines.emplace_back(data_set.records.begin() + static_cast<std::ptrdiff_t>(at),
                           data_set.records.begin() + static_cast<std::ptrdiff_t>(at + 80));
    }
  Bytes extent;
  for (const std::string& line : lines) extent.insert(extent.end(), line.begin(), line.end());
  DisketteDescription description;
  description.data_sets = {{label_slot(0), data_set_fields("KEIS", "00240", "0080", "01001", "01007"), extent}};
  Diskette diskette = build_diskette(description);
  for (int record = 2; record <= 6; ++record) sector_at(diskette, 1, 0, record).data_unavailable = true;
  const Bytes imd = imd_image(diskette);
  const auto image = tarvexin::open_image(imd, "keis.imd");
  ASSERT_TRUE(image);
  struct Found final : QuietScreen {
    void code_found(const tarvexin::CodeGuess& found) override { code = found.guess; }
    tarvexin::KanjiCode code = tarvexin::KanjiCode::AUTO;
  } found;
  TemporaryDirectory folder;
  ASSERT_TRUE(tarvexin::convert_to_files(*image, {.kanji_code = tarvexin::KanjiCode::AUTO, .salvage = true},
                                         {"", folder.path()}, found));
  EXPECT_EQ(found.code, tarvexin::KanjiCode::KEIS);
}

}  // namespace

namespace {

// Every type by default; Diskette 2D alone as the DOS program reads it, a Diskette 1's volume
// label then of no data sector size; positions that name no type come back with the error.
TEST(LibraryApi, TheDisketteTypesAnImageIsReadAsAreAnOptionOfOpeningIt) {
  const Bytes diskette_1 = image_of(sample_diskette(DisketteType::diskette_1, 128), ImageFormat::imd);
  const auto every = tarvexin::open_image(diskette_1, "d1.imd");
  ASSERT_TRUE(every);
  const auto listing = tarvexin::list(*every);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->diskette.type, "1");
  EXPECT_EQ(listing->diskette.sides, 1);
  EXPECT_EQ(listing->data_sector_size, 128);
  std::ostringstream bindata;
  EXPECT_EQ(*tarvexin::convert(*every, "BINDATA", {.kanji_code = tarvexin::KanjiCode::BINARY}, bindata), 100);
  EXPECT_EQ(bindata.str().size(), 100u * 32);

  const auto as_2d = tarvexin::open_image(diskette_1, "d1.imd", {.diskette_types = tarvexin::DisketteTypes::diskette_2d});
  ASSERT_TRUE(as_2d);
  EXPECT_EQ(tarvexin::list(*as_2d).error().kind, tarvexin::Error::Kind::volume_sector_size);

  Diskette no_type = sample_diskette(256);
  put_sector_bytes(no_type, 0, 0, 7, ebcdic_bytes("2"), 71);
  put_sector_bytes(no_type, 0, 0, 7, ebcdic_bytes("2"), 75);
  const auto image = tarvexin::open_image(image_of(no_type, ImageFormat::imd), "no-type.imd");
  ASSERT_TRUE(image);
  const auto refused = tarvexin::list(*image);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, tarvexin::Error::Kind::volume_type);
  EXPECT_EQ(refused.error().volume_type_positions, (std::array<char, 2>{'2', '2'}));
}

}  // namespace
