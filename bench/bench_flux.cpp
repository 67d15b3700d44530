// The flux decoder's speed in intervals a second: one track's revolution from memory through
// clock recovery, marks and fields, clean or under jitter that makes the decoder read it again;
// a whole 77-cylinder SCP image from memory, every track; and files made to cost work (their
// time a megabyte of what they claim to hold).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "images/flux_decoder.h"
#include "tools/exchange_diskette.h"
#include "tools/flux_writer.h"

namespace {

constexpr double scp_tick_ns = 25;

class MemoryFlux final : public FluxTrack {
 public:
  explicit MemoryFlux(const std::vector<std::uint32_t>& intervals) : intervals_(intervals) {}
  int revolutions() const override { return 1; }
  void rewind(int) override { at_ = 0; }
  std::size_t next(std::span<std::uint32_t> out) override {
    const std::size_t count = std::min(out.size(), intervals_.size() - at_);
    std::copy_n(intervals_.begin() + static_cast<std::ptrdiff_t>(at_), count, out.begin());
    at_ += count;
    return count;
  }

 private:
  const std::vector<std::uint32_t>& intervals_;
  std::size_t at_ = 0;
};

Diskette patterned(int data_sector_size, int cylinders) {
  Diskette diskette = formatted_exchange_diskette(data_sector_size, cylinders);
  fill_with_pattern(diskette);
  return diskette;
}

// Decodes the track's flux from memory every iteration: the sectors of the last decoding.
std::vector<DisketteSector> decode_every_iteration(benchmark::State& state, const TrackFlux& flux) {
  DisketteTrack out;
  for (auto _ : state) {
    MemoryFlux source(flux.intervals);
    Diskette decoded;
    out = {};
    decode_flux_track(source, {scp_tick_ns, false}, {}, decoded, out);
    benchmark::DoNotOptimize(decoded.data.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * flux.intervals.size()));
  return out.sectors;
}

// One revolution of a track: args are the cylinder (0: the FM track of head 0), the data sector
// size and whether the capture has jitter and a 300 rpm drive.
void decode_one_revolution(benchmark::State& state) {
  const int cylinder = static_cast<int>(state.range(0));
  const Diskette diskette = patterned(static_cast<int>(state.range(1)), 2);
  const FluxWriting writing = state.range(2) != 0 ? FluxWriting{.revolutions = 1, .drive_rpm = 300, .jitter_ns = 120}
                                                  : FluxWriting{.revolutions = 1};
  const DisketteTrack& track = *std::find_if(diskette.tracks.begin(), diskette.tracks.end(),
                                             [&](const DisketteTrack& t) { return t.cylinder == cylinder && t.head == 0; });
  const TrackFlux flux = track_flux(diskette, track, writing, scp_tick_ns);
  const std::size_t sectors = decode_every_iteration(state, flux).size();
  state.SetLabel(std::to_string(flux.intervals.size()) + " intervals, " + std::to_string(sectors) + " sectors");
}
BENCHMARK(decode_one_revolution)
    ->ArgNames({"cylinder", "size", "captured"})
    ->Args({0, 256, 0})
    ->Args({1, 256, 0})
    ->Args({1, 512, 0})
    ->Args({1, 1024, 0})
    ->Args({1, 256, 1})
    ->Unit(benchmark::kMicrosecond);

// A whole SCP image of 3 revolutions a track, read from memory: the conversion's work before
// its first sector (every track decoded, each until a revolution is all good).
void read_whole_scp(benchmark::State& state) {
  const std::vector<std::uint8_t> scp = scp_image(patterned(static_cast<int>(state.range(0)), 77));
  std::size_t sectors = 0;
  for (auto _ : state) {
    MemoryByteSource source(scp);
    Diskette diskette;
    read_scp_image(source, {}, diskette);
    sectors = 0;
    for (const DisketteTrack& track : diskette.tracks) sectors += track.sectors.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scp.size()));
  state.SetLabel(std::to_string(scp.size()) + " bytes, " + std::to_string(sectors) + " sectors");
}
BENCHMARK(read_whole_scp)->ArgName("size")->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// One MFM track of 26 x 256 under jitter the first reading loses sectors to, so that it is read
// again (3 revolutions): args are the intervals' jitter in % and the transitions' in ns.
void decode_jittered_track(benchmark::State& state) {
  const Diskette diskette = patterned(256, 2);
  const FluxWriting writing = {.revolutions = 3,
                               .jitter_ns = static_cast<double>(state.range(1)),
                               .interval_jitter = static_cast<double>(state.range(0)) / 100};
  const DisketteTrack& track = diskette.tracks[2];
  const TrackFlux flux = track_flux(diskette, track, writing, scp_tick_ns);
  const std::vector<DisketteSector> sectors = decode_every_iteration(state, flux);
  const auto good = std::count_if(sectors.begin(), sectors.end(),
                                  [](const DisketteSector& s) { return !s.data_crc_error && !s.data_unavailable; });
  state.SetLabel(std::to_string(flux.intervals.size()) + " intervals, " + std::to_string(good) + " good sectors");
}
BENCHMARK(decode_jittered_track)
    ->ArgNames({"interval_percent", "shift_ns"})
    ->Args({10, 0})
    ->Args({16, 0})
    ->Args({0, 400})
    ->Args({0, 900})
    ->Unit(benchmark::kMillisecond);

// A file of which only the first bytes are held, the rest zeros: a sparse file.
class SparseSource final : public ByteSource {
 public:
  explicit SparseSource(const SparseFile& file) : file_(file) {}
  std::uint64_t size() const override { return file_.size; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > file_.size || out.size() > file_.size - offset) return false;
    std::fill(out.begin(), out.end(), 0);
    if (offset < file_.bytes.size())
      std::copy_n(file_.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                  std::min<std::size_t>(out.size(), file_.bytes.size() - static_cast<std::size_t>(offset)), out.begin());
    return true;
  }
  std::span<const std::uint8_t> bytes() override { return file_.bytes; }
  std::unique_ptr<ByteSource> open_beside(std::string_view) override { return nullptr; }
  std::string_view file_name() const override { return "hostile"; }

 private:
  const SparseFile& file_;
};

// Hostile files: 0, SCP of 2 GB of overflow words, every revolution the same; 1, each its own;
// 2, SCP of 2.5 MB of noise, every revolution of a track the same; 3, each its own; 4, a
// KryoFlux stream of noise, its intervals a byte each; 5, HFE of 77 cylinders whose every cell
// holds a transition. The time is given per MB of the file.
void read_hostile_file(benchmark::State& state) {
  const auto kind = state.range(0);
  SparseFile file;
  if (kind <= 1) file = overflow_scp(std::uint64_t{2} << 30, kind == 0);
  if (kind == 2 || kind == 3) file.bytes = noise_scp(2'500'000, kind == 2 ? 255 : 5, kind == 2);
  if (kind == 4) {
    Diskette diskette;
    add_formatted_track(diskette, 0, 0, false, 1, 26);
    const auto set = kryoflux_set(diskette, {.revolutions = 5});
    file.bytes = jittered_kryoflux_stream(set.begin()->second, {.revolutions = 5, .interval_jitter = 0.9});
  }
  if (kind == 5) {
    file.bytes = hfe_image(patterned(256, 77), HfeVersion::v1);
    std::fill(file.bytes.begin() + 1024, file.bytes.end(), 0xFF);
  }
  file.size = std::max<std::uint64_t>(file.size, file.bytes.size());
  const ImageReader reader = kind == 4 ? read_kryoflux_image : kind == 5 ? read_hfe_image : read_scp_image;
  ImageVerdict verdict = ImageVerdict::not_this_format;
  for (auto _ : state) {
    SparseSource source(file);
    Diskette diskette;
    verdict = reader(source, {}, diskette).verdict;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
  state.SetLabel(std::to_string(file.size) + " bytes claimed, " + std::to_string(file.bytes.size()) + " held, " +
                 (verdict == ImageVerdict::read ? "read" : verdict == ImageVerdict::broken ? "broken" : "other"));
}
BENCHMARK(read_hostile_file)->ArgName("kind")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
