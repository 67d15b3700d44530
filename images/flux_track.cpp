// A track's revolutions in turn through clock recovery into cells, the marks read as their
// fields arrive, and the sectors written once the revolutions are done or every sector seen has
// a good copy.
#include <array>
#include <optional>
#include <vector>

#include "images/flux_cells.h"

namespace {

constexpr std::size_t chunk_intervals = 4096;
// No real revolution comes near this many cells (1 Mbit/s at 300 rpm is 400,000): the rest of
// one that claims more is not read.
constexpr std::uint64_t most_cells_a_revolution = 1'000'000;

// Bit cells counted exactly: each interval is its number of cells.
void put_cells(std::span<const std::uint32_t> intervals, CellStream& cells) {
  CellRun run(cells, intervals.size());
  for (std::uint32_t interval : intervals)
    if (interval > 0) run.transition(interval < CellStream::longest_run ? interval : CellStream::longest_run);
}

}  // namespace

void decode_flux_track(FluxTrack& flux, const FluxTiming& timing, const ImageReadOptions& options,
                       Diskette& diskette, DisketteTrack& track) {
  track.density_recorded = true;
  track.data_rate = data_rate_not_recorded;
  std::array<std::uint32_t, chunk_intervals> chunk;  // filled by next() before it is read
  CellStream cells;
  TrackSectors sectors(options.every_revolution);
  std::optional<ClockRecovery> clock;
  if (timing.exact_cells && timing.tick_ns > 0) track.data_rate = nearest_data_rate(timing.tick_ns);

  const auto feed = [&](std::span<const std::uint32_t> intervals) {
    if (timing.exact_cells) return put_cells(intervals, cells);
    if (!clock) {
      const std::optional<double> cell_ticks = estimate_cell_ticks(intervals, timing.tick_ns);
      if (!cell_ticks) return;
      clock.emplace(*cell_ticks);
      track.data_rate = nearest_data_rate(*cell_ticks * timing.tick_ns);
    }
    clock->feed(intervals, cells);
  };

  const int revolutions = flux.revolutions();
  bool done = false;
  for (int revolution = 0; revolution < revolutions && !done; ++revolution) {
    flux.rewind(revolution);
    cells.revolution = revolution;
    const std::uint64_t limit = cells.size() + most_cells_a_revolution;
    for (std::size_t count; cells.size() < limit && (count = flux.next(chunk)) > 0;) {
      feed(std::span(chunk).first(count));
      sectors.read_marks(cells, false, revolutions);
      // A revolution read whole, nothing of it waiting, and every sector good: enough.
      if (!options.every_revolution && revolution > 0 && sectors.all_good_through(cells, revolution)) {
        done = true;
        break;
      }
    }
    if (!options.every_revolution && sectors.all_good_through(cells, revolution + 1)) done = true;
  }
  // The loop of bit cells runs on into its start for the fields that the end cut.
  if (timing.exact_cells && revolutions > 0 && sectors.waiting(cells)) {
    flux.rewind(0);
    cells.revolution = revolutions;
    for (std::size_t count; sectors.waiting(cells) && (count = flux.next(chunk)) > 0;) {
      feed(std::span(chunk).first(count));
      sectors.read_marks(cells, false, revolutions);
    }
  }
  if (!done) sectors.read_marks(cells, true, revolutions);
  sectors.write(diskette, track);
}

void keep_an_address_for_every_sector(Diskette& diskette) {
  if (diskette.data.empty()) diskette.data.push_back(0);
}
