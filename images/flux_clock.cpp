// Clock recovery: the cell length estimated from a histogram of the intervals, then followed by
// a phase-locked loop of our own, working in cells so that no interval costs a division.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "images/flux_cells.h"

namespace {

constexpr double bucket_ns = 50;
constexpr std::size_t buckets = 400;           // intervals up to 20 µs
constexpr std::size_t shortest_bucket = 10;    // 0.5 µs: a shorter interval is noise at any rate
constexpr int peak_share = 8;                  // a peak holds at least 1/8 of the highest one
constexpr int centring_rounds = 4;
constexpr std::uint32_t most_turns = 4096;  // of lengths of intervals in the grid search
// The grid is searched within 20 % of the estimate, then more finely with longer runs.
struct CoherenceSearch {
  double step;
  int steps;  // either way
  std::size_t run;
};
constexpr CoherenceSearch coherence_searches[] = {{0.005, 40, 16}, {0.001, 5, 64}, {0.0002, 5, 256}};
constexpr std::size_t fm_three_share = 50;     // FM: fewer intervals of 3 cells than 1/50 of those of 2 or 4

// The loop: the period keeps within this bound of the estimate, and out of step comes back 1/8
// of the way to it every block of intervals.
constexpr double period_bound = 0.10;
constexpr unsigned pull_shift = 3;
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
constexpr unsigned table_shift = ClockRecovery::table_shift;
constexpr std::size_t table_size = std::size_t{CellStream::longest_run} << table_shift;

}  // namespace

namespace {

// The mean of the intervals from `from` to `to`, if any.
std::optional<double> mean_between(std::span<const std::uint32_t> intervals, double from, double to) {
  double sum = 0;
  std::size_t count = 0;
  for (std::uint32_t interval : intervals)
    if (interval >= from && interval <= to) {
      sum += interval;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

}  // namespace

std::optional<CellEstimate> estimate_cell(std::span<const std::uint32_t> intervals, double tick_ns) {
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
  const std::optional<double> two_cells = mean_between(intervals, 0.75 * centre, 1.25 * centre);
  if (!two_cells) return std::nullopt;
  const double cell = *two_cells / 2;
  // FM: next to none of 3 cells, which no jitter short of 1 +/- 20 % or shifts of 0.8 cells
  // makes of 2 or 4.
  const double three_from = 2.85 * cell, three_to = 3.15 * cell;
  const double two_from = 1.85 * cell, two_to = 2.15 * cell, four_from = 3.85 * cell, four_to = 4.15 * cell;
  std::size_t three = 0, two_or_four = 0;
  for (std::uint32_t interval : intervals) {
    const double length = interval;
    three += length >= three_from && length <= three_to;
    two_or_four += (length >= two_from && length <= two_to) || (length >= four_from && length <= four_to);
  }
  const bool fm = three * fm_three_share < two_or_four;
  return CellEstimate{cell, fm};
}

// The cell near this one on whose grid the transitions lie best: the phases of the transitions
// in cells (FM: in pairs of cells), summed over runs of them, the lengths of those sums added up.
// A transition shifted either way turns its phase as much either way, so the grid is found
// where the shifts centre, however wide they spread. Short runs first, for a wide search, then
// longer ones, for a fine one.
CellGrid coherent_grid(std::span<const std::uint32_t> intervals, double cell, bool fm) {
  // The search begins from the mean of two cells taken again around each mean, so that a peak
  // spread wide (transitions shifted) is not cut off more on one side.
  for (int round = 0; round < centring_rounds; ++round)
    if (const std::optional<double> two_cells = mean_between(intervals, 1.5 * cell, 2.5 * cell)) cell = *two_cells / 2;
  const auto longest = static_cast<std::uint32_t>(4.5 * cell) + 1;  // longer ones break a run
  const double grid = fm ? 2 : 1;  // FM's transitions lie on every other cell
  // The turn of every interval's length, in steps of so many ticks that a table holds them all.
  const std::uint32_t tick_step = longest / most_turns + 1;
  std::vector<std::complex<double>> turns(longest / tick_step + 1);
  std::size_t phased = 0;
  const auto coherence = [&](double trial, std::size_t run) {
    const std::complex<double> step = std::polar(1.0, 2 * std::numbers::pi * tick_step / (grid * trial));
    turns[0] = 1;
    for (std::size_t at = 1; at < turns.size(); ++at) turns[at] = turns[at - 1] * step;
    double sum = 0;
    std::complex<double> phase = 1, phases = 0;
    std::size_t in_run = 0;
    phased = 0;
    for (std::uint32_t interval : intervals) {
      if (interval >= longest || in_run == run) {
        sum += std::norm(phases);
        phases = 0;
        phase = 1;
        in_run = 0;
        if (interval >= longest) continue;
      }
      phase *= turns[(interval + tick_step / 2) / tick_step];
      phases += phase;
      ++in_run;
      ++phased;
    }
    return sum + std::norm(phases);
  };
  CellGrid best = {cell, 0};
  for (const CoherenceSearch& search : coherence_searches) {
    const double centre = best.cell;
    double best_coherence = -1;
    for (int k = -search.steps; k <= search.steps; ++k) {
      const double trial = centre * (1 + k * search.step);
      if (const double c = coherence(trial, search.run); c > best_coherence) {
        best_coherence = c;
        // Every phase alike makes 1; phases at random, 1 / run.
        best = {trial, phased == 0 ? 0 : c / static_cast<double>(phased * search.run)};
      }
    }
  }
  return best;
}

int nearest_data_rate(double cell_ns) {
  constexpr int rates[] = {250, 300, 500, 1000};
  const double rate = 1e6 / (2 * cell_ns);
  int nearest = rates[0];
  for (int candidate : rates)
    if (std::abs(candidate - rate) < std::abs(nearest - rate)) nearest = candidate;
  return nearest;
}

namespace {

// The first setting: the nearest whole cell, and 3/8 of the phase error kept (by shifts, for
// the phase is on the chain that runs from each interval to the next).
struct NearestCell {
  static constexpr bool second = false;
  static unsigned whole(std::int64_t length) { return static_cast<unsigned>((length + half_cell) >> fraction_bits); }
  static std::int64_t kept(std::int64_t error) { return (error >> 2) + (error >> 3); }
};

// The others: the whole cells from a table, the phase kept by a product; they pull the period
// back when out of step.
struct TableCells {
  static constexpr bool second = true;
  const std::uint8_t* wholes;
  std::int64_t kept_share;
  unsigned whole(std::int64_t length) const {
    const auto step = static_cast<std::uint64_t>(length) >> (fraction_bits - table_shift);
    return step < table_size ? wholes[step] : CellStream::longest_run;
  }
  std::int64_t kept(std::int64_t error) const { return error * kept_share >> 8; }
};

// Where an interval of cells stops counting as `shorter` and counts as `longer`.
double bound_between(unsigned shorter, unsigned longer, CellBounds bounds) {
  return bounds == CellBounds::scaled ? 2.0 * shorter * longer / (shorter + longer) : (shorter + longer) / 2.0;
}

// Legal intervals: 2 to 4 cells (FM: 2 and 4). Nothing shorter is legal: from half of 2 on, an
// interval is 2; past 4, from where it is nearer 6, the nearest whole cell.
unsigned whole_cells(double cells, CellBounds bounds, bool fm) {
  if (bounds == CellBounds::nearest || cells >= bound_between(4, 6, bounds))
    return std::max(1u, static_cast<unsigned>(cells + 0.5));
  const unsigned step = fm ? 2 : 1;
  unsigned whole = cells < 1 ? 1 : 2;
  while (whole < 4 && cells >= bound_between(whole, whole + step, bounds)) whole += step;
  return whole;
}

}  // namespace

ClockRecovery::ClockRecovery(double cell_ticks, const ClockSetting& setting, bool fm)
    : setting_(setting),
      cells_per_tick_(std::llround(one_cell / cell_ticks)),
      nominal_(cells_per_tick_),
      slowest_(std::llround(one_cell / (cell_ticks * (1 + period_bound)))),
      fastest_(std::llround(one_cell / (cell_ticks * (1 - period_bound)))) {
  period_steps_[0] = 0;
  for (unsigned cells = 1; cells < period_steps_.size(); ++cells)
    period_steps_[cells] = std::llround(cells_per_tick_ * setting.period_gain / cells);
  if (!nearest_fast())
    for (std::size_t at = 0; at < wholes_.size(); ++at)
      wholes_[at] = static_cast<std::uint8_t>(whole_cells((at + 0.5) / (1u << table_shift), setting.bounds, fm));
}

bool ClockRecovery::nearest_fast() const {
  return setting_.bounds == CellBounds::nearest && setting_.phase_kept == first_clock_setting.phase_kept;
}

void ClockRecovery::feed(std::span<const std::uint32_t> intervals, CellStream& cells) {
  if (nearest_fast()) return run(intervals, cells, NearestCell{});
  run(intervals, cells, TableCells{wholes_.data(), setting_.phase_kept});
}

template <class Rule>
void ClockRecovery::run(std::span<const std::uint32_t> intervals, CellStream& cells, const Rule& rule) {
  std::int64_t rate = cells_per_tick_, phase = phase_;
  CellRun run(cells, intervals.size());
  for (std::size_t block = 0; block < intervals.size(); block += period_every) {
    std::int64_t drift = 0;
    bool lost = false;
    for (std::uint32_t interval : intervals.subspan(block, std::min<std::size_t>(period_every, intervals.size() - block))) {
      const std::int64_t length = interval >= longest_interval ? std::int64_t{CellStream::longest_run} << fraction_bits
                                                               : phase + interval * rate;
      if (length < half_cell) {  // within the cell of the last transition: a spurious pulse
        phase = length;
        continue;
      }
      const unsigned whole = rule.whole(length);
      if constexpr (Rule::second) lost = lost || whole > longest_locked;
      if (whole >= CellStream::longest_run) {
        run.transition(CellStream::longest_run);
        phase = 0;
        continue;
      }
      const std::int64_t error = length - (std::int64_t{whole} << fraction_bits);  // late (> 0): the cells are longer
      if (whole <= longest_locked) drift += error * period_steps_[whole];
      phase = rule.kept(error);
      run.transition(whole);
    }
    rate = std::clamp(rate - (drift >> fraction_bits), slowest_, fastest_);
    if constexpr (Rule::second)
      if (lost) rate += (nominal_ - rate) >> pull_shift;
  }
  cells_per_tick_ = rate;
  phase_ = phase;
}
