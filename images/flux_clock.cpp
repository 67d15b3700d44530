// Clock recovery: the cell length estimated from a histogram of the intervals, then followed by
// a phase-locked loop of our own, working in cells so that no interval costs a division.
#include <algorithm>
#include <array>
#include <cmath>

#include "images/flux_cells.h"

namespace {

constexpr double bucket_ns = 50;
constexpr std::size_t buckets = 400;           // intervals up to 20 µs
constexpr std::size_t shortest_bucket = 10;    // 0.5 µs: a shorter interval is noise at any rate
constexpr int peak_share = 8;                  // a peak holds at least 1/8 of the highest one

// The loop: the period moves by this share of each phase error, and keeps within the bound of
// the estimate; the phase keeps this share of its error for the next transition.
constexpr double period_gain = 0.04;
constexpr double period_bound = 0.10;
// (3/8, by shifts: the phase is on the chain that runs from each interval to the next.)
constexpr std::int64_t phase_kept(std::int64_t error) { return (error >> 2) + (error >> 3); }
// The period follows the errors of this many intervals at once, off that chain.
constexpr unsigned period_every = 16;
// Legal intervals are 2 to 4 cells (FM read at twice its rate: 2 and 4); longer ones are gaps,
// noise or unformatted flux, and teach the loop nothing.
constexpr unsigned longest_locked = 5;

constexpr int fraction_bits = 32;
constexpr std::int64_t one_cell = std::int64_t{1} << fraction_bits;
constexpr std::int64_t half_cell = one_cell / 2;
// An interval this long is a run of more than longest_run cells at any cell estimate_cell_ticks
// gives (at most 10 µs, at least a tick of 1 ns), and keeps the products within 64 bits.
constexpr std::uint32_t longest_interval = std::uint32_t{1} << 24;

}  // namespace

std::optional<double> estimate_cell_ticks(std::span<const std::uint32_t> intervals, double tick_ns) {
  std::array<std::uint32_t, buckets> counts{};
  for (std::uint32_t interval : intervals) {
    const double bucket = interval * tick_ns / bucket_ns;
    if (bucket < buckets) ++counts[static_cast<std::size_t>(bucket)];
  }
  std::array<std::uint32_t, buckets> smooth{};
  for (std::size_t b = 1; b + 1 < buckets; ++b) smooth[b] = counts[b - 1] + 2 * counts[b] + counts[b + 1];
  const std::uint32_t highest = *std::max_element(smooth.begin() + shortest_bucket, smooth.end());
  if (highest == 0) return std::nullopt;
  std::size_t peak = shortest_bucket;
  while (peak + 1 < buckets &&
         !(smooth[peak] * peak_share >= highest && smooth[peak] >= smooth[peak - 1] && smooth[peak] >= smooth[peak + 1]))
    ++peak;
  // The mean of the intervals around the peak is two cells.
  const double centre = (peak + 0.5) * bucket_ns / tick_ns;
  double sum = 0;
  std::size_t count = 0;
  for (std::uint32_t interval : intervals)
    if (interval >= 0.75 * centre && interval <= 1.25 * centre) {
      sum += interval;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count) / 2;
}

int nearest_data_rate(double cell_ns) {
  constexpr int rates[] = {250, 300, 500, 1000};
  const double rate = 1e6 / (2 * cell_ns);
  int nearest = rates[0];
  for (int candidate : rates)
    if (std::abs(candidate - rate) < std::abs(nearest - rate)) nearest = candidate;
  return nearest;
}

ClockRecovery::ClockRecovery(double cell_ticks)
    : cells_per_tick_(std::llround(one_cell / cell_ticks)),
      slowest_(std::llround(one_cell / (cell_ticks * (1 + period_bound)))),
      fastest_(std::llround(one_cell / (cell_ticks * (1 - period_bound)))) {
  period_steps_[0] = 0;
  for (unsigned cells = 1; cells < period_steps_.size(); ++cells)
    period_steps_[cells] = std::llround(cells_per_tick_ * period_gain / cells);
}

void ClockRecovery::feed(std::span<const std::uint32_t> intervals, CellStream& cells) {
  std::int64_t rate = cells_per_tick_, phase = phase_;
  CellRun run(cells, intervals.size());
  for (std::size_t block = 0; block < intervals.size(); block += period_every) {
    std::int64_t drift = 0;
    for (std::uint32_t interval : intervals.subspan(block, std::min<std::size_t>(period_every, intervals.size() - block))) {
      const std::int64_t length = interval >= longest_interval ? std::int64_t{CellStream::longest_run} << fraction_bits
                                                               : phase + interval * rate;
      if (length < half_cell) {  // within the cell of the last transition: a spurious pulse
        phase = length;
        continue;
      }
      const auto whole = static_cast<unsigned>((length + half_cell) >> fraction_bits);
      if (whole >= CellStream::longest_run) {
        run.transition(CellStream::longest_run);
        phase = 0;
        continue;
      }
      const std::int64_t error = length - (std::int64_t{whole} << fraction_bits);  // late (> 0): the cells are longer
      if (whole <= longest_locked) drift += error * period_steps_[whole];
      phase = phase_kept(error);
      run.transition(whole);
    }
    rate = std::clamp(rate - (drift >> fraction_bits), slowest_, fastest_);
  }
  cells_per_tick_ = rate;
  phase_ = phase;
}
