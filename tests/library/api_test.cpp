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
#include "tests/support/temporary_directory.h"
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
