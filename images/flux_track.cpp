// A track's revolutions in turn through clock recovery into cells, the marks read as their
// fields arrive, and the sectors written once the revolutions are done or the track is complete.
// A track left with a sector bad or seemingly missing is read again with other clock settings,
// each reading adding its copies under the same rule as the revolutions.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "images/flux_cells.h"

namespace {

constexpr std::size_t chunk_intervals = 4096;
// No real revolution comes near this many cells (1 Mbit/s at 300 rpm is 400,000): the rest of
// one that claims more is not read.
constexpr std::uint64_t most_cells_a_revolution = 1'000'000;

// Flux at random lies on no grid (a strength near 1/256); transitions shifted by 0.4 of a cell
// still show 0.05.
constexpr double formatted_strength = 0.02;

constexpr SystemText too_many_ids_fault = "トラックのセクタが多すぎます"_text;

// The second readings, in turn until the track is complete: each interval on its own (a drive
// that wobbles scales them), with the bounds for scaled intervals and halfway; the phase held
// against shifted transitions, followed a little and not at all; and each interval on its own
// again, the period slower.
constexpr ClockSetting second_settings[] = {
    {0.002, 0, CellBounds::scaled}, {0.002, 0, CellBounds::halfway}, {0.004, 224, CellBounds::halfway},
    {0, 252, CellBounds::halfway},  {0.001, 0, CellBounds::scaled},
};

// Bit cells counted exactly: each interval is its number of cells.
void put_cells(std::span<const std::uint32_t> intervals, CellStream& cells) {
  CellRun run(cells, intervals.size());
  for (std::uint32_t interval : intervals)
    if (interval > 0) run.transition(interval < CellStream::longest_run ? interval : CellStream::longest_run);
}

// One reading of a track: its revolutions in turn into one stream of cells.
class Reading {
 public:
  Reading(FluxTrack& flux, const ImageReadOptions& options, TrackSectors& sectors)
      : flux_(flux), options_(options), sectors_(sectors), revolutions_(flux.revolutions()) {
    sectors_.begin_reading();
  }

  // Reads the revolutions through feed, and the start of the first again when the track is a
  // loop of cells; a conversion stops at the first revolution that leaves the track complete.
  // False when a stop is asked for.
  template <class Feed>
  bool read(const Feed& feed, bool loop) {
    bool done = false;
    for (int revolution = 0; revolution < revolutions_ && !done; ++revolution) {
      revolutions_read_ = revolution + 1;
      flux_.rewind(revolution);
      cells_.revolution = revolution;
      const std::uint64_t limit = cells_.size() + most_cells_a_revolution;
      for (std::size_t count; cells_.size() < limit && (count = flux_.next(chunk_)) > 0;) {
        if (stop_asked(options_)) return false;
        feed(std::span(chunk_).first(count), cells_);
        sectors_.read_marks(cells_, false, revolutions_);
        if (sectors_.too_many()) return true;
        // A revolution read whole, nothing of it waiting, and the track complete: enough.
        if (!options_.every_revolution && revolution > 0 && sectors_.complete_through(cells_, revolution)) {
          done = true;
          break;
        }
      }
      if (stop_asked(options_)) return false;
      if (!options_.every_revolution && sectors_.complete_through(cells_, revolution + 1)) done = true;
    }
    // The loop of bit cells runs on into its start for the fields that the end cut.
    if (loop && revolutions_ > 0 && sectors_.waiting(cells_)) {
      flux_.rewind(0);
      cells_.revolution = revolutions_;
      for (std::size_t count; sectors_.waiting(cells_) && (count = flux_.next(chunk_)) > 0;) {
        if (stop_asked(options_)) return false;
        feed(std::span(chunk_).first(count), cells_);
        sectors_.read_marks(cells_, false, revolutions_);
      }
    }
    if (!done) sectors_.read_marks(cells_, true, revolutions_);
    return true;
  }

  // The revolutions begun, the start the loop of bit cells reads again not counted.
  int revolutions_read() const { return revolutions_read_; }

 private:
  FluxTrack& flux_;
  const ImageReadOptions& options_;
  TrackSectors& sectors_;
  const int revolutions_;
  int revolutions_read_ = 0;
  CellStream cells_;
  std::array<std::uint32_t, chunk_intervals> chunk_;  // filled by next() before it is read
};

}  // namespace

FluxDecoding decode_flux_track(FluxTrack& flux, const FluxTiming& timing, const ImageReadOptions& options,
                               Diskette& diskette, DisketteTrack& track) {
  track.density_recorded = true;
  track.data_rate = data_rate_not_recorded;
  TrackSectors sectors(options.every_revolution);
  if (timing.exact_cells && timing.tick_ns > 0) track.data_rate = nearest_data_rate(timing.tick_ns);

  std::optional<CellEstimate> estimate;
  std::vector<std::uint32_t> sample;  // the intervals the estimate was made from
  std::optional<ClockRecovery> clock;
  const auto first_feed = [&](std::span<const std::uint32_t> intervals, CellStream& cells) {
    if (timing.exact_cells) return put_cells(intervals, cells);
    if (!clock) {
      estimate = estimate_cell(intervals, timing.tick_ns);
      if (!estimate) return;
      sample.assign(intervals.begin(), intervals.end());
      clock.emplace(estimate->cell_ticks, first_clock_setting);
      track.data_rate = nearest_data_rate(estimate->cell_ticks * timing.tick_ns);
    }
    clock->feed(intervals, cells);
  };
  track.revolutions = 0;
  // Each reading goes through the revolutions it needs; the track has been decoded over the most.
  const auto read_with = [&](const auto& feed, bool loop) {
    Reading reading(flux, options, sectors);
    const bool read = reading.read(feed, loop);
    track.revolutions = std::max(track.revolutions, reading.revolutions_read());
    return read;
  };
  if (!read_with(first_feed, timing.exact_cells)) return FluxDecoding::stopped;

  // Read again where the track is not complete and holds formatted flux (marks were seen, or the
  // transitions lie on a grid): in the density of the sectors read, or with none read, in the
  // density the estimate saw, then in the other; each from the cell of that grid.
  std::optional<bool> read_fm;  // the density of the last lane read
  for (int lane = 0; lane < 2 && estimate && !sectors.complete() && !sectors.too_many(); ++lane) {
    const bool fm = sectors.mostly_fm().value_or(estimate->fm == (lane == 0));
    if (read_fm == fm) break;
    read_fm = fm;
    const CellGrid grid = coherent_grid(sample, estimate->cell_ticks, fm);
    if (!sectors.marks_seen() && grid.strength < formatted_strength) continue;
    for (const ClockSetting& setting : second_settings) {
      if (sectors.complete() || sectors.too_many()) break;
      ClockRecovery again(grid.cell, setting, fm);
      const auto feed = [&](std::span<const std::uint32_t> intervals, CellStream& cells) { again.feed(intervals, cells); };
      if (!read_with(feed, false)) return FluxDecoding::stopped;
    }
  }
  if (sectors.too_many()) return FluxDecoding::too_many_sectors;
  sectors.write(diskette, track);
  return FluxDecoding::decoded;
}

std::optional<std::size_t> overlapping_entry(std::vector<FluxRegion> regions) {
  std::erase_if(regions, [](const FluxRegion& region) { return region.length == 0; });
  std::stable_sort(regions.begin(), regions.end(), [](const FluxRegion& a, const FluxRegion& b) { return a.from < b.from; });
  for (std::size_t r = 1; r < regions.size(); ++r)
    if (regions[r].from < regions[r - 1].from + regions[r - 1].length) return regions[r].entry;
  return std::nullopt;
}

ImageReading flux_track_reading(FluxDecoding decoding, std::size_t offset) {
  if (decoding == FluxDecoding::stopped) return {ImageVerdict::stopped};
  if (decoding == FluxDecoding::too_many_sectors) return image_broken(offset, too_many_ids_fault);
  return image_read();
}

void keep_an_address_for_every_sector(Diskette& diskette) {
  if (diskette.data.empty()) diskette.data.push_back(0);
}
