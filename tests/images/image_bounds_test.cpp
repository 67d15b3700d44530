// Sector images whose headers claim more than their files hold or than a diskette carries: each
// is refused where the claim passes a bound, or read within the bounds, its sectors and sector
// data counted against them; and every sector reader stops when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "images/diskette_image.h"
#include "tests/support/image_bytes.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/hostile_images.h"
#include "tools/td0_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Count {
  std::size_t tracks = 0;
  std::size_t sectors = 0;
  std::size_t data = 0;  // the bytes the sectors' data stand for
};

Count count_of(const Diskette& diskette) {
  Count count;
  count.tracks = diskette.tracks.size();
  for (const DisketteTrack& track : diskette.tracks) {
    count.sectors += track.sectors.size();
    for (const DisketteSector& sector : track.sectors) count.data += sector.data_length;
  }
  return count;
}

struct BoundRow {
  HostileImage (*make)();
  ImageReader reader;
  ImageVerdict verdict;
  std::size_t offset;  // broken: where
  const char* fault;
  Count count;  // read: what it holds
};

constexpr std::size_t d88_first_track = 0x2B0;
constexpr std::size_t td0_first_track = 12;  // no comment
constexpr std::size_t td0_pair_sector = 6 + 2 + 1 + 4, td0_raw_sector = 6 + 2 + 1 + 8192;
constexpr std::size_t td0_raw_track = 4 + 8 * td0_raw_sector;
// The 16 MB the stream unpacks to before it is cut end in track 255, inside sector 5's data.
constexpr std::size_t td0_unpacked_tracks = (std::size_t{16} << 20) / td0_raw_track;
static_assert(td0_unpacked_tracks == 255);
const char* const too_much_expanded = "展開したデータが16MBを越えています"_sjis;

const BoundRow bound_rows[] = {
    {d88_one_track_everywhere, read_d88_image, ImageVerdict::broken, 0x24, "二つのトラックのオフセットが同じです"_sjis, {}},
    {d88_track_of_a_million_sectors, read_d88_image, ImageVerdict::broken, d88_first_track + 255 * 16,
     too_many_sectors_fault.shift_jis(), {}},
    {d88_fullest, read_d88_image, ImageVerdict::read, 0, nullptr, {164, 164 * 255, 0}},
    {d88_most_data, read_d88_image, ImageVerdict::read, 0, nullptr, {164, 164 * 8, 164 * 8 * 8192}},
    {imd_tracks_of_255_fills, read_imd_image, ImageVerdict::broken, 0, too_much_track_data_fault.shift_jis(), {}},
    {imd_fullest, read_imd_image, ImageVerdict::read, 0, nullptr, {512, 512 * 255, 512 * 8 * 8192}},
    // Tracks 0 to 3 expand 1,016 sectors of 16 KB; the 1,025th, the ninth of track 4, is too many.
    {td0_16kb_pairs, read_td0_image, ImageVerdict::broken,
     td0_first_track + 4 * (4 + 254 * td0_pair_sector) + 4 + 8 * td0_pair_sector + 6, too_much_expanded, {}},
    {td0_stream_past_16mb, read_td0_image, ImageVerdict::broken,
     td0_first_track + td0_unpacked_tracks * td0_raw_track + 4 + 5 * td0_raw_sector + 6, too_much_expanded, {}},
    {td0_fullest, read_td0_image, ImageVerdict::read, 0, nullptr, {512, 512 * 254, 0}},
    {edsk_tracks_claimed, read_edsk_image, ImageVerdict::broken, 0x100, "トラックがファイルの終わりを越えています"_sjis, {}},
    {edsk_fullest, read_edsk_image, ImageVerdict::read, 0, nullptr, {204, 204 * 29, 0}},
};

// An IMD's tracks begin after the 1Ah that ends its header.
std::size_t imd_first_track(const Bytes& file) {
  return static_cast<std::size_t>(std::find(file.begin(), file.end(), 0x1A) - file.begin()) + 1;
}

TEST(ImageBounds, HostileImagesAreRefusedWhereABoundIsPassedOrReadWithinTheBounds) {
  for (const BoundRow& row : bound_rows) {
    const HostileImage image = row.make();
    SCOPED_TRACE(image.name);
    MemoryByteSource source(image.bytes);
    Diskette diskette;
    const ImageReading reading = row.reader(source, {}, diskette);
    ASSERT_EQ(reading.verdict, row.verdict);
    if (row.verdict == ImageVerdict::broken) {
      const std::size_t offset = row.reader == read_imd_image ? imd_first_track(image.bytes) : row.offset;
      EXPECT_EQ(reading.fault_offset, offset);
      EXPECT_STREQ(reading.fault.shift_jis(), row.fault);
      EXPECT_EQ(reading.offset_in_unpacked_image, image.name == td0_stream_past_16mb().name);
      continue;
    }
    const Count count = count_of(diskette);
    EXPECT_EQ(count.tracks, row.count.tracks);
    EXPECT_EQ(count.sectors, row.count.sectors);
    EXPECT_EQ(count.data, row.count.data);
    for (const DisketteTrack& track : diskette.tracks) EXPECT_EQ(track_bound_passed(track), nullptr);
    // What the reader keeps of its own: one fill of 8 KB for every IMD sector of E5h; a TD0's
    // unpacked image, at most 48 bytes for a byte of the stream (a match of 60 bytes takes at
    // least a bit of its symbol and 9 of its position).
    const std::size_t own = row.reader == read_imd_image   ? 8192
                            : row.reader == read_td0_image ? 48 * image.bytes.size()
                                                           : 0;
    EXPECT_LE(diskette.data.size(), own);
  }
}

// The bounds themselves, at their edge: a track of 255 sectors and one of 64 KB are read, one
// sector or 128 bytes more are refused, in every format whose headers can say so. A track's data
// are what reads of its sectors return, each at its size code's length, however much of it the
// image holds: a D88 or a DSK that holds a sector short claims it whole.
TEST(ImageBounds, ATrackIsRefusedOneSectorOr128BytesBeyondItsBound) {
  DisketteTrack track;
  for (int r = 0; r < 255; ++r) track.sectors.push_back({.id = {0, 0, static_cast<std::uint8_t>(r), 0}});
  EXPECT_EQ(track_bound_passed(track), nullptr);
  track.sectors.push_back({.id = {0, 0, 255, 0}});
  EXPECT_EQ(track_bound_passed(track), &too_many_sectors_fault);

  track.sectors.resize(8);
  for (DisketteSector& sector : track.sectors) sector.id.size_code = 6;
  track.sectors.push_back({.id = {0, 0, 8, 6}, .data_unavailable = true});  // returns nothing
  EXPECT_EQ(track_bound_passed(track), nullptr);
  track.sectors.push_back({.id = {0, 0, 9, 0}});
  EXPECT_EQ(track_bound_passed(track), &too_much_track_data_fault);

  // A track of 8 sectors of 8 KB, and the same with a ninth sector of 128 bytes; held whole, and
  // held without a byte of data.
  const auto diskette_of = [](int sectors_of_8kb, std::size_t held) {
    Diskette diskette;
    diskette.data.assign(8192, 0x5A);
    DisketteTrack shape;
    for (int r = 1; r <= sectors_of_8kb; ++r)
      shape.sectors.push_back({.id = {0, 0, static_cast<std::uint8_t>(r), 6}, .data_length = held});
    diskette.tracks.push_back(shape);
    return diskette;
  };
  struct Writer {
    const char* what;
    ImageReader reader;
    Bytes (*write)(const Diskette&);
    std::size_t held;  // of each sector
  };
  const Writer writers[] = {
      {"IMD", read_imd_image, [](const Diskette& d) { return imd_image(d, {.compress = true}); }, 8192},
      {"D88", read_d88_image, [](const Diskette& d) { return d88_image(d); }, 8192},
      {"TD0", read_td0_image, [](const Diskette& d) { return td0_image(d); }, 8192},
      {"D88 held short", read_d88_image, [](const Diskette& d) { return d88_image(d); }, 0},
      {"EDSK held short", read_edsk_image, [](const Diskette& d) { return edsk_image(d); }, 0},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.what);
    for (bool over : {false, true}) {
      Diskette diskette = diskette_of(8, writer.held);
      const std::size_t ninth_held = std::min<std::size_t>(writer.held, 128);
      if (over) diskette.tracks[0].sectors.push_back({.id = {0, 0, 9, 0}, .data_length = ninth_held});
      const Bytes file = writer.write(diskette);
      MemoryByteSource source(file);
      Diskette read;
      const ImageReading reading = writer.reader(source, {}, read);
      if (!over) {
        ASSERT_EQ(reading.verdict, ImageVerdict::read);
        EXPECT_EQ(count_of(read).data, 8 * writer.held);
      } else {
        EXPECT_EQ(reading.verdict, ImageVerdict::broken);
        EXPECT_STREQ(reading.fault.shift_jis(), too_much_track_data_fault.shift_jis());
      }
    }
  }
}

// A stop asked before a read or while it goes on (the flag is read at least once a track) ends
// it with "stopped", whatever the format.
TEST(ImageBounds, EverySectorReaderStopsWhenAsked) {
  const Diskette diskette = formatted_exchange_diskette(256, 2);
  struct Row {
    const char* what;
    ImageReader reader;
    Bytes file;
  };
  const Row rows[] = {
      {"IMD", read_imd_image, imd_image(diskette)},
      {"D88", read_d88_image, d88_image(diskette)},
      {"raw", read_raw_image, raw_image(diskette, RawLayout::compact)},
      {"TD0", read_td0_image, td0_image(diskette, {.advanced_compression = true})},
      {"EDSK", read_edsk_image, edsk_image(diskette)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (bool stop : {false, true}) {
      const std::atomic<bool> flag = stop;
      MemoryByteSource source(row.file);
      Diskette read;
      const ImageReading reading = row.reader(source, {.stop = &flag}, read);
      EXPECT_EQ(reading.verdict, stop ? ImageVerdict::stopped : ImageVerdict::read);
      EXPECT_EQ(reading.fault.utf8, nullptr);
    }
  }
}

}  // namespace
