// The work a flux image costs: files made to cost days (revolutions sharing their flux, streams
// of nothing but overflow words, noise) are refused or read in proportion to their size; a file
// cut short while it is read is broken, never a quieter image; a stop asked for ends any reading;
// and a track is given up on when it holds more than a real one carries.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "images/diskette_image.h"
#include "images/flux_decoder.h"
#include "tests/images/flux_test_source.h"
#include "tools/exchange_diskette.h"
#include "tools/flux_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t two_gigabytes = std::uint64_t{2} << 30;
// What an SCP reader reads before any flux: the signature, the header, 168 track headers of
// 255 revolutions.
constexpr std::uint64_t scp_headers = 3 + 0x2B0 + 168 * (4 + 12 * 255);
constexpr std::size_t decoder_readings = 11;  // the first and 2 x 5 more

Diskette patterned(int cylinders) {
  Diskette diskette = formatted_exchange_diskette(256, cylinders);
  fill_with_pattern(diskette);
  return diskette;
}

// Revolutions that share their flux are refused after the headers alone; flux without
// transitions ends its revolution within its chunk of 8 KB, so a sparse file of 2 GB of holes
// costs no more than its revolutions; noise is read no more often than a track is.
TEST(FluxBounds, HostileScpFilesAreRefusedOrReadInProportionToTheirSize) {
  const SparseFile shared_overflow = overflow_scp(two_gigabytes, true), overflow = overflow_scp(two_gigabytes, false);
  const Bytes shared_noise = noise_scp(2'500'000, 255, true), noise = noise_scp(2'500'000, 5, false);
  const std::string shared_fault = "二つの周回が同じフラックスデータを指しています"_sjis;
  struct HostileRow {
    const char* what;
    std::span<const std::uint8_t> bytes;
    std::uint64_t size;
    std::optional<std::string> fault;  // at the second revolution of the first track
    std::uint64_t most_read;
  };
  const HostileRow table[] = {
      {"overflow words alone, 2 GB claimed, all shared", shared_overflow.bytes, shared_overflow.size, shared_fault, scp_headers},
      {"2.5 MB of noise, shared by the revolutions of a track", shared_noise, shared_noise.size(), shared_fault, scp_headers},
      {"overflow words alone, each revolution its own", overflow.bytes, overflow.size, std::nullopt,
       scp_headers + 168 * 255 * 8192},
      {"noise, each revolution its own", noise, noise.size(), std::nullopt, decoder_readings * noise.size()},
  };
  for (const HostileRow& row : table) {
    SCOPED_TRACE(row.what);
    TestByteSource source(row.bytes, row.size);
    Diskette diskette;
    const ImageReading reading = read_scp_image(source, {}, diskette);
    if (row.fault) {
      ASSERT_EQ(reading.verdict, ImageVerdict::broken);
      EXPECT_EQ(std::string(reading.fault.shift_jis()), *row.fault);
      EXPECT_EQ(reading.fault_offset, 0x2B0 + 4 + 12u);
      EXPECT_EQ(source.bytes_read, row.most_read);
      continue;
    }
    ASSERT_EQ(reading.verdict, ImageVerdict::read);
    EXPECT_EQ(diskette.tracks.size(), 168u);
    for (const DisketteTrack& track : diskette.tracks) EXPECT_TRUE(track.sectors.empty());
    EXPECT_LE(source.bytes_read, row.most_read);
    EXPECT_LE(source.bytes_read, decoder_readings * row.size);
  }
}

TEST(FluxBounds, AFileCutShortWhileItIsReadIsBroken) {
  const Diskette diskette = patterned(2);
  const Bytes scp = scp_image(diskette);
  const Bytes hfe = hfe_image(diskette, HfeVersion::v1);
  const Bytes stream = kryoflux_set(diskette).begin()->second;
  struct CutRow {
    const char* what;
    ImageReader reader;
    const Bytes& file;
    std::uint64_t cut;
    std::string fault;
    std::optional<std::uint64_t> offset;  // nothing: within the chunk the cut falls in
  };
  const CutRow table[] = {
      {"SCP", read_scp_image, scp, scp.size() - 1000, "フラックスデータがファイルの終わりを越えています"_sjis, std::nullopt},
      {"HFE", read_hfe_image, hfe, hfe.size() - 1000, "トラックデータがファイルの終わりを越えています"_sjis, 512 + 4},
      {"KryoFlux", read_kryoflux_image, stream, stream.size() - 1000, "ストリームファイルを読めません"_sjis, 0},
  };
  for (const CutRow& row : table) {
    SCOPED_TRACE(row.what);
    TestByteSource source(row.file);
    source.cut_at = row.cut;
    Diskette read;
    const ImageReading reading = row.reader(source, {.every_revolution = true}, read);  // as the export reads
    ASSERT_EQ(reading.verdict, ImageVerdict::broken);
    EXPECT_EQ(std::string(reading.fault.shift_jis()), row.fault);
    if (row.offset) {
      EXPECT_EQ(reading.fault_offset, *row.offset);
    } else {
      EXPECT_LE(reading.fault_offset, row.cut);
      EXPECT_GT(reading.fault_offset + 8192, row.cut);
    }
  }
}

// Before the image is read and at any read while it is: the 2 GB file of overflow words, that
// would take 351 MB of reads, stops at once.
TEST(FluxBounds, AStopAskedForEndsTheReadingOfEveryFormat) {
  const Diskette diskette = patterned(3);
  const FluxWriting jittered = {.interval_jitter = 0.12};
  const Bytes scp = scp_image(diskette, jittered);
  const Bytes hfe = hfe_image(diskette, HfeVersion::v3);
  const Bytes stream = kryoflux_set(diskette, jittered).begin()->second;
  const SparseFile overflow = overflow_scp(two_gigabytes, false);
  struct StopRow {
    const char* what;
    ImageReader reader;
    std::span<const std::uint8_t> file;
    std::uint64_t size;
    std::vector<std::uint64_t> stop_at_reads;  // 0: before the reading
  };
  const StopRow table[] = {
      {"SCP, its tracks read again", read_scp_image, scp, scp.size(), {0, 3, 40}},
      {"SCP of overflow words", read_scp_image, overflow.bytes, overflow.size, {0, 3, 400}},
      {"HFE", read_hfe_image, hfe, hfe.size(), {0, 4, 5}},
      {"KryoFlux, its track read again", read_kryoflux_image, stream, stream.size(), {0, 2, 3}},
  };
  for (const StopRow& row : table)
    for (std::uint64_t at : row.stop_at_reads) {
      SCOPED_TRACE(::testing::Message() << row.what << ", stop at read " << at);
      std::atomic<bool> stop = at == 0;
      TestByteSource source(row.file, row.size);
      source.stop = &stop;
      source.stop_after_reads = at;
      Diskette read;
      EXPECT_EQ(row.reader(source, {.stop = &stop}, read).verdict, ImageVerdict::stopped);
      EXPECT_LE(source.reads, std::max<std::uint64_t>(at, 3));
    }
}

// A track's flux made of other tracks, one a revolution, and the intervals the decoder takes.
class JoinedFlux final : public FluxTrack {
 public:
  void add(const TrackFlux& flux) {
    for (std::size_t start : flux.revolution_starts) starts_.push_back(intervals_.size() + start);
    intervals_.insert(intervals_.end(), flux.intervals.begin(), flux.intervals.end());
  }
  int revolutions() const override { return static_cast<int>(starts_.size()); }
  void rewind(int revolution) override {
    at_ = starts_[static_cast<std::size_t>(revolution)];
    end_ = revolution + 1 < revolutions() ? starts_[static_cast<std::size_t>(revolution) + 1] : intervals_.size();
  }
  std::size_t next(std::span<std::uint32_t> out) override {
    const std::size_t count = std::min(out.size(), end_ - at_);
    std::copy_n(intervals_.begin() + static_cast<std::ptrdiff_t>(at_), count, out.begin());
    at_ += count;
    taken += count;
    return count;
  }
  std::size_t size() const { return intervals_.size(); }

  std::size_t taken = 0;

 private:
  std::vector<std::uint32_t> intervals_;
  std::vector<std::size_t> starts_;
  std::size_t at_ = 0, end_ = 0;
};

// Revolutions each of 8 sectors of that size, whose IDs name another cylinder each time.
JoinedFlux renumbered_revolutions(int revolutions, std::uint8_t size_code) {
  JoinedFlux flux;
  for (int r = 0; r < revolutions; ++r) {
    Diskette diskette;
    add_formatted_track(diskette, 1, 0, false, size_code, 8);
    for (DisketteSector& sector : diskette.tracks.front().sectors) sector.id.cylinder = static_cast<std::uint8_t>(r);
    flux.add(track_flux(diskette, diskette.tracks.front(), {.revolutions = 1}, 25));
  }
  return flux;
}

TEST(FluxBounds, ATrackOfMoreThanARealOneCarriesIsGivenUp) {
  struct CarryRow {
    const char* what;
    int revolutions;
    std::uint8_t size_code;
    FluxDecoding decoding;
  };
  const CarryRow table[] = {
      {"256 sectors of 128 bytes", 32, 0, FluxDecoding::decoded},
      {"264 sectors of 128 bytes", 33, 0, FluxDecoding::too_many_sectors},
      {"64 KB of sectors", 8, 3, FluxDecoding::decoded},
      {"72 KB of sectors", 9, 3, FluxDecoding::too_many_sectors},
  };
  for (const CarryRow& row : table)
    for (bool every_revolution : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.what << (every_revolution ? ", every revolution" : ""));
      JoinedFlux flux = renumbered_revolutions(row.revolutions, row.size_code);
      Diskette diskette;
      DisketteTrack track;
      EXPECT_EQ(decode_flux_track(flux, {25, false}, {.every_revolution = every_revolution}, diskette, track), row.decoding);
      if (row.decoding == FluxDecoding::decoded) {
        EXPECT_EQ(track.sectors.size(), 8u * static_cast<std::size_t>(row.revolutions));
      }
    }
  const ImageReading given_up = flux_track_reading(FluxDecoding::too_many_sectors, 1234);
  EXPECT_EQ(given_up.verdict, ImageVerdict::broken);
  EXPECT_EQ(given_up.fault_offset, 1234u);
  EXPECT_EQ(std::string(given_up.fault.shift_jis()), "トラックのセクタが多すぎます"_sjis);
}

// However hard a track is to read, it is read no more than the first time and twice five times
// again (each density when none is known), and once when it reads whole the first time.
TEST(FluxBounds, ATrackIsReadAtMostElevenTimes) {
  const Diskette diskette = patterned(2);
  struct ReadingsRow {
    const char* what;
    int cylinder;
    FluxWriting writing;
    std::size_t most_readings;
  };
  const ReadingsRow table[] = {
      {"clean MFM", 1, {.revolutions = 3}, 1},
      {"MFM, intervals +/-20 %", 1, {.revolutions = 3, .interval_jitter = 0.2}, decoder_readings},
      {"FM, transitions +/-900 ns", 0, {.revolutions = 3, .jitter_ns = 900}, decoder_readings},
  };
  for (const ReadingsRow& row : table) {
    SCOPED_TRACE(row.what);
    const DisketteTrack& written = diskette.tracks[static_cast<std::size_t>(row.cylinder) * 2];
    JoinedFlux flux;
    const TrackFlux intervals = track_flux(diskette, written, row.writing, 25);
    flux.add(intervals);
    Diskette read;
    DisketteTrack track;
    EXPECT_EQ(decode_flux_track(flux, {25, false}, {.every_revolution = true}, read, track), FluxDecoding::decoded);
    EXPECT_LE(flux.taken, row.most_readings * flux.size());
  }
}

}  // namespace
