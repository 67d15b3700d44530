// Two diskettes listed and converted on two threads of one process at the same time give what
// each gives alone: the library keeps nothing between calls. The sanitize preset runs this test
// under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "driver/batch.h"
#include "tarvexin/tarvexin.h"
#include "tests/support/captured_console.h"
#include "tests/support/conversion_run.h"
#include "tests/support/quiet_screen.h"
#include "tests/support/temporary_directory.h"
#include "tools/sample_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything a run makes of an image: its listing in JSON-like form, every data set converted
// in its own code into memory, and the files of a conversion into a folder of its own.
struct Made {
  std::string listing;
  std::vector<std::string> data_sets;
  std::vector<std::string> files;
};

tarvexin::KanjiCode code_of(const std::string& name) {
  if (name.starts_with("KEIS")) return tarvexin::KanjiCode::KEIS;
  if (name.starts_with("EJSE")) return tarvexin::KanjiCode::EJSE;
  if (name.starts_with("INT")) return tarvexin::KanjiCode::INTERNAL;
  if (name.starts_with("BIN")) return tarvexin::KanjiCode::BINARY;
  return tarvexin::KanjiCode::JEF;
}


Made make_all(const Bytes& bytes, const std::string& name) {
  Made made;
  const auto image = tarvexin::open_image(bytes, name, {.every_revolution = true});
  if (!image) return made;
  const auto listing = tarvexin::list(*image);
  if (!listing) return made;
  for (const tarvexin::ListedDataSet& data_set : listing->data_sets) {
    made.listing += data_set.name + " " + std::to_string(data_set.records) + " " +
                    std::to_string(data_set.sectors.good) + "\n";
    std::string text;
    const auto converted = tarvexin::convert(*image, data_set.name, {.kanji_code = code_of(data_set.name)},
                                             [&](std::span<const std::uint8_t> part) {
                                               text.append(part.begin(), part.end());
                                               return true;
                                             });
    made.data_sets.push_back(converted ? text : "error");
  }
  const TemporaryDirectory folder;
  QuietScreen screen;
  const auto written = tarvexin::convert_to_files(*image, {.kanji_code = tarvexin::KanjiCode::KEIS},
                                                  {folder.path() + "/", folder.path()}, screen);
  if (!written) return made;
  for (const tarvexin::ListedDataSet& data_set : listing->data_sets)
    made.files.push_back(read_file(folder / data_set.name));
  return made;
}

TEST(Concurrency, TwoDiskettesOnTwoThreadsGiveWhatEachGivesAlone) {
  const Bytes first = image_of(sample_diskette(256), ImageFormat::imd);
  const Bytes second = image_of(sample_diskette(1024), ImageFormat::td0_advanced);
  const Made first_alone = make_all(first, "first.imd");
  const Made second_alone = make_all(second, "second.td0");
  ASSERT_EQ(first_alone.data_sets.size(), 5u);
  ASSERT_EQ(second_alone.files.size(), 5u);
  EXPECT_EQ(first_alone.data_sets, second_alone.data_sets);  // one diskette's data sets, either sector size

  for (int round = 0; round < 3; ++round) {
    Made first_together, second_together;
    std::thread one([&] { first_together = make_all(first, "first.imd"); });
    std::thread other([&] { second_together = make_all(second, "second.td0"); });
    one.join();
    other.join();
    EXPECT_EQ(first_together.listing, first_alone.listing);
    EXPECT_EQ(first_together.data_sets, first_alone.data_sets);
    EXPECT_EQ(first_together.files, first_alone.files);
    EXPECT_EQ(second_together.listing, second_alone.listing);
    EXPECT_EQ(second_together.data_sets, second_alone.data_sets);
    EXPECT_EQ(second_together.files, second_alone.files);
  }
}

// One image read from two threads at once: the drive's reads change nothing.
TEST(Concurrency, OneImageConvertsOnTwoThreadsAtOnce) {
  const Bytes bytes = image_of(sample_diskette(512), ImageFormat::imd_compressed);
  const auto image = tarvexin::open_image(bytes);
  ASSERT_TRUE(image);
  std::string texts[2];
  auto convert = [&](std::string& text) {
    const auto records = tarvexin::convert(*image, "JEFTEXT", {}, [&](std::span<const std::uint8_t> part) {
      text.append(part.begin(), part.end());
      return true;
    });
    if (!records) text = "error";
  };
  std::thread one([&] { convert(texts[0]); });
  std::thread other([&] { convert(texts[1]); });
  one.join();
  other.join();
  EXPECT_NE(texts[0].find("\r\n"), std::string::npos);
  EXPECT_EQ(texts[0], texts[1]);
}

// A batch of sixteen images on eight threads of the test's own process (under ThreadSanitizer in
// the sanitize preset): every image's line and files, the same as on one thread.
TEST(Concurrency, ABatchOnEightThreadsMakesWhatItMakesOnOne) {
  const TemporaryDirectory folder;
  const ImageFormat formats[] = {ImageFormat::imd, ImageFormat::d88, ImageFormat::td0, ImageFormat::edsk};
  for (int i = 0; i < 16; ++i) {
    const Bytes bytes = image_of(sample_diskette(256 << (i % 3)), formats[i % 4]);
    write_file(folder / ("disk-" + std::to_string(i) + ".img"), std::string(bytes.begin(), bytes.end()));
  }
  const auto batch = [&](int jobs, const std::string& out) {
    BatchRequest request;
    request.directory = folder / out;
    request.images = {folder.path()};
    request.jobs = jobs;
    request.quiet = true;
    request.settings.kanji_code = tarvexin::KanjiCode::AUTO;
    int exit_code = -1;
    const CapturedRun run = capture_run([&](Console& console) { exit_code = run_batch(console, request, nullptr); });
    EXPECT_EQ(exit_code, 0) << run.standard_error;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 16; ++i)
      for (const char* name : {"BINDATA", "EJSETEXT", "INTTEXT", "JEFTEXT", "KEISTEXT"})
        files[std::to_string(i) + name] = read_file(folder / (out + "/disk-" + std::to_string(i) + "/" + name));
    const std::string manifest = read_file(folder / (out + "/manifest.jsonl"));
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 16);
    return files;
  };
  EXPECT_EQ(batch(8, "eight"), batch(1, "one"));
}

}  // namespace
