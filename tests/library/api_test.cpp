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
