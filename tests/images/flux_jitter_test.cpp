// Flux under jitter: intervals scaled by a random 1 +/- N % (a wobbling drive) or transitions
// shifted by up to +/- X ns, written by the flux writer, and a real capture with the same put on
// its flux. Tracks the first reading leaves with sectors bad are read again with other clock
// settings until they read whole, FM with its own legal intervals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "images/diskette_image.h"
#include "tests/support/temporary_directory.h"
#include "tools/exchange_diskette.h"
#include "tools/flux_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The 8-inch diskette: cylinder 0 head 0 FM 26 x 128, every other track MFM 26 x 256.
Diskette eight_inch(int cylinders) {
  Diskette diskette = formatted_exchange_diskette(256, cylinders);
  fill_with_pattern(diskette);
  return diskette;
}

Diskette one_track(const Diskette& diskette, int cylinder, int head) {
  Diskette track = diskette;
  std::erase_if(track.tracks, [&](const DisketteTrack& t) { return t.cylinder != cylinder || t.head != head; });
  return track;
}

// The sectors written that read back with a good CRC and their data; none reads good otherwise.
std::size_t good_sectors(const Diskette& written, const Diskette& read) {
  std::size_t good = 0;
  for (const DisketteTrack& track : read.tracks)
    for (const DisketteSector& sector : track.sectors) {
      if (sector.data_crc_error || sector.data_unavailable) continue;
      bool found = false;
      for (const DisketteTrack& was : written.tracks)
        for (const DisketteSector& meant : was.sectors)
          if (was.cylinder == track.cylinder && was.head == track.head && sector_id_key(meant.id) == sector_id_key(sector.id)) {
            EXPECT_EQ(sector_bytes(read, sector, sector.data_length), sector_bytes(written, meant, meant.data_length))
                << track.cylinder << "/" << track.head << " R" << int{sector.id.record};
            found = true;
          }
      EXPECT_TRUE(found) << "a sector of an ID never written";
      good += found ? 1 : 0;
    }
  return good;
}

std::size_t sectors_of(const Diskette& diskette) {
  std::size_t sectors = 0;
  for (const DisketteTrack& track : diskette.tracks) sectors += track.sectors.size();
  return sectors;
}

std::size_t good_read_back(const Diskette& written, const FluxWriting& writing) {
  const Bytes scp = scp_image(written, writing);
  MemoryByteSource source(scp);
  Diskette read;
  EXPECT_EQ(read_scp_image(source, {}, read).verdict, ImageVerdict::read);
  return good_sectors(written, read);
}

// Each of these lost most of its sectors or all of them to the first reading alone.
TEST(FluxJitter, TracksReadWholeUnderJitterThatTheFirstReadingLoses) {
  const Diskette diskette = eight_inch(2);
  const Diskette fm = one_track(diskette, 0, 0), mfm = one_track(diskette, 1, 0);
  struct JitterRow {
    const char* what;
    const Diskette& track;
    FluxWriting writing;
  };
  const JitterRow table[] = {
      {"FM, intervals +/-14 %, 3 revolutions", fm, {.revolutions = 3, .interval_jitter = 0.14}},
      {"FM, intervals +/-14 %, 1 revolution", fm, {.revolutions = 1, .interval_jitter = 0.14, .seed = 2}},
      {"FM, transitions +/-500 ns", fm, {.revolutions = 1, .jitter_ns = 500, .seed = 3}},
      {"MFM, intervals +/-12 %", mfm, {.revolutions = 1, .interval_jitter = 0.12, .seed = 4}},
      {"MFM, transitions +/-300 ns", mfm, {.revolutions = 1, .jitter_ns = 300, .seed = 5}},
  };
  for (const JitterRow& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(good_read_back(row.track, row.writing), 26u);
  }
}

TEST(FluxJitter, TheFull8InchDisketteReadsWholeAtEightPercent) {
  const Diskette diskette = eight_inch(77);
  EXPECT_EQ(good_read_back(diskette, {.revolutions = 3, .interval_jitter = 0.08}), 4004u);
}

// The real 360K capture (3 revolutions a track) with its intervals scaled by +/-10 %: the first
// reading alone keeps about 60 of its 720 sectors.
TEST(FluxJitter, ARealCaptureAtTenPercentKeepsNearlyAllItsSectors) {
  const std::string folder = std::string(TARVEXIN_REALDATA_DIR) + "/flux/fluxfox/";
  if (!file_exists(folder + "sector_test_kryoflux_360k.zip")) GTEST_SKIP() << "no " << folder << " here";
  TemporaryDirectory unpacked;
  const std::string command = "unzip -q -o " + folder + "sector_test_kryoflux_360k.zip -d " + unpacked.path();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::map<std::string, Bytes> jittered;
  for (int cylinder = 0; cylinder < 40; ++cylinder)
    for (int head = 0; head < 2; ++head) {
      const std::string name = "track" + std::string(cylinder < 10 ? "0" : "") + std::to_string(cylinder) + "." +
                               std::to_string(head) + ".raw";
      const std::string stream = read_file(unpacked / name);
      jittered[name] = jittered_kryoflux_stream(Bytes(stream.begin(), stream.end()), {.interval_jitter = 0.10});
    }
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> beside(jittered.begin(), jittered.end());
  MemoryByteSource source(jittered.begin()->second, jittered.begin()->first, beside);
  Diskette read;
  ASSERT_EQ(read_kryoflux_image(source, {}, read).verdict, ImageVerdict::read);
  EXPECT_EQ(sectors_of(read), 720u);
  // The dump: sector k (in cylinder, head and record order) is 512 bytes of k & FFh.
  const std::string dump = read_file(folder + "sector_test_360k.img");
  std::size_t good = 0;
  for (const DisketteTrack& track : read.tracks)
    for (const DisketteSector& sector : track.sectors) {
      if (sector.data_crc_error || sector.data_unavailable) continue;
      const std::size_t at = ((std::size_t{sector.id.cylinder} * 2 + sector.id.head) * 9 + sector.id.record - 1) * 512;
      ASSERT_LE(at + 512, dump.size());
      const Bytes data = sector_bytes(read, sector, 512);
      EXPECT_EQ(std::string(data.begin(), data.end()), dump.substr(at, 512));
      ++good;
    }
  EXPECT_GE(good, 700u);
}

}  // namespace
