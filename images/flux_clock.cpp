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
constexpr double phase_kept = 0.35;
// Legal intervals are 2 to 4 cells (FM read at twice its rate: 2 and 4); longer ones are gaps,
// noise or unformatted flux, and teach the loop nothing.
constexpr unsigned longest_locked = 5;

constexpr std::array<double, longest_locked + 1> reciprocals = {0, 1.0, 1 / 2.0, 1 / 3.0, 1 / 4.0, 1 / 5.0};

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
    : cells_per_tick_(1 / cell_ticks),
      slowest_(1 / (cell_ticks * (1 + period_bound))),
      fastest_(1 / (cell_ticks * (1 - period_bound))) {}

void ClockRecovery::feed(std::span<const std::uint32_t> intervals, CellStream& cells) {
  double rate = cells_per_tick_, phase = phase_;
  for (std::uint32_t interval : intervals) {
    const double length = phase + interval * rate;
    if (length < 0.5) {  // within the cell of the last transition: a spurious pulse
      phase = length;
      continue;
    }
    if (length >= CellStream::longest_run) {
      cells.put_transition(CellStream::longest_run);
      phase = 0;
      continue;
    }
    const auto whole = static_cast<unsigned>(length + 0.5);
    const double error = length - whole;  // late (> 0) means the cells are longer than thought
    if (whole <= longest_locked) rate = std::clamp(rate - rate * period_gain * error * reciprocals[whole], slowest_, fastest_);
    phase = error * phase_kept;
    cells.put_transition(whole);
  }
  cells_per_tick_ = rate;
  phase_ = phase;
}
