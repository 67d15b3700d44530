// The Teledisk reader: real images give the sectors of their expected images and geometry; what
// the TD0 writer makes of a diskette, with either compression, reads back as that diskette; a
// broken file is broken where it is (inside a compressed stream: where it is once unpacked);
// other files are no TD0 at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/sjis_literal.h"
#include "images/diskette_image.h"
#include "images/teledisk_compression.h"
#include "platform/processor_features.h"
#include "tests/support/image_bytes.h"
#include "tests/support/temporary_directory.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/td0_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

ImageReading read_td0(const Bytes& file, Diskette& diskette) {
  MemoryByteSource source(file);
  return read_td0_image(source, {}, diskette);
}

const DisketteTrack* track_of(const Diskette& diskette, int cylinder, int head) {
  for (const DisketteTrack& track : diskette.tracks)
    if (track.cylinder == cylinder && track.head == head) return &track;
  return nullptr;
}

const DisketteSector* sector_of(const Diskette& diskette, int cylinder, int head, int record) {
  const DisketteTrack* track = track_of(diskette, cylinder, head);
  if (track == nullptr) return nullptr;
  for (const DisketteSector& sector : track->sectors)
    if (sector.id.record == record) return &sector;
  return nullptr;
}

Bytes bytes_of(const Diskette& diskette, const DisketteSector& sector) {
  return sector_bytes(diskette, sector, sector.data_length);
}

Bytes file_bytes(const std::string& path) {
  const std::string text = read_file(path);
  return Bytes(text.begin(), text.end());
}

const std::string flux_samples = std::string(TARVEXIN_REALDATA_DIR) + "/flux";

// Two 360K PC diskettes, 40 x 2 x 9 x 512 in their expected images (one TD0 holds a cylinder
// more), both with advanced compression, their sectors stored with all three methods.
TEST(Td0Image, RealPcImagesGiveTheSectorsOfTheirExpectedImages) {
  for (const char* name : {"sector_test_360k", "Transylvania"}) {
    SCOPED_TRACE(name);
    const std::string path = flux_samples + "/fluxfox/" + name;
    if (!file_exists(path + ".td0")) GTEST_SKIP() << "no " << path << ".td0 here: the real diskette bytes of ../shared/realdata are not beside the project";
    const Bytes file = file_bytes(path + ".td0");
    const Bytes expected = file_bytes(path + ".img");
    Diskette diskette;
    const ImageReading reading = read_td0(file, diskette);
    ASSERT_EQ(reading.verdict, ImageVerdict::read);
    EXPECT_STREQ(diskette.format, "TD0");
    EXPECT_EQ(diskette.tracks.size(), std::string(name) == "Transylvania" ? 82u : 80u);
    for (const DisketteTrack& track : diskette.tracks) {
      EXPECT_EQ(track.data_rate, 250);
      EXPECT_TRUE(track.density_recorded);
      ASSERT_EQ(track.sectors.size(), 9u);
      for (const DisketteSector& sector : track.sectors) EXPECT_FALSE(sector.single_density);
    }
    std::size_t at = 0;
    for (int cylinder = 0; cylinder < 40; ++cylinder)
      for (int head = 0; head < 2; ++head)
        for (int record = 1; record <= 9; ++record, at += 512) {
          SCOPED_TRACE(::testing::Message() << cylinder << "/" << head << "/" << record);
          const DisketteSector* sector = sector_of(diskette, cylinder, head, record);
          ASSERT_NE(sector, nullptr);
          EXPECT_EQ(sector->id.size_code, 2);
          EXPECT_FALSE(sector->deleted_data || sector->data_crc_error || sector->data_unavailable);
          EXPECT_TRUE(bytes_of(diskette, *sector) == Bytes(expected.begin() + at, expected.begin() + at + 512));
        }
  }
}

// The member of a zip archive, through unzip; nothing when either is missing.
std::optional<Bytes> zip_member(const std::string& archive, const std::string& member) {
  if (!file_exists(archive)) return std::nullopt;
  std::FILE* pipe = ::popen(("unzip -p '" + archive + "' '" + member + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  Bytes bytes;
  std::uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  if (::pclose(pipe) != 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

// An 8-inch CP/M diskette: 77 x 2 tracks, FM 26 x 128 on cylinder 0, MFM 8 x 1024 at 3:1
// interleave elsewhere, and one sector read with a CRC error.
TEST(Td0Image, TheEightInchImageHasItsGeometryAndItsOneCrcError) {
  const std::optional<Bytes> file = zip_member(flux_samples + "/hxc/disks_images.zip", "adc-cpm.td0");
  if (!file) GTEST_SKIP() << "no adc-cpm.td0 (or no unzip) here: the real diskette bytes of ../shared/realdata are not beside the project";
  Diskette diskette;
  ASSERT_EQ(read_td0(*file, diskette).verdict, ImageVerdict::read);
  ASSERT_EQ(diskette.tracks.size(), 154u);
  const std::vector<int> interleaved = {1, 4, 7, 2, 5, 8, 3, 6};
  int crc_errors = 0;
  for (int cylinder = 0; cylinder < 77; ++cylinder)
    for (int head = 0; head < 2; ++head) {
      SCOPED_TRACE(::testing::Message() << cylinder << "/" << head);
      const DisketteTrack* track = track_of(diskette, cylinder, head);
      ASSERT_NE(track, nullptr);
      EXPECT_EQ(track->data_rate, 500);
      std::vector<int> records;
      for (const DisketteSector& sector : track->sectors) {
        records.push_back(sector.id.record);
        EXPECT_EQ(sector.single_density, cylinder == 0);
        EXPECT_EQ(sector.id.size_code, cylinder == 0 ? 0 : 3);
        EXPECT_EQ(sector.id.cylinder, cylinder);
        EXPECT_EQ(sector.id.head, head);
        EXPECT_FALSE(sector.deleted_data || sector.data_unavailable);
        EXPECT_EQ(sector.data_length, sector_length(sector.id.size_code));
        if (sector.data_crc_error) {
          ++crc_errors;
          EXPECT_EQ(cylinder * 1000 + head * 100 + sector.id.record, 18002);
        }
      }
      if (cylinder == 0) {
        ASSERT_EQ(records.size(), 26u);
        for (int r = 1; r <= 26; ++r) EXPECT_EQ(records[static_cast<std::size_t>(r - 1)], r);
      } else {
        EXPECT_EQ(records, interleaved);
      }
    }
  EXPECT_EQ(crc_errors, 1);
}

// Every sector different, the faults an image records (put_image_faults); the three data
// methods each on some sector: one
// value throughout (a repeated pair), literal bytes among runs of a pair (runs), and bytes of
// their own (raw).
Diskette faulted_diskette(int data_sector_size, int data_rate) {
  Diskette diskette = formatted_exchange_diskette(data_sector_size, 3);
  for (DisketteTrack& track : diskette.tracks) {
    track.data_rate = data_rate;
    for (const DisketteSector& sector : track.sectors) {
      if (track.cylinder == 0 && track.head == 0 && sector.id.record == 7) continue;
      for (std::size_t i = 0; i < sector.data_length; ++i)
        diskette.data[sector.data_offset + i] = static_cast<std::uint8_t>(
            sector.id.record % 5 == 0   ? track.cylinder + sector.id.record
            : sector.id.record % 5 == 1 ? (i < 20 ? i * 3 : i % 2 == 0 ? 0xE5 : sector.id.record)
                                        : i * 7 + sector.id.record + track.head);
    }
  }
  put_image_faults(diskette);
  return diskette;
}

void expect_same_diskette(const Diskette& read, const Diskette& expected) {
  ASSERT_EQ(read.tracks.size(), expected.tracks.size());
  for (std::size_t t = 0; t < read.tracks.size(); ++t) {
    const DisketteTrack& track = read.tracks[t];
    const DisketteTrack& wanted = expected.tracks[t];
    SCOPED_TRACE(::testing::Message() << "track " << wanted.cylinder << "/" << wanted.head);
    EXPECT_EQ(track.cylinder, wanted.cylinder);
    EXPECT_EQ(track.head, wanted.head);
    EXPECT_EQ(track.data_rate, wanted.data_rate == data_rate_not_recorded ? 500 : wanted.data_rate);
    EXPECT_TRUE(track.density_recorded);
    ASSERT_EQ(track.sectors.size(), wanted.sectors.size());
    for (std::size_t s = 0; s < track.sectors.size(); ++s) {
      const DisketteSector& sector = track.sectors[s];
      const DisketteSector& original = wanted.sectors[s];
      SCOPED_TRACE(::testing::Message() << "sector R" << int{original.id.record});
      EXPECT_EQ(sector_id_key(sector.id), sector_id_key(original.id));
      EXPECT_EQ(sector.single_density, original.single_density);
      EXPECT_EQ(sector.deleted_data, original.deleted_data);
      EXPECT_EQ(sector.data_crc_error, original.data_crc_error);
      EXPECT_EQ(sector.data_unavailable, original.data_unavailable);
      if (!original.data_unavailable) {
        EXPECT_TRUE(bytes_of(read, sector) == bytes_of(expected, original));
      }
    }
  }
}

struct WritingRow {
  const char* what;
  Td0Writing writing;
};

const WritingRow writings[] = {
    {"normal", {}},
    {"normal, every sector raw", {.repeat_methods = false}},
    {"normal, no comment", {.comment = false}},
    {"advanced compression", {.advanced_compression = true}},
    {"advanced compression, every sector raw", {.advanced_compression = true, .repeat_methods = false}},
    {"advanced compression, no comment", {.advanced_compression = true, .comment = false}},
};

TEST(Td0Image, WhatTheWriterMakesReadsBackAsTheSameDiskette) {
  for (int size : {256, 512, 1024})
    for (int data_rate : {data_rate_not_recorded, 250, 300, 500, 1000})
      for (const WritingRow& row : writings) {
        SCOPED_TRACE(::testing::Message() << row.what << ", " << size << "-byte sectors at " << data_rate);
        const Diskette diskette = faulted_diskette(size, data_rate);
        const Bytes file = td0_image(diskette, row.writing);
        EXPECT_EQ(file[0], row.writing.advanced_compression ? 't' : 'T');
        Diskette read;
        ASSERT_EQ(read_td0(file, read).verdict, ImageVerdict::read);
        EXPECT_STREQ(read.format, "TD0");
        expect_same_diskette(read, diskette);
        // Without advanced compression every sector is read where the file has it, those of
        // methods 1 and 2 kept packed as they stand there.
        if (!row.writing.advanced_compression) {
          std::size_t packed = 0;
          for (const DisketteTrack& track : read.tracks)
            for (const DisketteSector& sector : track.sectors)
              if (!sector.data_unavailable) {
                EXPECT_LT(sector.data_offset, file.size());
                packed += sector.packing != SectorPacking::none;
              }
          EXPECT_EQ(packed > 0, row.writing.repeat_methods);
          EXPECT_TRUE(read.data.empty());
        }
      }
}

// Bit 7 of the data rate byte makes every track FM, as bit 7 of a track's head byte makes it.
// The CRC taken a bit at a time as the polynomial A097h states it, against the one taken eight
// bytes at a time and the one folded by carry-less multiplication where the processor has it:
// every length around the steps of 8 and 16 bytes, from 0 and from a register already holding
// bits, over bytes of every value.
TEST(Td0Image, TheCrcIsThePolynomialsTakenBitByBit) {
  auto bitwise = [](std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t byte : bytes) {
      crc = static_cast<std::uint16_t>(crc ^ byte << 8);
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0xA097 : crc << 1);
    }
    return crc;
  };
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 151 + i / 7);
  for (const bool folded : {false, true}) {
    if (folded && !processor_features().carryless_multiply) continue;
    for (std::size_t length = 0; length <= bytes.size(); length += length < 70 ? 1 : 37)
      for (std::uint16_t start : {0x0000, 0xFFFF, 0x1234}) {
        const std::span<const std::uint8_t> part = std::span(bytes).first(length);
        EXPECT_EQ(teledisk_crc(part, start, folded), bitwise(part, start))
            << (folded ? "folded, " : "") << "length " << length << " from " << start;
      }
  }
}

TEST(Td0Image, SingleDensityComesFromTheHeadByteOrTheDataRateByte) {
  const Diskette diskette = formatted_exchange_diskette(256, 2);
  const struct {
    std::uint8_t rate_byte;
    int data_rate;
    bool all_single_density;
  } table[] = {{0x00, 250, false}, {0x01, 300, false}, {0x02, 500, false}, {0x04, 1000, false},
               {0x05, 1000, false}, {0x80, 250, true}, {0x82, 500, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(int{row.rate_byte});
    Diskette read;
    const Bytes file = with_td0_header_byte(td0_image(diskette), 5, row.rate_byte);  // the sectors lie in it
    ASSERT_EQ(read_td0(file, read).verdict, ImageVerdict::read);
    for (const DisketteTrack& track : read.tracks) {
      EXPECT_EQ(track.data_rate, row.data_rate);
      const bool single_density = row.all_single_density || (track.cylinder == 0 && track.head == 0);
      for (const DisketteSector& sector : track.sectors) EXPECT_EQ(sector.single_density, single_density);
    }
  }
}

// Two or three readings of one sector on a track, each written as Teledisk keeps them.
TEST(Td0Image, ASectorWhoseIdComesAgainIsReadFromItsFirstCopyWithGoodData) {
  enum Copy { good, crc_error, unavailable, deleted };
  const struct {
    const char* what;
    std::vector<Copy> copies;
    std::size_t read_from;
  } table[] = {
      {"a good copy after one with a CRC error", {crc_error, good}, 1},
      {"a good copy before one with a CRC error", {good, crc_error}, 0},
      {"two good copies", {good, good}, 0},
      {"a deleted mark is good data", {crc_error, deleted, good}, 1},
      {"no good copy: the first with data", {unavailable, crc_error, crc_error}, 1},
      {"no copy with data", {unavailable, unavailable}, 0},
  };
  for (const auto& row : table)
    for (bool flag_copies : {true, false}) {
      SCOPED_TRACE(::testing::Message() << row.what << (flag_copies ? ", copies flagged" : ", copies not flagged"));
      Diskette diskette = formatted_exchange_diskette(256, 2);
      std::vector<DisketteSector>& sectors = diskette.tracks[2].sectors;
      const DisketteSector original = sectors[4];
      std::vector<DisketteSector> copies;
      for (std::size_t k = 0; k < row.copies.size(); ++k) {
        DisketteSector copy = original;
        copy.data_offset = diskette.data.size();
        diskette.data.insert(diskette.data.end(), 256, static_cast<std::uint8_t>(0xA0 + k));
        copy.data_crc_error = row.copies[k] == crc_error;
        copy.data_unavailable = row.copies[k] == unavailable;
        copy.deleted_data = row.copies[k] == deleted;
        copies.push_back(copy);
      }
      sectors[4] = copies[0];
      sectors.insert(sectors.end(), copies.begin() + 1, copies.end());
      Diskette read;
      const Bytes file = td0_image(diskette, {.flag_copies = flag_copies});  // the sectors lie in it
      ASSERT_EQ(read_td0(file, read).verdict, ImageVerdict::read);
      Diskette expected = diskette;
      expected.tracks[2].sectors.resize(26);
      expected.tracks[2].sectors[4] = copies[row.read_from];
      expect_same_diskette(read, expected);
    }
}

// The flags of a sector as Teledisk sets them: without a data block for an ID without data or
// a sector DOS did not allocate, data under an ID Teledisk made up read as any other.
TEST(Td0Image, SectorFlagsSayWhetherDataFollows) {
  Diskette diskette = formatted_exchange_diskette(256, 2);
  DisketteSector& sector = sector_at(diskette, 1, 0, 5);
  put_sector_bytes(diskette, 1, 0, 5, Bytes(256, 0x77));
  const struct {
    std::uint8_t flags;
    bool unavailable;
  } table[] = {{0x20, true}, {0x10, true}, {0x30, true}, {0x40, false}, {0x01, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(int{row.flags});
    sector.data_unavailable = row.unavailable;
    Bytes file = td0_image(diskette);
    const Bytes id = {1, 0, 5, 1};
    const auto at = std::search(file.begin(), file.end(), id.begin(), id.end());
    ASSERT_NE(at, file.end());
    at[4] = row.flags;
    if (row.unavailable) at[5] = static_cast<std::uint8_t>(teledisk_crc(std::span<const std::uint8_t>(&*at, 5)));
    Diskette read;
    ASSERT_EQ(read_td0(file, read).verdict, ImageVerdict::read);
    expect_same_diskette(read, diskette);
  }
}

// Sectors longer than 8 KB can be no sector a read asks for: a 16 KB one with its data, and
// one of a size code above 7, which has no data block. Both are read past, not kept.
TEST(Td0Image, SectorsLongerThan8KbAreReadPastAndLeftOut) {
  Diskette diskette = formatted_exchange_diskette(256, 2);
  DisketteTrack& track = diskette.tracks[2];
  DisketteSector huge = track.sectors[0];
  huge.id = {1, 0, 30, 7};
  huge.data_offset = diskette.data.size();
  huge.data_length = sector_length(7);
  diskette.data.insert(diskette.data.end(), huge.data_length, 0x66);
  DisketteSector without_data = track.sectors[0];
  without_data.id = {1, 0, 31, 8};
  without_data.data_unavailable = true;
  track.sectors.insert(track.sectors.begin() + 1, {huge, without_data});
  const Diskette expected = formatted_exchange_diskette(256, 2);
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "repeated pair");
    Bytes file = td0_image(diskette, {.repeat_methods = !raw});
    Diskette read;
    ASSERT_EQ(read_td0(file, read).verdict, ImageVerdict::read);
    expect_same_diskette(read, expected);
    // Without its flag for no data, the size code alone says there is no data block.
    const Bytes id_without_data = {1, 0, 31, 8, 0x20};
    const auto at = std::search(file.begin(), file.end(), id_without_data.begin(), id_without_data.end());
    ASSERT_NE(at, file.end());
    at[4] = 0;
    at[5] = static_cast<std::uint8_t>(teledisk_crc(std::span<const std::uint8_t>(&*at, 5)));
    ASSERT_EQ(read_td0(file, read).verdict, ImageVerdict::read);
    expect_same_diskette(read, expected);
  }
}

TEST(Td0Image, AdvancedCompressionUnpacksWhatItPacked) {
  std::mt19937 random(10);
  Bytes noise(200000);
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
  Bytes text;
  for (int line = 0; line < 5000; ++line) {
    const std::string words = "LINE " + std::to_string(line * 7919 % 1000) + " OF THE CUSTOMER LIST\r\n";
    text.insert(text.end(), words.begin(), words.end());
  }
  Bytes far_repeats;  // a block that comes again exactly as far back as the ring reaches
  for (int k = 0; k < 3; ++k) far_repeats.insert(far_repeats.end(), noise.begin(), noise.begin() + 4096);
  const struct {
    const char* what;
    Bytes bytes;
  } table[] = {
      {"nothing", {}},
      {"one byte", {0x41}},
      {"blanks, as the ring holds before the first byte", Bytes(70, 0x20)},
      {"one value, long", Bytes(100000, 0xE5)},
      {"text", text},
      {"noise: the counts are halved many times", noise},
      {"repeats 4,096 bytes back", far_repeats},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const Bytes packed = advanced_compression_of(row.bytes);
    Bytes unpacked;
    EXPECT_FALSE(teledisk::unpack_advanced_compression(packed, 1 << 24, unpacked));
    EXPECT_TRUE(unpacked == row.bytes);
  }
  // Matches do the work where bytes repeat.
  EXPECT_LT(advanced_compression_of(Bytes(100000, 0xE5)).size(), 2500u);
  EXPECT_LT(advanced_compression_of(far_repeats).size(), 4096u + 2048u);
}

// However the bytes end or however far they would unpack, the unpacking stops inside its
// bounds: a stream cut short gives what its whole codes hold, a bound is never passed.
TEST(Td0Image, UnpackingStopsAtTheEndOfTheStreamOrAtItsBound) {
  Bytes bytes;
  for (int i = 0; i < 30000; ++i) bytes.push_back(static_cast<std::uint8_t>(i % 251 < 200 ? 0x40 : i));
  const Bytes packed = advanced_compression_of(bytes);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, packed.size() / 3, packed.size() - 1}) {
    SCOPED_TRACE(cut);
    Bytes unpacked;
    EXPECT_FALSE(teledisk::unpack_advanced_compression(std::span(packed).first(cut), 1 << 24, unpacked));
    ASSERT_LE(unpacked.size(), bytes.size());
    EXPECT_TRUE(std::equal(unpacked.begin(), unpacked.end(), bytes.begin()));
    if (cut >= packed.size() / 3) {
      EXPECT_GT(unpacked.size(), 0u);
    }
  }
  for (std::size_t bound : {std::size_t{1}, std::size_t{1000}, bytes.size() - 1}) {
    SCOPED_TRACE(bound);
    Bytes unpacked;
    EXPECT_TRUE(teledisk::unpack_advanced_compression(packed, bound, unpacked));
    EXPECT_TRUE(unpacked == Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bound)));
  }
}

// Cylinder 0 alone, every sector raw: the header, a comment of 10 + 27 bytes, the FM track of
// 26 sectors of 6 + 2 + 1 + 128 bytes and the MFM one of 26 of 6 + 2 + 1 + 256, and FFh.
Bytes cylinder_0_td0() { return td0_image(formatted_exchange_diskette(256, 1), {.repeat_methods = false}); }
constexpr std::size_t comment_at = 12;
constexpr std::size_t t0 = comment_at + 10 + 27, s0 = t0 + 4, block0 = s0 + 6;
constexpr std::size_t t1 = s0 + 26 * (6 + 2 + 1 + 128), t1_end = t1 + 4 + 26 * (6 + 2 + 1 + 256);

// The same, with record 1 of head 0 as runs (a fragment of 10 literal bytes, then 59 times the
// pair 33h 33h) and record 2 as a repeated pair (blanks).
Bytes runs_td0() {
  Diskette diskette = formatted_exchange_diskette(256, 1);
  Bytes bytes(128, 0x33);
  for (std::uint8_t i = 0; i < 10; ++i) bytes[i] = i;
  put_sector_bytes(diskette, 0, 0, 1, bytes);
  return td0_image(diskette);
}
constexpr std::size_t runs_body = block0 + 3, second_fragment = runs_body + 12;
constexpr std::size_t pair_block = block0 + 2 + 1 + 12 + 4 + 6;

// A track header changed and its CRC made again.
Bytes with_track_header(Bytes image, std::size_t at, std::uint8_t count, std::uint8_t head) {
  image[at] = count;
  image[at + 2] = head;
  image[at + 3] = static_cast<std::uint8_t>(teledisk_crc(std::span(image).subspan(at, 3)));
  return image;
}

struct BrokenRow {
  const char* what;
  Bytes image;
  std::size_t offset;
  const char* fault;
  bool in_header = false;  // the header is never packed: no twin with advanced compression
};

// Each row as the writer without advanced compression leaves it, and (but for faults in the
// header) the same image with advanced compression, whose fault lies at the same offset once
// unpacked. Cut short, an image so packed is a compressed stream that ends early.
TEST(Td0Image, ABrokenImageIsBrokenWhereItIs) {
  const Bytes image = cylinder_0_td0();
  const Bytes runs = runs_td0();
  // 2,048 expanded 8 KB sectors make 16 MB, 256 tracks; the next one is too many. Each is a
  // sector header and a data block of 2 + 5 bytes.
  const Bytes expanding = td0_image(tracks_of_8kb_sectors(257));
  const std::size_t first_too_many = t0 + 256 * (4 + 8 * 13) + 4 + 6;
  const BrokenRow table[] = {
      {"header CRC", flipped(image, 10), 10,
       "ヘッダのＣＲＣが合いません"_sjis, true},
      {"data rate 3", with_td0_header_byte(image, 5, 0x03), 5, "データレートの値が不明です"_sjis, true},
      {"data rate 08h", with_td0_header_byte(image, 5, 0x08), 5, "データレートの値が不明です"_sjis, true},
      {"comment CRC", flipped(image, comment_at), comment_at,
       "コメントのＣＲＣが合いません"_sjis},
      {"cut after the header", cut(image, comment_at), comment_at, "コメントがイメージの終わりを越えています"_sjis},
      {"cut inside the comment", cut(image, t0 - 1), comment_at, "コメントがイメージの終わりを越えています"_sjis},
      {"cut after the comment", cut(image, t0), t0, "イメージの終わりを示すトラックヘッダがありません"_sjis},
      {"cut inside a track header", cut(image, t0 + 3), t0, "トラックヘッダがイメージの終わりを越えています"_sjis},
      {"cut inside a sector header", cut(image, s0 + 5), s0, "セクタヘッダがイメージの終わりを越えています"_sjis},
      {"cut inside a data block's length", cut(image, block0 + 1), block0,
       "セクタデータがイメージの終わりを越えています"_sjis},
      {"cut inside a data block", cut(image, block0 + 100), block0, "セクタデータがイメージの終わりを越えています"_sjis},
      {"cut after a track", cut(image, t1), t1, "イメージの終わりを示すトラックヘッダがありません"_sjis},
      {"cut before the end of the image", cut(image, t1_end), t1_end,
       "イメージの終わりを示すトラックヘッダがありません"_sjis},
      {"track header CRC", flipped(image, t0 + 3), t0 + 3,
       "トラックヘッダのＣＲＣが合いません"_sjis},
      {"head byte 02h", with_track_header(image, t0, 26, 0x02), t0 + 2, "ヘッドの値が範囲外です"_sjis},
      {"the same track twice", with_track_header(image, t1, 26, 0x00), t1, "同じトラックが二つあります"_sjis},
      {"more sectors than the file holds", with_track_header(image, t1, 60, 0x01), t1_end,
       "セクタヘッダがイメージの終わりを越えています"_sjis},
      {"sector flag 08h", changed(image, s0 + 4, {0x08}), s0 + 4, "セクタのフラグの値が不明です"_sjis},
      {"sector flag 80h", changed(image, s0 + 4, {0x80}), s0 + 4, "セクタのフラグの値が不明です"_sjis},
      {"sector CRC", flipped(image, s0 + 5), s0 + 5,
       "セクタのＣＲＣが合いません"_sjis},
      {"a data block of length 0", changed(image, block0, {0, 0}), block0,
       "データブロックの長さがセクタ長と合いません"_sjis},
      {"a raw data block one byte short", changed(image, block0, {128, 0}), block0,
       "データブロックの長さがセクタ長と合いません"_sjis},
      {"a data block of length 65,535", changed(image, block0, {0xFF, 0xFF}), block0,
       "セクタデータがイメージの終わりを越えています"_sjis},
      {"method 3", changed(image, block0 + 2, {3}), block0 + 2, "データの記録方式が不明です"_sjis},
      {"a fragment of pairs repeated 2^2 times", changed(runs, second_fragment, {2}), second_fragment,
       "繰り返しの単位が不明です"_sjis},
      {"runs beyond the sector", changed(runs, second_fragment + 1, {60}), second_fragment,
       "展開したデータがセクタ長と合いません"_sjis},
      {"runs short of the sector", changed(runs, second_fragment + 1, {58}), block0,
       "展開したデータがセクタ長と合いません"_sjis},
      {"literal bytes beyond the data block", changed(runs, runs_body + 1, {200}), runs_body,
       "繰り返しの指定がデータブロックの終わりを越えています"_sjis},
      {"a repeated pair short of the sector", changed(runs, pair_block + 3, {63}), pair_block,
       "展開したデータがセクタ長と合いません"_sjis},
      {"more than 16 MB of expanded sectors", expanding, first_too_many, "展開したデータが16MBを越えています"_sjis},
  };
  for (const BrokenRow& row : table)
    for (bool advanced : {false, true}) {
      if (advanced && row.in_header) continue;
      SCOPED_TRACE(::testing::Message() << row.what << (advanced ? ", advanced compression" : ""));
      Diskette diskette;
      const ImageReading reading = read_td0(advanced ? with_advanced_compression(row.image) : row.image, diskette);
      EXPECT_EQ(reading.verdict, ImageVerdict::broken);
      EXPECT_EQ(reading.fault_offset, row.offset);
      EXPECT_STREQ(reading.fault.shift_jis(), row.fault);
      EXPECT_EQ(reading.offset_in_unpacked_image, advanced);
    }
}

// An image with advanced compression that unpacks to more than 16 MB is broken where the
// unpacking stopped, inside a track of raw 8 KB sectors that all hold one value (track 255).
TEST(Td0Image, AStreamThatWouldUnpackPast16MbIsBroken) {
  const Bytes file = td0_image(tracks_of_8kb_sectors(257), {.advanced_compression = true, .repeat_methods = false});
  EXPECT_LT(file.size(), std::size_t{1} << 20);
  constexpr std::size_t sector = 6 + 2 + 1 + 8192, track = 4 + 8 * sector;
  constexpr std::size_t bound = 12 + (std::size_t{16} << 20);  // the header and 16 MB
  constexpr std::size_t whole_tracks = (bound - t0) / track;
  constexpr std::size_t in_last_track = bound - t0 - whole_tracks * track - 4;
  static_assert(whole_tracks == 255 && in_last_track % sector > 8, "the stream ends inside a data block");
  Diskette diskette;
  const ImageReading reading = read_td0(file, diskette);
  EXPECT_EQ(reading.verdict, ImageVerdict::broken);
  EXPECT_EQ(reading.fault_offset, t0 + whole_tracks * track + 4 + in_last_track / sector * sector + 6);
  EXPECT_STREQ(reading.fault.shift_jis(), "展開したデータが16MBを越えています"_sjis);
  EXPECT_TRUE(reading.offset_in_unpacked_image);
}

// A packed stream cut short ends early somewhere inside the tracks (cut in its last bytes, it
// may lose no more than the three bytes after the FFh that ends the image, which count for nothing).
TEST(Td0Image, AnAdvancedCompressionStreamCutShortIsBrokenInsideTheUnpackedImage) {
  const Bytes file = td0_image(faulted_diskette(512, 500), {.advanced_compression = true});
  const char* const cut_faults[] = {"トラックヘッダがイメージの終わりを越えています"_sjis,
                                    "セクタヘッダがイメージの終わりを越えています"_sjis,
                                    "セクタデータがイメージの終わりを越えています"_sjis,
                                    "イメージの終わりを示すトラックヘッダがありません"_sjis};
  for (std::size_t length : {file.size() / 4, file.size() / 2, file.size() * 3 / 4}) {
    SCOPED_TRACE(length);
    Diskette diskette;
    const ImageReading reading = read_td0(cut(file, length), diskette);
    EXPECT_EQ(reading.verdict, ImageVerdict::broken);
    EXPECT_TRUE(reading.offset_in_unpacked_image);
    EXPECT_TRUE(std::any_of(std::begin(cut_faults), std::end(cut_faults),
                            [&](const char* fault) { return std::string(fault) == reading.fault.shift_jis(); }));
  }
}

// Variants of the header: a later file of a set, and the old compression of versions before
// 2.0, are TD0 files this reader does not read; a version before 2.0 without advanced
// compression reads as any other.
TEST(Td0Image, LaterFilesOfASetAndTheOldCompressionAreNotRead) {
  const Bytes normal = cylinder_0_td0();
  const Bytes advanced = with_advanced_compression(normal);
  const struct {
    const char* what;
    Bytes image;
    ImageVerdict verdict;
    std::size_t offset;
    const char* fault;
  } table[] = {
      {"the second file of a set", with_td0_header_byte(normal, 2, 1), ImageVerdict::unsupported, 2,
       "分割されたイメージの2番目以降のファイルには対応していません"_sjis},
      {"advanced compression of version 1.9", with_td0_header_byte(advanced, 4, 19), ImageVerdict::unsupported, 4,
       "Teledisk 2.0 より前の高度圧縮には対応していません"_sjis},
      {"no compression, version 1.0", with_td0_header_byte(normal, 4, 10), ImageVerdict::read, 0, nullptr},
      {"advanced compression of version 2.0", with_td0_header_byte(advanced, 4, 20), ImageVerdict::read, 0, nullptr},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Diskette diskette;
    const ImageReading reading = read_td0(row.image, diskette);
    EXPECT_EQ(reading.verdict, row.verdict);
    EXPECT_EQ(reading.fault_offset, row.offset);
    if (row.fault != nullptr) {
      EXPECT_STREQ(reading.fault.shift_jis(), row.fault);
    } else {
      EXPECT_EQ(reading.fault.shift_jis_bytes, nullptr);
    }
  }
}

// "TD" or "td" is all the signature there is: behind it the header CRC, or a version and data
// rate that Teledisk writes, must say TD0. Anything else is left to the other readers, and a
// D88 disk named "TD" or "td" still reads as D88.
TEST(Td0Image, OtherFilesAreNotTd0) {
  const Bytes td0 = cylinder_0_td0();
  Bytes named_td = d88_image(formatted_exchange_diskette(256, 1));
  std::fill(named_td.begin(), named_td.begin() + 17, 0);
  named_td[0] = 'T';
  named_td[1] = 'D';
  Bytes named_lower = named_td;
  named_lower[0] = 't';
  named_lower[1] = 'd';
  const struct {
    const char* what;
    Bytes file;
  } not_td0[] = {
      {"nothing", {}},
      {"a header cut short", cut(td0, 11)},
      {"a wrong CRC and version 0", changed(td0, 4, {0})},
      {"a wrong CRC and version 22", changed(td0, 4, {22})},
      {"a wrong CRC and data rate 3", changed(td0, 5, {3})},
      {"an IMD image", imd_image(formatted_exchange_diskette(256, 1))},
      {"a D88 disk named TD", named_td},
      {"a D88 disk named td", named_lower},
  };
  for (const auto& row : not_td0) {
    SCOPED_TRACE(row.what);
    Diskette diskette;
    EXPECT_EQ(read_td0(row.file, diskette).verdict, ImageVerdict::not_this_format);
  }
  for (const Bytes& d88 : {named_td, named_lower}) {
    MemoryByteSource source(d88);
    Diskette diskette;
    EXPECT_EQ(read_diskette_image(source, {}, diskette).verdict, ImageVerdict::read);
    EXPECT_STREQ(diskette.format, "D88");
  }
  MemoryByteSource source(td0);
  Diskette diskette;
  EXPECT_EQ(read_diskette_image(source, {}, diskette).verdict, ImageVerdict::read);
  EXPECT_STREQ(diskette.format, "TD0");
}

}  // namespace
