// Hostile diskettes end to end through the built converter: images truncated at every track
// boundary and inside sectors, headers with impossible counts and offsets, label fields with
// signs, huge lengths and spare bytes, and names that are no file names. Each gets its messages
// and exit code; every run is made twice, into an empty destination and with /A into one that
// holds files already, and after it nothing outside the destination has changed, the
// destination holds only the files the data sets give, and the files that were there begin with
// their old bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/sjis_literal.h"
#include "images/teledisk_compression.h"
#include "tests/support/conversion_run.h"
#include "tests/support/image_bytes.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/td0_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct HostileCase {
  std::string what;
  Bytes image;
  std::string screen;               // standard error after the banner
  int exit_code;
  std::vector<std::string> files;   // what a run into an empty destination leaves there, sorted
};

constexpr const char* beside_text = "BESIDE THE IMAGE\r\n";
constexpr const char* old_text = "OLD LINE\r\n";
constexpr const char* keep_text = "KEEP\r\n";

// A folder of its own for every run: the image, a file beside it, and the destination two
// folders further down, so that a name that climbed out of it would still land in the folder.
class HostileRun {
 public:
  std::string image_path() const { return folder_ / "diskette.img"; }

  void check_each(std::span<const HostileCase> cases) {
    for (const HostileCase& c : cases) {
      SCOPED_TRACE(c.what);
      check(c);
    }
  }

 private:
  void check(const HostileCase& c) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(append ? "with /A into a destination holding TEST and KEEP" : "into an empty destination");
      prepare(c.image, append);
      std::vector<std::string> arguments = {"a:*", "b:"};
      if (append) arguments.push_back("/A");
      const ProgramRun run = run_tarvexin(arguments, {{"TARVEXIN_A", image_path()}, {"TARVEXIN_B", destination()}},
                                          destination());
      EXPECT_EQ(run.exit_code, c.exit_code);
      EXPECT_EQ(run.standard_error, banner("JEF") + c.screen);
      EXPECT_EQ(run.standard_output, "");

      std::vector<std::string> files = c.files;
      if (append) files.insert(files.end(), {"KEEP", "TEST"});
      std::sort(files.begin(), files.end());
      files.erase(std::unique(files.begin(), files.end()), files.end());
      std::vector<std::string> expected = {"a", "a/b", "a/b/out", "beside", "diskette.img"};
      for (const std::string& file : files) expected.push_back("a/b/out/" + file);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(entries(), expected);
      EXPECT_TRUE(read_file(image_path()) == std::string(c.image.begin(), c.image.end())) << "the image was written";
      EXPECT_EQ(read_file(folder_ / "beside"), beside_text);
      if (append) {
        EXPECT_EQ(read_file(destination() + "/TEST").substr(0, std::string(old_text).size()), old_text);
        EXPECT_EQ(read_file(destination() + "/KEEP"), keep_text);
      }
    }
  }

  std::string destination() const { return folder_ / "a/b/out"; }

  void prepare(const Bytes& image, bool append) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove_all(entry);
    write_file(image_path(), std::string(image.begin(), image.end()));
    write_file(folder_ / "beside", beside_text);
    std::filesystem::create_directories(destination());
    if (!append) return;
    write_file(destination() + "/TEST", old_text);
    write_file(destination() + "/KEEP", keep_text);
  }

  // Every path below the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path()))
      paths.push_back(std::filesystem::relative(entry.path(), folder_.path()).string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TemporaryDirectory folder_;
};

std::string report(const char* message) { return "\n\x1b[1m" + std::string(message) + "\x1b[0m"; }
const std::string not_found = report("レコードが見つかりません.\n"_sjis);
const std::string not_ready = report("ドライブの準備が出来ていません.\n"_sjis);

// A fault inside a compressed stream is placed in the image unpacked.
std::string broken_image(const std::string& path, std::size_t offset, const char* fault, bool unpacked = false) {
  return std::string("イメージファイルが壊れています : "_sjis) + path + " (" +
         (unpacked ? "展開後のオフセット "_sjis : "オフセット "_sjis) + std::to_string(offset) + " : " + fault + ")\n" +
         not_ready;
}

std::string unknown_image(const std::string& path) {
  return std::string("イメージファイルの形式が分かりません : "_sjis) + path + "\n" + not_ready;
}

// The line of a data set that a disk error cuts after that many records.
std::string cut_line(const std::string& name, int records) {
  const std::string line = data_set_line(name, records);
  return line.substr(0, line.find("\x1b[13D"));
}

const char* const past_the_end = "トラックレコードがファイルの終わりを越えています"_sjis;
const char* const disk_size_fault = "ディスクサイズがファイルの大きさを越えています"_sjis;
const char* const outside_disk = "トラックのオフセットがディスクの外を指しています"_sjis;
const char* const past_the_track = "セクタがトラックの終わりを越えています"_sjis;
const char* const inside_header = "トラックのオフセットがヘッダの中を指しています"_sjis;
const char* const track_past_the_end = "トラックがファイルの終わりを越えています"_sjis;

// Three cylinders; TEST has three 80-byte records in each sector of cylinders 1 and 2, 312 in all.
constexpr int tracks = 6;
constexpr int records_per_track = 26 * 3;

Diskette three_cylinders() {
  DisketteDescription description;
  description.cylinders = 3;
  description.data_sets = {{label_slot(0), data_set_fields("TEST", "00240", "0080", "01001", "03001"), {}}};
  return build_diskette(description);
}

Diskette first_tracks(const Diskette& diskette, int count) {
  Diskette part = diskette;
  part.tracks.resize(static_cast<std::size_t>(count));
  return part;
}


std::size_t sector_length_of_track(int track) { return track == 0 ? 128 : 256; }

// What a diskette holding only its first tracks gives: the label area needs both tracks of
// cylinder 0; then TEST has the records of the data tracks there are.
HostileCase tracks_missing(const std::string& what, Bytes image, int tracks_held) {
  if (tracks_held < 2) return {what, std::move(image), not_found, 1, {}};
  if (tracks_held == tracks) return {what, std::move(image), data_set_line("TEST    ", 312), 0, {"TEST"}};
  return {what, std::move(image), cut_line("TEST    ", (tracks_held - 2) * records_per_track) + not_found, 1, {"TEST"}};
}

TEST(HostileInput, ImdCutAtEveryTrackBoundaryAndInsideEveryTrack) {
  HostileRun folder;
  const std::string path = folder.image_path();
  const Diskette diskette = three_cylinders();
  const Bytes image = imd_image(diskette);
  std::vector<HostileCase> cases;
  for (int k = 0; k <= tracks; ++k) {
    // IMD has no header that counts the tracks: a file cut after a track is a diskette of fewer tracks.
    const std::size_t boundary = imd_image(first_tracks(diskette, k)).size();
    cases.push_back(tracks_missing("cut after " + std::to_string(k) + " tracks", cut(image, boundary), k));
    if (k == tracks) break;
    const std::size_t first_sector = boundary + 5 + 26;  // the track header and its numbering map
    cases.push_back({"cut inside the header of track " + std::to_string(k), cut(image, boundary + 3),
                     broken_image(path, boundary, past_the_end), 1, {}});
    cases.push_back({"cut inside the first sector of track " + std::to_string(k),
                     cut(image, first_sector + 1 + sector_length_of_track(k) / 2),
                     broken_image(path, first_sector, past_the_end), 1, {}});
  }
  folder.check_each(cases);
}

TEST(HostileInput, D88CutAtEveryTrackBoundaryAndInsideEveryTrack) {
  HostileRun folder;
  const std::string path = folder.image_path();
  const Bytes image = d88_image(three_cylinders());
  std::vector<std::size_t> boundaries;
  for (int k = 0; k < tracks; ++k) boundaries.push_back(read_le32(image, 0x20 + 4 * static_cast<std::size_t>(k)));
  boundaries.push_back(image.size());
  // With the disk size set to the length cut to, as a writer that stopped there would leave it.
  const auto sized = [](Bytes part) {
    store_le32(part, 0x1C, static_cast<std::uint32_t>(part.size()));
    return part;
  };
  const auto entry = [](int k) { return 0x20 + 4 * static_cast<std::size_t>(k); };
  std::vector<HostileCase> cases;
  for (int k = 0; k < tracks; ++k) {
    const std::string at = std::to_string(k);
    const Bytes at_boundary = cut(image, boundaries[static_cast<std::size_t>(k)]);
    const Bytes inside = cut(image, boundaries[static_cast<std::size_t>(k)] + 16 + sector_length_of_track(k) / 2);
    cases.push_back({"cut after " + at + " tracks", at_boundary, broken_image(path, 0x1C, disk_size_fault), 1, {}});
    cases.push_back({"cut inside track " + at, inside, broken_image(path, 0x1C, disk_size_fault), 1, {}});
    // The entry of the track cut at is the end of the disk, which marks an absent track; those
    // after it point outside the disk.
    if (k < tracks - 1) {
      cases.push_back({"cut after " + at + " tracks, disk size set", sized(at_boundary),
                       broken_image(path, entry(k + 1), outside_disk), 1, {}});
      cases.push_back({"cut inside track " + at + ", disk size set", sized(inside),
                       broken_image(path, entry(k + 1), outside_disk), 1, {}});
    } else {
      cases.push_back(tracks_missing("cut after " + at + " tracks, disk size set", sized(at_boundary), k));
      cases.push_back({"cut inside the last track, disk size set", sized(inside),
                       broken_image(path, boundaries[static_cast<std::size_t>(k)], past_the_track), 1, {}});
    }
  }
  cases.push_back(tracks_missing("whole", image, tracks));
  folder.check_each(cases);
}

TEST(HostileInput, RawCutAtEveryTrackBoundaryAndInsideEveryTrack) {
  HostileRun folder;
  const std::string path = folder.image_path();
  const Diskette diskette = three_cylinders();
  const Bytes image = raw_image(diskette, RawLayout::compact);
  // Cut after whole cylinders the dump is a shorter diskette; cut after the first track of one,
  // its size is a whole number of single density tracks (3,328 bytes), a layout of one head
  // whose cylinder 0 has no head 1 for the label area; empty it is nothing at all.
  const HostileCase at_boundaries[] = {
      {"empty", {}, unknown_image(path), 1, {}},
      tracks_missing("cut after 1 track: single density, one track", cut(image, 3328), 1),
      tracks_missing("cut after cylinder 0", cut(image, 9984), 2),
      tracks_missing("cut after 3 tracks: single density, five tracks", cut(image, 9984 + 6656), 1),
      tracks_missing("cut after cylinder 1", cut(image, 9984 + 13312), 4),
      tracks_missing("cut after 5 tracks: single density, nine tracks", cut(image, 9984 + 13312 + 6656), 1),
      tracks_missing("whole", image, tracks),
  };
  for (int k = 0; k <= tracks; ++k)
    ASSERT_EQ(at_boundaries[k].image.size(), raw_image(first_tracks(diskette, k), RawLayout::compact).size());
  std::vector<HostileCase> cases(std::begin(at_boundaries), std::end(at_boundaries));
  for (int k = 0; k < tracks; ++k) {
    const std::size_t boundary = raw_image(first_tracks(diskette, k), RawLayout::compact).size();
    cases.push_back({"cut inside the first sector of track " + std::to_string(k),
                     cut(image, boundary + sector_length_of_track(k) / 2), unknown_image(path), 1, {}});
  }
  folder.check_each(cases);
}

// A CPC DSK counts its tracks in its disc information block: cut anywhere, it is broken at the
// first track the file does not hold whole.
TEST(HostileInput, EdskCutInsideItsDiscInformationAndInsideAndAfterEveryTrack) {
  HostileRun folder;
  const std::string path = folder.image_path();
  std::vector<HostileCase> cases;
  for (bool plain : {false, true}) {
    const std::string layout = plain ? "plain: " : "extended: ";
    const Bytes image = edsk_image(three_cylinders(), {.plain = plain});
    cases.push_back({layout + "cut inside the disc information block", cut(image, 0x80),
                     broken_image(path, 0, "ディスク情報ブロックがファイルの終わりを越えています"_sjis), 1, {}});
    std::size_t start = 0x100;
    for (int k = 0; k < tracks; ++k) {
      const std::size_t length = plain ? read_le16(image, 0x32) : image[0x34 + static_cast<std::size_t>(k)] * 256u;
      const std::string track = " track " + std::to_string(k);
      cases.push_back({layout + "cut before" + track, cut(image, start), broken_image(path, start, track_past_the_end), 1, {}});
      cases.push_back({layout + "cut inside the information block of" + track, cut(image, start + 0x80),
                       broken_image(path, start, track_past_the_end), 1, {}});
      cases.push_back({layout + "cut inside the first sector of" + track,
                       cut(image, start + 0x100 + sector_length_of_track(k) / 2),
                       broken_image(path, start, track_past_the_end), 1, {}});
      start += length;
    }
    EXPECT_EQ(start, image.size());
    cases.push_back(tracks_missing(layout + "whole", image, tracks));
  }
  folder.check_each(cases);
}

TEST(HostileInput, EdskHeadersWithImpossibleCountsAndLengths) {
  HostileRun folder;
  const std::string path = folder.image_path();
  const Bytes edsk = edsk_image(three_cylinders());
  const Bytes dsk = edsk_image(three_cylinders(), {.plain = true});
  const auto changed = [](Bytes image, std::size_t offset, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    return image;
  };
  Bytes unformatted = edsk;
  std::fill(unformatted.begin() + 0x34, unformatted.begin() + 0x34 + tracks, 0);
  const HostileCase cases[] = {
      {"EDSK of 255 cylinders on two sides", changed(edsk, 0x30, {255}),
       broken_image(path, 0x30, "トラック数が多すぎます"_sjis), 1, {}},
      {"EDSK of 255 sides", changed(edsk, 0x31, {255}), broken_image(path, 0x31, "面の数が範囲外です"_sjis), 1, {}},
      {"EDSK first track of 65,280 bytes", changed(edsk, 0x34, {255}), broken_image(path, 0x100, track_past_the_end), 1,
       {}},
      {"EDSK track of 255 sectors", changed(edsk, 0x115, {255}), broken_image(path, 0x115, "セクタ数が多すぎます"_sjis),
       1, {}},
      {"EDSK data length of 65,535", changed(edsk, 0x118 + 6, {0xFF, 0xFF}), broken_image(path, 0x118, past_the_track),
       1, {}},
      {"EDSK whose tracks were none formatted", unformatted, not_found, 1, {}},
      {"plain DSK tracks of 65,535 bytes", changed(dsk, 0x32, {0xFF, 0xFF}), broken_image(path, 0x100, track_past_the_end),
       1, {}},
      {"plain DSK slots of 8 KB", changed(dsk, 0x114, {6}), broken_image(path, 0x118, past_the_track), 1, {}},
  };
  folder.check_each(cases);
}

Bytes changed_le32(Bytes image, std::size_t offset, std::uint32_t value) {
  store_le32(image, offset, value);
  return image;
}

TEST(HostileInput, HeadersWithImpossibleCountsAndOffsets) {
  HostileRun folder;
  const std::string path = folder.image_path();
  const Diskette diskette = three_cylinders();
  const Bytes d88 = d88_image(diskette);

  // An IMD track that claims 255 sectors of 8 KB and holds its maps alone.
  const std::string header = "IMD 1.18: 01/04/1990 09:00:00\r\n\x1a";
  Bytes claims(header.begin(), header.end());
  for (std::uint8_t b : {0x00, 0x00, 0x00, 0xFF, 0x06}) claims.push_back(b);
  for (int record = 1; record <= 255; ++record) claims.push_back(static_cast<std::uint8_t>(record));
  Diskette no_sectors = diskette;
  for (DisketteTrack& track : no_sectors.tracks) track.sectors.clear();
  // D88 sector counts that say 65,535: the data lengths walk the track, the counts are not trusted.
  Bytes wrong_counts = d88;
  for (std::size_t at = 0x2B0; at < wrong_counts.size(); at += 16 + read_le16(wrong_counts, at + 0x0E)) {
    wrong_counts[at + 4] = 0xFF;
    wrong_counts[at + 5] = 0xFF;
  }
  Bytes every_entry_track_0 = d88;
  for (int k = 1; k < tracks; ++k) store_le32(every_entry_track_0, 0x20 + 4 * static_cast<std::size_t>(k), 0x2B0);
  Bytes long_data = d88;
  long_data[0x2B0 + 0x0E] = 0xFF;
  long_data[0x2B0 + 0x0F] = 0xFF;
  // 257 cylinders: one more than a sector ID can name.
  Bytes many_cylinders = raw_image(first_tracks(diskette, 2), RawLayout::compact);
  many_cylinders.resize(many_cylinders.size() + 256 * 13312, 0x40);

  const HostileCase cases[] = {
      {"IMD track of 255 sectors of 8 KB without data", claims,
       broken_image(path, claims.size(), past_the_end), 1, {}},
      {"IMD tracks without sectors", imd_image(no_sectors), not_found, 1, {}},
      {"D88 disk size of 4 GB", changed_le32(d88, 0x1C, 0xFFFFFFFF), broken_image(path, 0x1C, disk_size_fault), 1, {}},
      {"D88 disk size smaller than its header", changed_le32(d88, 0x1C, 0x100), unknown_image(path), 1, {}},
      {"D88 track offset of 4 GB", changed_le32(d88, 0x20, 0xFFFFFFF0), broken_image(path, 0x20, outside_disk), 1, {}},
      {"D88 track offset inside the header", changed_le32(d88, 0x20, 0x100), broken_image(path, 0x20, inside_header),
       1, {}},
      {"D88 sector counts of 65,535", wrong_counts, data_set_line("TEST    ", 312), 0, {"TEST"}},
      // Each track would run from the first to the end of the disk and hold every sector, as
      // often as the table has entries: the second entry is refused.
      {"D88 every track entry at the first track", every_entry_track_0,
       broken_image(path, 0x24, "二つのトラックのオフセットが同じです"_sjis), 1, {}},
      {"D88 data length of 65,535", long_data, broken_image(path, 0x2B0, past_the_track), 1, {}},
      {"raw dump of 257 cylinders", many_cylinders, unknown_image(path), 1, {}},
  };
  folder.check_each(cases);
}

// TD0: the header, a comment of 10 + 27 bytes, the tracks, FFh and three bytes after it. Cut
// and then packed, an image is a compressed stream that ends early: the fault lies at the same
// offset, in the image unpacked.
constexpr std::size_t td0_comment = 12, td0_first_track = td0_comment + 10 + 27;
const char* const no_end = "イメージの終わりを示すトラックヘッダがありません"_sjis;

std::size_t td0_tracks_end(const Diskette& diskette, int tracks) { return td0_image(first_tracks(diskette, tracks)).size() - 4; }

// Each case as the image without advanced compression and as the same packed (but for faults
// in the header, which is never packed).
void add_td0_cases(std::vector<HostileCase>& cases, const std::string& path, const std::string& what,
                   const Bytes& image, std::size_t offset, const char* fault) {
  cases.push_back({what, image, broken_image(path, offset, fault), 1, {}});
  cases.push_back({what + ", advanced compression", with_advanced_compression(image),
                   broken_image(path, offset, fault, true), 1, {}});
}

TEST(HostileInput, Td0CutAtEveryStructureWithEitherCompression) {
  HostileRun folder;
  const std::string path = folder.image_path();
  const Diskette diskette = three_cylinders();
  const Bytes image = td0_image(diskette);
  std::vector<HostileCase> cases;
  add_td0_cases(cases, path, "cut after the header", cut(image, td0_comment), td0_comment,
                "コメントがイメージの終わりを越えています"_sjis);
  add_td0_cases(cases, path, "cut inside the comment", cut(image, td0_first_track - 5), td0_comment,
                "コメントがイメージの終わりを越えています"_sjis);
  for (int k = 0; k <= tracks; ++k) {
    const std::string at = std::to_string(k);
    const std::size_t boundary = td0_tracks_end(diskette, k);
    add_td0_cases(cases, path, "cut after " + at + " tracks", cut(image, boundary), boundary, no_end);
    if (k == tracks) break;
    add_td0_cases(cases, path, "cut inside the header of track " + at, cut(image, boundary + 3), boundary,
                  "トラックヘッダがイメージの終わりを越えています"_sjis);
    add_td0_cases(cases, path, "cut inside the first sector header of track " + at, cut(image, boundary + 4 + 3),
                  boundary + 4, "セクタヘッダがイメージの終わりを越えています"_sjis);
    add_td0_cases(cases, path, "cut inside the first data block of track " + at, cut(image, boundary + 4 + 6 + 3),
                  boundary + 4 + 6, "セクタデータがイメージの終わりを越えています"_sjis);
  }
  // Only the FFh counts at the end.
  cases.push_back(tracks_missing("cut after the FFh", cut(image, image.size() - 3), tracks));
  cases.push_back(tracks_missing("whole, advanced compression", td0_image(diskette, {.advanced_compression = true}), tracks));
  folder.check_each(cases);
}

TEST(HostileInput, Td0WithWrongCrcsImpossibleLengthsAndUnboundedExpansion) {
  HostileRun folder;
  const std::string path = folder.image_path();
  const Diskette diskette = three_cylinders();
  const Bytes image = td0_image(diskette);
  const std::size_t last_track = td0_tracks_end(diskette, tracks - 1), end = td0_tracks_end(diskette, tracks);
  constexpr std::size_t first_sector = td0_first_track + 4, first_block = first_sector + 6;
  Bytes claims_more = image;  // the last track claims 60 sectors
  claims_more[last_track] = 60;
  claims_more[last_track + 3] = static_cast<std::uint8_t>(teledisk_crc(std::span(claims_more).subspan(last_track, 3)));
  Bytes long_block = image;
  long_block[first_block] = long_block[first_block + 1] = 0xFF;

  std::vector<HostileCase> cases = {
      {"a wrong header CRC", flipped(image, 10), broken_image(path, 10, "ヘッダのＣＲＣが合いません"_sjis), 1, {}},
      {"a wrong header CRC, advanced compression", flipped(td0_image(diskette, {.advanced_compression = true}), 10),
       broken_image(path, 10, "ヘッダのＣＲＣが合いません"_sjis), 1, {}},
  };
  add_td0_cases(cases, path, "a wrong comment CRC", flipped(image, td0_comment), td0_comment,
                "コメントのＣＲＣが合いません"_sjis);
  add_td0_cases(cases, path, "a wrong track header CRC", flipped(image, td0_first_track + 3), td0_first_track + 3,
                "トラックヘッダのＣＲＣが合いません"_sjis);
  add_td0_cases(cases, path, "a wrong sector CRC", flipped(image, first_sector + 5), first_sector + 5,
                "セクタのＣＲＣが合いません"_sjis);
  add_td0_cases(cases, path, "a track that claims more sectors than there are", claims_more, end,
                "セクタヘッダがイメージの終わりを越えています"_sjis);
  add_td0_cases(cases, path, "a data block of 65,535 bytes", long_block, first_block,
                "セクタデータがイメージの終わりを越えています"_sjis);
  // 2,048 expanded sectors of 8 KB (each a sector header and a data block of 2 + 5 bytes), 256
  // tracks of 8, are 16 MB, one more is too many; raw and packed, the bytes pass 16 MB inside
  // sector 5 of track 255.
  const std::size_t first_too_many = td0_first_track + 256 * (4 + 8 * 13) + 4 + 6;
  add_td0_cases(cases, path, "more than 16 MB of expanded sectors", td0_image(tracks_of_8kb_sectors(257)),
                first_too_many, "展開したデータが16MBを越えています"_sjis);
  constexpr std::size_t raw_sector = 6 + 2 + 1 + 8192, raw_track = 4 + 8 * raw_sector;
  cases.push_back({"a stream that unpacks past 16 MB",
                   td0_image(tracks_of_8kb_sectors(257), {.advanced_compression = true, .repeat_methods = false}),
                   broken_image(path, td0_first_track + 255 * raw_track + 4 + 5 * raw_sector + 6,
                                "展開したデータが16MBを越えています"_sjis, true),
                   1, {}});
  folder.check_each(cases);
}

// A data set of the fields, then NEXT, a sound one, to show whether the run goes on.
Bytes with_next(const DataSetLabelFields& first, int data_sector_size = 256, int cylinders = 3) {
  DisketteDescription description;
  description.data_sector_size = data_sector_size;
  description.cylinders = cylinders;
  description.data_sets = {{label_slot(0), first, {}},
                           {label_slot(1), data_set_fields("NEXT", "00080", "0080", "01001", "01002"), {}}};
  return imd_image(build_diskette(description));
}

std::string refused_label(const std::string& name) {
  return std::string("データセットラベルが不正です : "_sjis) + name + " \n";
}

TEST(HostileInput, LabelFieldsWithSignsHugeLengthsAndSpareBytes) {
  HostileRun folder;
  const std::string next = data_set_line("NEXT    ", 1);
  const HostileCase cases[] = {
      {"a negative block length", with_next(data_set_fields("NEG", "-0240", "0080", "01001", "01002")),
       refused_label("NEG     ") + next, 0, {"NEXT"}},
      {"a negative record length", with_next(data_set_fields("NEG", "00240", "-080", "01001", "01002")),
       refused_label("NEG     ") + next, 0, {"NEXT"}},
      {"negative spare bytes", with_next(data_set_fields("NEG", "00240", "0080", "01001", "01002", "-0080")),
       refused_label("NEG     ") + next, 0, {"NEXT"}},
      {"plus signs", with_next(data_set_fields("PLUS", "+0240", "+080", "+1001", "+1002", "+0000")),
       data_set_line("PLUS    ", 3) + next, 0, {"NEXT", "PLUS"}},
      {"a negative extent", with_next(data_set_fields("NEGBEGIN", "00240", "0080", "-1001", "01002")),
       cut_line("NEGBEGIN", 0) + not_found, 1, {"NEGBEGIN"}},
      {"an extent off the diskette", with_next(data_set_fields("OFFDISK", "00240", "0080", "90001", "90002")),
       cut_line("OFFDISK ", 0) + not_found, 1, {"OFFDISK"}},
      // 98 sectors of 1,024 bytes a block, 99,999 records of one byte in it.
      {"a block of 99,999 bytes",
       with_next(data_set_fields("HUGE", "99999", "0001", "01001", std::to_string(sector_after(1024, 1001, 98))), 1024, 8),
       data_set_line("HUGE    ", 99999) + next, 0, {"HUGE", "NEXT"}},
      {"a block longer than the widest record, without a record length",
       with_next(data_set_fields("HUGEREC", "40000", "", "01001", "01002")), refused_label("HUGEREC ") + next, 0, {"NEXT"}},
      {"a block read that runs off the diskette", with_next(data_set_fields("HUGE", "99999", "0001", "01001", "01002")),
       cut_line("HUGE    ", 0) + not_found, 1, {"HUGE"}},
      {"spare bytes beyond the block", with_next(data_set_fields("SPARE", "00240", "0080", "01001", "01002", "99999")),
       data_set_line("SPARE   ", 0) + next, 0, {"NEXT", "SPARE"}},
      {"a record longer than the block", with_next(data_set_fields("LONGREC", "00080", "9999", "01001", "01002")),
       data_set_line("LONGREC ", 0) + next, 0, {"LONGREC", "NEXT"}},
  };
  folder.check_each(cases);
}

// A name that cannot be a file is passed over and the scan goes on; the run ends with 1, as a
// data set was not written.
TEST(HostileInput, NamesWithPathCharactersAreNoFiles) {
  HostileRun folder;
  const std::string next = data_set_line("NEXT    ", 1);
  std::vector<HostileCase> cases;
  for (const char* name : {"..\\X", "../X", "..\\..\\X", "../../X", "A/B", "\\X", "/X", "C:X", "*", "?", "..", ".",
                           "X|Y", "<X>"}) {
    std::string padded = name;
    padded.resize(8, ' ');
    cases.push_back({std::string("the name ") + name, with_next(data_set_fields(name, "00080", "0080", "01001", "01002")),
                     std::string("ファイルがオープン出来ません : "_sjis) + "b:" + padded + " \n" + next, 1, {"NEXT"}});
  }
  // Control bytes of a name reach the screen as cat -v shows them, never as controls.
  const struct {
    const char* name;
    const char* shown;
  } controls[] = {{"\x1b[2J", "^[[2J    "}, {"A\x07\x7f", "A^G^?     "}, {"\x9b" "1m", "M-^[1m     "}};
  for (const auto& control : controls) {
    cases.push_back({std::string("the name ") + control.shown,
                     with_next(data_set_fields(control.name, "00080", "0080", "01001", "01002")),
                     std::string("ファイルがオープン出来ません : "_sjis) + "b:" + control.shown + " \n" + next, 1, {"NEXT"}});
    cases.push_back({std::string("a refused label named ") + control.shown,
                     with_next(data_set_fields(control.name, "-0080", "0080", "01001", "01002")),
                     refused_label(control.shown) + next, 0, {"NEXT"}});
  }
  const std::string katakana = "ﾃｽﾄ"_sjis;
  cases.push_back({"a name of katakana", with_next(data_set_fields(katakana, "00080", "0080", "01001", "01002")),
                   data_set_line(katakana + "     ", 1) + next, 0, {"NEXT", "ﾃｽﾄ"}});
  folder.check_each(cases);
}

}  // namespace
