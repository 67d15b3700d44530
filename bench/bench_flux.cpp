// The flux decoder's speed in intervals a second: one track's revolution from memory through
// clock recovery, marks and fields; and a whole 77-cylinder SCP image from memory, every track.
#include <benchmark/benchmark.h>

#include <algorithm>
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
  std::size_t sectors = 0;
  for (auto _ : state) {
    MemoryFlux source(flux.intervals);
    Diskette decoded;
    DisketteTrack out;
    decode_flux_track(source, {scp_tick_ns, false}, {}, decoded, out);
    sectors = out.sectors.size();
    benchmark::DoNotOptimize(decoded.data.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * flux.intervals.size()));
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

}  // namespace

BENCHMARK_MAIN();
