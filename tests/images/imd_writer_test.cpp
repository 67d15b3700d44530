// The IMD writer: the exact bytes of ImageDisk's header, comment and track records; a diskette
// with every mark and fault read back alike; the mode of every density and rate; sector data
// held shorter or longer than its size; and what the format cannot hold, left out and noted.
#include "images/imd_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/image_bytes.h"
#include "tools/exchange_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The file read back by the IMD reader; the diskette points into the file's bytes.
Diskette read_back(const Bytes& file) {
  MemoryByteSource source(file);
  Diskette diskette;
  EXPECT_EQ(read_imd_image(source, {}, diskette).verdict, ImageVerdict::read);
  return diskette;
}

DisketteSector sector_of(Diskette& diskette, SectorId id, std::vector<std::uint8_t> data) {
  DisketteSector sector;
  sector.id = id;
  sector.data_offset = diskette.data.size();
  sector.data_length = data.size();
  diskette.data.insert(diskette.data.end(), data.begin(), data.end());
  return sector;
}

Bytes bytes_of(const Diskette& diskette, const DisketteSector& sector) {
  return sector_bytes(diskette, sector, sector.data_length);
}

TEST(ImdWriter, WritesImageDisksHeaderLineTheCommentAndTracksInCylinderAndHeadOrder) {
  Diskette diskette;
  Bytes counting(256);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  // Head 1 comes first in the record; its sectors carry an ID of another cylinder and head, and two sizes.
  DisketteTrack head_1;
  head_1.cylinder = 0;
  head_1.head = 1;
  DisketteSector elsewhere = sector_of(diskette, {5, 0, 1, 0}, Bytes(128, 0x11));
  elsewhere.deleted_data = elsewhere.data_crc_error = true;
  head_1.sectors = {elsewhere, sector_of(diskette, {0, 1, 2, 1}, counting)};
  DisketteTrack head_0;
  head_0.data_rate = 300;
  DisketteSector blank = sector_of(diskette, {0, 0, 2, 0}, Bytes(128, 0xE5));
  blank.single_density = true;
  DisketteSector unreadable = sector_of(diskette, {0, 0, 1, 0}, {});
  unreadable.single_density = unreadable.data_unavailable = true;
  head_0.sectors = {blank, unreadable};
  diskette.tracks = {head_1, head_0};

  const ImdWriting writing{.compress = true, .written = {2024, 3, 7, 9, 5, 3}, .comment = {"first", "a\x1a\tb"}};
  std::string expected = "IMD 1.18: 07/03/2024  9:05:03\r\nfirst\r\na??b\r\n\x1a";
  // FM at 300 kbit/s; R2 filled with E5h, R1 without data.
  expected += std::string("\x01\x00\x00\x02\x00" "\x02\x01" "\x02\xE5" "\x00", 10);
  // MFM at the rate not recorded, 500; both maps and a length table; deleted with a CRC error,
  // compressed; then the 256 bytes as they are.
  expected += std::string("\x03\x00\xC1\x02\xFF" "\x01\x02" "\x05\x00" "\x00\x01" "\x80\x00\x00\x01"
                          "\x08\x11" "\x01", 18);
  expected += std::string(counting.begin(), counting.end());
  const Bytes file = imd_image(diskette, writing);
  EXPECT_EQ(std::string(file.begin(), file.end()), expected);
}

// The tracks reversed in the record go into the file in cylinder and head order.
TEST(ImdWriter, EveryMarkFaultIdAndSizeReadsBackAsTheDisketteHasIt) {
  Diskette diskette = formatted_exchange_diskette(256, 3);
  put_image_faults(diskette);
  put_sector_bytes(diskette, 1, 1, 5, Bytes{1, 2, 3});
  std::reverse(diskette.tracks.begin(), diskette.tracks.end());
  for (const ImdWriting& writing :
       {ImdWriting{}, ImdWriting{.compress = true}, ImdWriting{.cylinder_map = true, .head_map = true}}) {
    const Bytes file = imd_image(diskette, writing);
    const Diskette again = read_back(file);
    expect_same_sectors(diskette, again);
    for (const DisketteTrack& track : again.tracks) EXPECT_EQ(track.data_rate, 500);
  }
}

TEST(ImdWriter, TheModeIsTheDensityAtTheNearestOfTheThreeRates) {
  const struct {
    int rate;
    std::uint8_t fm_mode;
  } table[] = {
      {500, 0}, {300, 1}, {250, 2},
      {data_rate_not_recorded, 0},  // raw, D88, a plain DSK: the 8-inch rate
      {1000, 0},                    // no faster mode
      {417, 0},                     // 500 read at 300 rpm from a 360 rpm diskette
      {399, 1}, {276, 1}, {274, 2}, {200, 2}, {-5, 2},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(imd_mode(true, row.rate), row.fm_mode);
    EXPECT_EQ(imd_mode(false, row.rate), row.fm_mode + 3);
  }
}

// A track whose image records no density (every sector said MFM, as some D88 writers and a
// plain DSK have it) is written in the density the diskette's type records it in, when the type
// is given; a track whose density is recorded keeps it.
TEST(ImdWriter, ADensityTheImageDoesNotRecordIsTheTypes) {
  Diskette diskette = formatted_diskette(DisketteType::diskette_2, 256, 2);
  for (DisketteTrack& track : diskette.tracks) {
    track.density_recorded = track.cylinder != 1 || track.head != 1;
    for (DisketteSector& sector : track.sectors) sector.single_density = false;
  }
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed);
    ImdWriting writing;
    if (typed) writing.unrecorded_densities = geometry_of(DisketteType::diskette_2, 256);
    const Diskette read = read_back(imd_image(diskette, writing));
    ASSERT_EQ(read.tracks.size(), 4u);
    for (const DisketteTrack& track : read.tracks)
      for (const DisketteSector& sector : track.sectors)
        EXPECT_EQ(sector.single_density, typed && track.cylinder == 1 && track.head == 1)
            << track.cylinder << "/" << track.head;
  }
}

// A read returns the held bytes up to the size code's length, and 00h where they end early.
TEST(ImdWriter, DataHeldShorterOrLongerThanItsSizeIsWrittenAsAReadReturnsIt) {
  Diskette diskette;
  Bytes longer(300);
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<std::uint8_t>(i * 7);
  DisketteTrack track;
  DisketteSector shorter = sector_of(diskette, {0, 0, 1, 0}, Bytes(100, 0xAB));
  shorter.data_crc_error = true;
  DisketteSector empty = sector_of(diskette, {0, 0, 3, 0}, {});
  track.sectors = {shorter, sector_of(diskette, {0, 0, 2, 1}, longer), empty};
  diskette.tracks = {track};
  for (const ImdWriting& writing : {ImdWriting{}, ImdWriting{.compress = true}}) {
    const Bytes file = imd_image(diskette, writing);
    const Diskette again = read_back(file);
    ASSERT_EQ(again.tracks.size(), 1u);
    const auto& sectors = again.tracks[0].sectors;
    ASSERT_EQ(sectors.size(), 3u);
    Bytes padded(100, 0xAB);
    padded.resize(128, 0x00);
    EXPECT_EQ(bytes_of(again, sectors[0]), padded);
    EXPECT_TRUE(sectors[0].data_crc_error);
    EXPECT_EQ(bytes_of(again, sectors[1]), Bytes(longer.begin(), longer.begin() + 256));
    EXPECT_EQ(bytes_of(again, sectors[2]), Bytes(128, 0x00));
  }
}

DisketteTrack track_of(Diskette& diskette, int cylinder, int head, int sectors, std::uint8_t size_code = 0) {
  DisketteTrack track;
  track.cylinder = cylinder;
  track.head = head;
  for (int r = 1; r <= sectors; ++r)
    track.sectors.push_back(sector_of(diskette, {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                                                  static_cast<std::uint8_t>(r), size_code},
                                      Bytes(sector_length(size_code), static_cast<std::uint8_t>(r))));
  return track;
}

TEST(ImdWriter, WhatTheFormatCannotHoldIsLeftOutAndEveryOddityNoted) {
  const struct {
    const char* what;
    std::function<void(Diskette&)> build;
    std::vector<std::string> notes;
    std::vector<std::size_t> sectors_written;  // per track in the file
    bool first_track_fm = false;
  } table[] = {
      {"a sound diskette", [](Diskette& d) { d.tracks = {track_of(d, 0, 0, 3), track_of(d, 0, 1, 2)}; }, {}, {3, 2}},
      {"a missing track",
       [](Diskette& d) {
         DisketteTrack missing;
         missing.cylinder = 1;
         missing.missing = true;
         d.tracks = {track_of(d, 0, 0, 3), missing, track_of(d, 2, 0, 3)};
       },
       {"missing track: cylinder 1 head 0"}, {3, 3}},
      {"readings that differ",
       [](Diskette& d) {
         d.tracks = {track_of(d, 4, 1, 3)};
         d.tracks[0].sectors[2].data_conflict = true;
       },
       {"readings differ: cylinder 4 head 1 sector C4 H1 R3 N0 (the first good one is written)"}, {3}},
      {"a sector of 16 KB",
       [](Diskette& d) {
         d.tracks = {track_of(d, 0, 0, 3)};
         d.tracks[0].sectors[1].id.size_code = 7;
       },
       {"left out: cylinder 0 head 0 sector C0 H0 R2 N7 (ImageDisk holds sectors of 128 to 8192 bytes)"}, {2}},
      {"300 sectors on a track",
       [](Diskette& d) {
         d.tracks = {track_of(d, 0, 0, 255)};
         for (int more = 0; more < 45; ++more) {
           DisketteSector sector = d.tracks[0].sectors[static_cast<std::size_t>(more)];
           sector.id.head = 1;
           d.tracks[0].sectors.push_back(sector);
         }
       },
       {"left out: cylinder 0 head 0, 45 sectors after the 255th (ImageDisk holds 255 to a track)"}, {255}},
      {"more FM sectors than MFM",
       [](Diskette& d) {
         d.tracks = {track_of(d, 0, 0, 3)};
         d.tracks[0].sectors[1].single_density = d.tracks[0].sectors[2].single_density = true;
       },
       {"cylinder 0 head 0: 2 FM and 1 MFM sectors, all written as FM (ImageDisk keeps one density to a track)"},
       {3}, true},
      {"as many FM as MFM: the first sector's",
       [](Diskette& d) {
         d.tracks = {track_of(d, 0, 0, 2)};
         d.tracks[0].sectors[1].single_density = true;
       },
       {"cylinder 0 head 0: 1 FM and 1 MFM sectors, all written as MFM (ImageDisk keeps one density to a track)"},
       {2}},
      {"a cylinder beyond 255 and a head 2",
       [](Diskette& d) { d.tracks = {track_of(d, 256, 0, 1), track_of(d, 0, 0, 1), track_of(d, 3, 2, 1)}; },
       {"left out: the track at cylinder 3 head 2 (ImageDisk holds cylinders 0 to 255, heads 0 and 1)",
        "left out: the track at cylinder 256 head 0 (ImageDisk holds cylinders 0 to 255, heads 0 and 1)"},
       {1}},
      {"two tracks at one place",
       [](Diskette& d) { d.tracks = {track_of(d, 1, 0, 2), track_of(d, 1, 0, 3)}; },
       {"left out: a second track at cylinder 1 head 0"}, {2}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Diskette diskette;
    row.build(diskette);
    EXPECT_EQ(imd_export_notes(diskette), row.notes);
    const Bytes file = imd_image(diskette);
    const Diskette again = read_back(file);
    std::vector<std::size_t> written;
    for (const DisketteTrack& track : again.tracks) written.push_back(track.sectors.size());
    EXPECT_EQ(written, row.sectors_written);
    ASSERT_FALSE(again.tracks.empty());
    for (const DisketteSector& sector : again.tracks[0].sectors) EXPECT_EQ(sector.single_density, row.first_track_fm);
  }
}

}  // namespace
