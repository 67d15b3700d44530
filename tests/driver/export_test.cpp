// The export end to end through the built program: real images of other systems export to IMD
// files that hold their sectors (and read back to their expected images); a diskette with marks
// and faults exports alike from every sector format; the header and comment; every refusal, each
// leaving nothing behind; and the ways of naming the source, quiet or not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "images/imd_writer.h"
#include "platform/host_byte_source.h"
#include "tests/support/conversion_run.h"
#include "tests/support/image_bytes.h"
#include "tools/exchange_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string realdata = TARVEXIN_REALDATA_DIR;

// An image file as the product's readers read it, every revolution of a flux image decoded.
struct ReadImage {
  std::unique_ptr<HostByteSource> source;
  Diskette diskette;
  ImageVerdict verdict = ImageVerdict::not_this_format;
};

std::unique_ptr<ReadImage> read_image_file(const std::string& path) {
  auto image = std::make_unique<ReadImage>();
  HostRefusal refusal;
  image->source = open_host_byte_source(path, refusal);
  if (image->source != nullptr)
    image->verdict = read_diskette_image(*image->source, {.every_revolution = true}, image->diskette).verdict;
  return image;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The mode each exported track was written with, as the IMD reader gives it back.
std::uint8_t mode_of(const DisketteTrack& track) {
  return imd_mode(!track.sectors.empty() && track.sectors.front().single_density, track.data_rate);
}

// The header line as ImageDisk writes it, for any second from one time to another.
bool header_line_between(const std::string& line, std::time_t from, std::time_t to) {
  for (std::time_t when = from; when <= to; ++when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char expected[64];
    std::snprintf(expected, sizeof expected, "IMD 1.18: %02d/%02d/%04d %2d:%02d:%02d\r\n", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    if (line == expected) return true;
  }
  return false;
}

const std::string exported_by = std::string("exported by tarvexin ") + TARVEXIN_PROJECT_VERSION + " from ";

// The export's header: the line with the time of the run, the comment, 1Ah.
void expect_header(const std::string& file, std::time_t from, std::time_t to, const std::string& comment) {
  const std::size_t line_end = file.find("\r\n") + 2;
  EXPECT_TRUE(header_line_between(file.substr(0, line_end), from, to)) << file.substr(0, line_end);
  EXPECT_EQ(file.substr(line_end, comment.size() + 1), comment + "\x1a");
}

// Real images of other systems. Each exported file holds the sectors the product's readers read
// from the source, and its linear image (tracks in cylinder and head order, records ascending)
// up to the cylinders the expected image has is that image. A zip is unpacked beside the run and
// its member named as the source, so that a KryoFlux set finds its other files.
struct RealImage {
  const char* what;
  std::string file;      // below the real data folder
  std::string member;    // of the zip file: the source
  std::string expected;  // the linear image, below the real data folder; none when empty
  int cylinders;         // those the linear image holds
  const char* format;    // as the comment names it
  std::uint8_t cylinder_0_mode;
  std::uint8_t mode;     // of every other track
};

const RealImage real_images[] = {
    {"BLANK, ImageDisk 1.18, a wide skew", "imd/BLANK.IMD", "", "imd/BLANK.IMG", 256, "IMD", 2, 2},
    {"DIAG, ImageDisk 1.17, head maps", "imd/DIAG_2.04.IMD", "", "imd/DIAG_2.04.IMG", 256, "IMD", 2, 2},
    {"VEDIT, ImageDisk 1.12, 8-inch FM, cylinder maps", "imd/VEDIT86_1.36.IMD", "", "imd/VEDIT86_1.36.IMG", 256,
     "IMD", 0, 0},
    {"a 360K PC diskette as Teledisk", "flux/fluxfox/sector_test_360k.td0", "", "flux/fluxfox/sector_test_360k.img", 40,
     "TD0", 5, 5},
    {"a 360K game as Teledisk, a cylinder more", "flux/fluxfox/Transylvania.td0", "", "flux/fluxfox/Transylvania.img",
     40, "TD0", 5, 5},
    {"an 8-inch CP/M diskette as Teledisk, FM and MFM, a CRC error", "flux/hxc/disks_images.zip", "adc-cpm.td0", "", 0,
     "TD0", 0, 3},
    {"a 360K PC diskette read with a KryoFlux", "flux/fluxfox/sector_test_kryoflux_360k.zip", "track00.0.raw",
     "flux/fluxfox/sector_test_360k.img", 40, "KryoFlux", 5, 5},
    {"the same as HFE v1", "flux/fluxfox/sector_test_360k.hfe", "", "flux/fluxfox/sector_test_360k.img", 40, "HFE", 5, 5},
    {"a 360K game as HFE, read in a 360 rpm drive", "flux/fluxfox/Transylvania.hfe", "", "flux/fluxfox/Transylvania.img",
     40, "HFE", 4, 4},
    {"two cylinders of a 1.44M diskette as HFE v1", "flux/fdx/fat12v1.hfe", "", "", 0, "HFE", 3, 3},
    {"the same as HFE v3, with opcodes", "flux/fdx/fat12v3.hfe", "", "", 0, "HFE", 3, 3},
    // Their linear images differ from them in the boot sector's volume serial.
    {"a 720K diskette as HFE", "flux/hxc/disks_images.zip", "FAT_720kB.hfe", "", 0, "HFE", 5, 5},
    {"a 1.44M diskette as HFE", "flux/hxc/disks_images.zip", "FAT_1440kB.hfe", "", 0, "HFE", 3, 3},
};

Bytes linear_image(const Diskette& diskette, int cylinders) {
  Bytes linear;
  for (const DisketteTrack& track : diskette.tracks) {
    if (track.cylinder >= cylinders) continue;
    std::vector<const DisketteSector*> sectors;
    for (const DisketteSector& sector : track.sectors) sectors.push_back(&sector);
    std::stable_sort(sectors.begin(), sectors.end(),
                     [](const DisketteSector* a, const DisketteSector* b) { return a->id.record < b->id.record; });
    for (const DisketteSector* sector : sectors) {
      const Bytes bytes = sector_bytes(diskette, *sector, sector_length(sector->id.size_code));
      linear.insert(linear.end(), bytes.begin(), bytes.end());
    }
  }
  return linear;
}

Bytes bytes_of_file(const std::string& path) {
  const std::string text = read_file(path);
  return Bytes(text.begin(), text.end());
}

TEST(Export, RealImagesExportToImdFilesThatHoldTheirSectors) {
  int exported = 0;
  for (const RealImage& row : real_images) {
    SCOPED_TRACE(row.what);
    const std::string file = realdata + "/" + row.file;
    if (!file_exists(file)) continue;
    TemporaryDirectory folder;
    std::string source = file;
    if (!row.member.empty()) {
      const std::string unzip = "unzip -q '" + file + "' -d '" + folder.path() + "/source' 2>/dev/null";
      if (std::system(unzip.c_str()) != 0) continue;
      source = folder / ("source/" + row.member);
    }
    const std::time_t before = std::time(nullptr);
    const ProgramRun run = run_tarvexin({"--export", "out.imd", "-i", source}, {}, folder.path());
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, "");
    const std::vector<std::string> left = row.member.empty() ? std::vector<std::string>{"out.imd"}
                                                             : std::vector<std::string>{"out.imd", "source"};
    EXPECT_EQ(names_in(folder.path()), left);
    ASSERT_TRUE(file_exists(folder / "out.imd"));
    ++exported;

    const std::string written = read_file(folder / "out.imd");
    expect_header(written, before, after, exported_by + source + " (" + row.format + ")\r\n");
    const std::unique_ptr<ReadImage> original = read_image_file(source);
    const std::unique_ptr<ReadImage> again = read_image_file(folder / "out.imd");
    ASSERT_EQ(again->verdict, ImageVerdict::read);
    EXPECT_STREQ(again->diskette.format, "IMD");
    expect_same_sectors(original->diskette, again->diskette);
    for (const DisketteTrack& track : again->diskette.tracks)
      EXPECT_EQ(mode_of(track), track.cylinder == 0 ? row.cylinder_0_mode : row.mode)
          << track.cylinder << "/" << track.head;
    if (!row.expected.empty()) {
      EXPECT_TRUE(linear_image(again->diskette, row.cylinders) == bytes_of_file(realdata + "/" + row.expected));
    }
  }
  if (exported == 0) GTEST_SKIP() << "no real images (or no unzip) here: the real diskette bytes of ../shared/realdata are not beside the project";
}

// Every sector's data differs from every other's, so that a sector out of place shows.
Diskette numbered_diskette(bool with_faults) {
  Diskette diskette = formatted_exchange_diskette(256, 3);
  if (with_faults) put_image_faults(diskette);
  for (DisketteTrack& track : diskette.tracks)
    for (DisketteSector& sector : track.sectors) {
      if (track.cylinder == 0 && track.head == 0 && sector.id.record == 7) continue;  // the volume label
      for (std::size_t i = 0; i < sector.data_length; ++i)
        diskette.data[sector.data_offset + i] =
            static_cast<std::uint8_t>(track.cylinder * 37 + track.head * 11 + sector.id.record + i);
    }
  return diskette;
}

TEST(Export, ADisketteWithMarksAndFaultsExportsAlikeFromEverySectorFormat) {
  const Diskette faults = numbered_diskette(true);
  const Diskette plain = numbered_diskette(false);  // a raw dump keeps no marks, nor sizes of its own
  const struct {
    ImageFormat format;
    const Diskette* diskette;
    const char* named;
  } table[] = {
      {ImageFormat::imd, &faults, "IMD"},          {ImageFormat::imd_compressed, &faults, "IMD"},
      {ImageFormat::d88, &faults, "D88"},          {ImageFormat::edsk, &faults, "EDSK, extended"},
      {ImageFormat::dsk, &faults, "EDSK, plain"},  {ImageFormat::td0, &faults, "TD0"},
      {ImageFormat::td0_advanced, &faults, "TD0"}, {ImageFormat::raw, &plain, "raw, IBM mixed, compact"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.named);
    TemporaryDirectory folder;
    const Bytes image = image_of(*row.diskette, row.format);
    write_file(folder / "source", std::string(image.begin(), image.end()));
    const std::time_t before = std::time(nullptr);
    const ProgramRun run = run_tarvexin({"--export", "out.imd", "a:"}, {{"TARVEXIN_A", "source"}}, folder.path());
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"out.imd", "source"}));
    expect_header(read_file(folder / "out.imd"), before, after, exported_by + "source (" + row.named + ")\r\n");
    const std::unique_ptr<ReadImage> original = read_image_file(folder / "source");
    const std::unique_ptr<ReadImage> again = read_image_file(folder / "out.imd");
    ASSERT_EQ(again->verdict, ImageVerdict::read);
    expect_same_sectors(original->diskette, again->diskette);
    // None of these records a rate: each track is the 8-inch IBM one. Each is in the density
    // Diskette 2D records it in, also where the source records none (a plain DSK).
    for (const DisketteTrack& track : again->diskette.tracks) {
      EXPECT_EQ(track.data_rate, 500);
      for (const DisketteSector& sector : track.sectors)
        EXPECT_EQ(sector.single_density, track.cylinder == 0 && track.head == 0) << track.cylinder << "/" << track.head;
    }
  }
}

// What the file cannot tell by itself follows the source in the comment.
TEST(Export, TheCommentNamesTheSourceAndWhatImageDiskCannotHold) {
  Diskette diskette = numbered_diskette(false);
  sector_at(diskette, 1, 0, 4).single_density = true;  // D88 keeps a density per sector
  TemporaryDirectory folder;
  const Bytes image = image_of(diskette, ImageFormat::d88);
  write_file(folder / "mixed.d88", std::string(image.begin(), image.end()));
  const std::time_t before = std::time(nullptr);
  const ProgramRun run = run_tarvexin({"-i", "mixed.d88", "--export", "out.imd"}, {}, folder.path());
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(run.exit_code, 0);
  expect_header(read_file(folder / "out.imd"), before, after,
                exported_by + "mixed.d88 (D88)\r\n" +
                    "cylinder 1 head 0: 1 FM and 25 MFM sectors, all written as MFM (ImageDisk keeps one density to a "
                    "track)\r\n");
}

// The working folder of the runs: disk.imd, links to it, a file that is no image, a broken
// image and a folder.
class ExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    image = image_of(numbered_diskette(true), ImageFormat::imd);
    write_file(folder / "disk.imd", std::string(image.begin(), image.end()));
    write_file(folder / "cut.imd", std::string(image.begin(), image.begin() + 100));
    write_file(folder / "not-an-image", "hello");
    ::mkdir((folder / "sub").c_str(), 0755);
    ::symlink("disk.imd", (folder / "link.imd").c_str());
    ::link((folder / "disk.imd").c_str(), (folder / "hard.imd").c_str());
    initial = names_in(folder.path());
  }
  ProgramRun run(const std::vector<std::string>& arguments, const Environment& environment = {},
                 const RunLimits& limits = {}) {
    return run_tarvexin(arguments, environment, folder.path(), limits);
  }
  TemporaryDirectory folder;
  Bytes image;
  std::vector<std::string> initial;
};


std::string cannot_write(const std::string& path, int error) {
  return "tarvexin: --export: cannot write " + path + " (" + std::strerror(error) + ")\n";
}

TEST_F(ExportRun, ARefusalWritesOneLineAndLeavesNothingBehind) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    Environment environment;
    std::string standard_error;
    RunLimits limits = {};
  } table[] = {
      {"the source itself", {"--export", "disk.imd", "-i", "disk.imd"}, {},
       "tarvexin: --export: disk.imd is the source image\n"},
      {"the source through another path", {"--export", "sub/../disk.imd", "-i", "./disk.imd"}, {},
       "tarvexin: --export: sub/../disk.imd is the source image\n"},
      {"the source through a symbolic link", {"--export", "link.imd", "-i", "disk.imd"}, {},
       "tarvexin: --export: link.imd is the source image\n"},
      {"the source of the drive, through a hard link", {"--export", "hard.imd", "b:"}, {{"TARVEXIN_B", "disk.imd"}},
       "tarvexin: --export: hard.imd is the source image\n"},
      {"a folder that does not exist", {"--export", "nowhere/out.imd", "-i", "disk.imd"}, {},
       cannot_write("nowhere/out.imd", ENOENT)},
      {"a folder that is a file", {"--export", "not-an-image/out.imd", "-i", "disk.imd"}, {},
       cannot_write("not-an-image/out.imd", ENOTDIR)},
      {"a name that is a folder", {"--export", "sub", "-i", "disk.imd"}, {}, cannot_write("sub", EISDIR)},
      {"a file larger than the host allows", {"--export", "out.imd", "-i", "disk.imd"}, {},
       cannot_write("out.imd", EFBIG), {.file_size = 4096}},
      {"with --list", {"--export", "out.imd", "--list", "-i", "disk.imd"}, {},
       "tarvexin: --export and --list cannot be used together\n"},
      {"with -l", {"-l", "--export=out.imd", "-i", "disk.imd"}, {},
       "tarvexin: --export and --list cannot be used together\n"},
      {"with --json", {"--json", "--export", "out.imd", "-i", "disk.imd"}, {},
       "tarvexin: --export and --json cannot be used together\n"},
      {"with --utf8", {"--export", "out.imd", "--utf8", "-i", "disk.imd"}, {},
       "tarvexin: --export and --utf8 cannot be used together\n"},
      {"with a destination", {"--export", "out.imd", "-i", "disk.imd", "a:*", "sub"}, {},
       "tarvexin: --export takes a source alone, not sub\n"},
      {"with a DOS option", {"--export", "out.imd", "a:*", "/KC=KEIS"}, {{"TARVEXIN_A", "disk.imd"}},
       "tarvexin: --export takes a source alone, not /KC=KEIS\n"},
      {"twice", {"--export", "a.imd", "--export=b.imd", "-i", "disk.imd"}, {}, "tarvexin: --export is given twice\n"},
      {"without its file", {"-i", "disk.imd", "--export"}, {},
       "tarvexin: --export needs a value (tarvexin --help shows the usage)\n"},
      {"no source at all", {"--export", "out.imd"}, {}, "tarvexin: no image to read: name one with -i IMAGE or TARVEXIN_A\n"},
      {"a drive that is not mapped", {"--export", "out.imd", "c:"}, {},
       "tarvexin: the source drive of c: holds no diskette image (-i IMAGE, or TARVEXIN_x)\n"},
      {"an image that does not exist", {"--export", "out.imd", "-i", "missing.imd"}, {},
       std::string("tarvexin: cannot read the image file missing.imd (") + std::strerror(ENOENT) + ")\n"},
      {"a file that is no image", {"--export", "out.imd", "-i", "not-an-image"}, {},
       "tarvexin: the format of the image file not-an-image is not known\n"},
      // The reader's word for the fault is the system's Japanese.
      {"a broken image", {"--export", "out.imd", "-i", "cut.imd"}, {{"LANG", "ja_JP.UTF-8"}, {"TARVEXIN_CONSOLE", ""}},
       "tarvexin: イメージファイルが壊れています : cut.imd (オフセット 91 : トラックレコードがファイルの終わりを越えています)\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const ProgramRun refused = run(row.arguments, row.environment, row.limits);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.standard_error, row.standard_error);
    EXPECT_EQ(refused.standard_output, "");
    EXPECT_EQ(names_in(folder.path()), initial);
    EXPECT_TRUE(names_in(folder / "sub").empty());
    EXPECT_TRUE(bytes_of_file(folder / "disk.imd") == image);
  }
}

TEST_F(ExportRun, TheSourceIsNamedByTheImageOrTheDriveAndQuietChangesNothing) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    Environment environment;
  } table[] = {
      {"-i and no source", {"--export", "out.imd", "-i", "disk.imd"}, {}},
      {"the drive letter alone", {"--export=out.imd", "b:"}, {{"TARVEXIN_B", "disk.imd"}}},
      {"a pattern that matches no data set", {"-i", "disk.imd", "p:nomatch", "--export", "out.imd"}, {}},
      {"quiet", {"-q", "--export", "out.imd", "-i", "disk.imd"}, {}},
      {"--quiet, the drive from its variable", {"a:*", "--export", "out.imd", "--quiet"}, {{"TARVEXIN_A", "disk.imd"}}},
  };
  std::string first_written;
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    write_file(folder / "out.imd", "an older file of that name");
    const ProgramRun exported = run(row.arguments, row.environment);
    EXPECT_EQ(exported.exit_code, 0);
    EXPECT_EQ(exported.standard_error, "");
    EXPECT_EQ(exported.standard_output, "");
    std::vector<std::string> names = initial;
    names.push_back("out.imd");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names_in(folder.path()), names);
    // The same file every time, but for the time of the header line.
    const std::string written = read_file(folder / "out.imd");
    const std::string after_time = written.substr(written.find("\r\n"));
    if (first_written.empty()) first_written = after_time;
    EXPECT_EQ(after_time, first_written);
    EXPECT_EQ(after_time.substr(0, 2 + exported_by.size() + 16), "\r\n" + exported_by + "disk.imd (IMD)\r\n");
  }
  const std::unique_ptr<ReadImage> original = read_image_file(folder / "disk.imd");
  const std::unique_ptr<ReadImage> again = read_image_file(folder / "out.imd");
  ASSERT_EQ(again->verdict, ImageVerdict::read);
  expect_same_sectors(original->diskette, again->diskette);
}

}  // namespace
