#pragma once
// Inside the flux decoder: the bit cells of a track as clock recovery makes them, with the
// address marks spotted as the cells arrive; the clock recovery itself; the fields read from
// the cells and the copies of each sector kept across revolutions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "images/flux_decoder.h"

enum class Density : std::uint8_t { mfm, fm };

struct MarkAt {
  std::uint64_t cell;  // where the mark byte's cells begin
  Density density;
  int revolution;
};

// Three A1 syncs end an MFM mark's sync; an FM mark follows a byte of 00h. FE and F8 are seen
// two cells before their end (those two have no transition), FB at its end.
constexpr std::uint64_t fm_mark_cells(std::uint8_t mark) {
  return std::uint64_t{doubled_cells(fm_cells(0x00, 0xFF))} << 32 | doubled_cells(fm_cells(mark, fm_mark_clock));
}
inline constexpr std::uint64_t mfm_sync_cells =
    std::uint64_t{mfm_a1_sync_cells} << 32 | std::uint64_t{mfm_a1_sync_cells} << 16 | mfm_a1_sync_cells;
inline constexpr std::uint64_t mfm_sync_mask = (std::uint64_t{1} << 48) - 1;
inline constexpr std::uint64_t fm_data_cells = fm_mark_cells(data_mark);
inline constexpr std::uint64_t fm_id_cells = fm_mark_cells(id_mark) >> 2;
inline constexpr std::uint64_t fm_deleted_cells = fm_mark_cells(deleted_data_mark) >> 2;
inline constexpr std::uint64_t fm_short_mask = (std::uint64_t{1} << 62) - 1;

// The cells of a track, one bit each, the earliest in the highest bit of each word. Cells that
// no mark waits for any more are let go, so a track of many revolutions holds little.
class CellStream {
 public:
  static constexpr unsigned longest_run = 64;  // a longer run without flux holds nothing more

  std::uint64_t size() const { return (first_word_ + words_.size()) * 64 + fill_; }
  // The 32 cells from at on, at least the first cell kept and at most size() - 32.
  std::uint32_t cells32(std::uint64_t at) const;
  void forget_before(std::uint64_t cell);

  std::vector<MarkAt> marks;
  int revolution = 0;

 private:
  friend class CellRun;
  // Notes the mark that the last 64 cells end, if they end one.
  void spot_mark(std::uint64_t recent, std::uint64_t end);

  std::vector<std::uint64_t> words_;
  std::uint64_t first_word_ = 0;  // the stream's word number of words_[0]
  std::uint64_t current_ = 0;     // the last fill_ cells, not yet a whole word
  unsigned fill_ = 0;
  std::uint64_t recent_ = 0;  // the last 64 cells
};

// Cells appended to a stream by a loop over at most so many transitions, the stream's tail held
// in locals (registers) while the loop runs and given back at the end.
class CellRun {
 public:
  CellRun(CellStream& cells, std::size_t transitions)
      : cells_(cells), recent_(cells.recent_), current_(cells.current_), fill_(cells.fill_) {
    const std::size_t used = cells.words_.size();
    cells.words_.resize(used + transitions + 1);  // a transition fills at most one word
    begin_ = cells.words_.data();
    out_ = begin_ + used;
  }
  ~CellRun() {
    cells_.words_.resize(static_cast<std::size_t>(out_ - begin_));
    cells_.recent_ = recent_;
    cells_.current_ = current_;
    cells_.fill_ = fill_;
  }
  CellRun(const CellRun&) = delete;
  CellRun& operator=(const CellRun&) = delete;

  // cells - 1 cells without a transition, then the cell of one (cells from 1 to longest_run).
  void transition(unsigned cells) {
    recent_ = cells >= 64 ? 1 : recent_ << cells | 1;
    if (cells > 32) {
      put(0, cells - 32);
      cells = 32;
    }
    put(1, cells);
    // The last 16 cells of a mark first: compares with constants that need no register.
    const auto last16 = static_cast<std::uint16_t>(recent_);
    if (last16 == static_cast<std::uint16_t>(mfm_sync_cells) || last16 == static_cast<std::uint16_t>(fm_data_cells) ||
        last16 == static_cast<std::uint16_t>(fm_id_cells) || last16 == static_cast<std::uint16_t>(fm_deleted_cells))
      cells_.spot_mark(recent_, (cells_.first_word_ + static_cast<std::uint64_t>(out_ - begin_)) * 64 + fill_);
  }

 private:
  // Appends the count low bits of value (count from 1 to 32).
  void put(std::uint64_t value, unsigned count) {
    if (fill_ + count < 64) {
      current_ = current_ << count | value;
      fill_ += count;
      return;
    }
    const unsigned spill = fill_ + count - 64;
    *out_++ = current_ << (count - spill) | value >> spill;
    current_ = value & ((std::uint64_t{1} << spill) - 1);
    fill_ = spill;
  }

  CellStream& cells_;
  std::uint64_t* begin_;
  std::uint64_t* out_;
  std::uint64_t recent_, current_;
  unsigned fill_;
};

// The cell length a track's intervals show: the shortest interval that occurs often is two
// cells (MFM 10, or an FM 1 read at twice its rate). Nothing when they show none. An FM track
// read so has intervals of 2 and 4 cells alone; MFM has many of 3.
struct CellEstimate {
  double cell_ticks;
  bool fm;
};
std::optional<CellEstimate> estimate_cell(std::span<const std::uint32_t> intervals, double tick_ns);
// The cell near this one (within 20 %) on whose grid the transitions of intervals of 2 to 4
// cells lie best, and how well they do: from about 0 for flux at random to 1 for all on it.
struct CellGrid {
  double cell;
  double strength;
};
CellGrid coherent_grid(std::span<const std::uint32_t> intervals, double cell, bool fm);

// Where an interval of so many cells ends and one of the next length begins.
enum class CellBounds : std::uint8_t {
  nearest,  // halfway between whole cells, of any length: the first reading, of either density
  halfway,  // halfway between the legal intervals: as good as it gets for shifted transitions
  scaled,   // where the relative errors are equal: for intervals scaled by a random 1 +/- N %
};

// How the phase-locked loop follows the intervals.
struct ClockSetting {
  double period_gain;  // the share of each phase error that the period follows
  int phase_kept;      // of 256: the share of a phase error carried into the next interval
  CellBounds bounds;
};

// The first reading of every track: any density, intervals rounded to the nearest whole cell.
inline constexpr ClockSetting first_clock_setting = {0.04, 96, CellBounds::nearest};

// Digital phase-locked loop over the intervals, in cells: the period follows the intervals
// within a bound around the estimate, and each transition pulls the phase part of the way.
// Phase and period are fixed-point cells (32 fraction bits), so that a chain of integer steps
// carries each interval to the next. With any setting but the first, an interval past the legal
// ones (a gap, the loop out of step) pulls the period back toward the cell it began with.
class ClockRecovery {
 public:
  // fm: FM read at twice its rate, whose every interval is 2 or 4 cells (nearest bounds take
  // every whole cell whatever the density).
  ClockRecovery(double cell_ticks, const ClockSetting& setting, bool fm = false);
  void feed(std::span<const std::uint32_t> intervals, CellStream& cells);

  static constexpr unsigned table_shift = 5;  // an interval's length is looked up in 1/32 of a cell

 private:
  template <class Rule>
  void run(std::span<const std::uint32_t> intervals, CellStream& cells, const Rule& rule);
  // The first setting's rounding, by shifts, with no table.
  bool nearest_fast() const;

  const ClockSetting setting_;
  std::int64_t cells_per_tick_;
  const std::int64_t nominal_, slowest_, fastest_;
  std::array<std::int64_t, 6> period_steps_;  // the period's change per cell of phase error, by the interval's cells
  std::int64_t phase_ = 0;  // the phase error left over from the last transition
  // The whole cells of an interval by its length in steps of the table (not for nearest_fast).
  std::array<std::uint8_t, std::size_t{CellStream::longest_run} << table_shift> wholes_{};
};

// The fields of a track's marks, paired and gathered into one reading of each sector. A track
// may be read more than once, with other clock settings: every reading adds its copies.
class TrackSectors {
 public:
  // A real track carries far fewer sectors, and at most 25,000 bytes of them (1 Mbit/s at 300
  // rpm): more is a file made to cost work and memory.
  static constexpr std::size_t most_sectors = 256;
  static constexpr std::size_t most_data_bytes = 64 * 1024;
  // Of the bad copies, no more than so many of a sector, and so many bytes of them a track.
  static constexpr std::size_t most_bad_copies = 8;
  static constexpr std::size_t most_bad_copy_bytes = 1024 * 1024;

  explicit TrackSectors(bool every_revolution) : every_revolution_(every_revolution) {}

  // A new reading of the track from its start, in cells of a stream of its own.
  void begin_reading();
  // Reads the marks whose fields the stream holds whole; with at_end, also those cut short by
  // its end (a data field so cut is kept as read, with a CRC error). Marks of a revolution at
  // or past last_revolution only complete the sectors before them.
  void read_marks(CellStream& cells, bool at_end, int last_revolution);
  // Every sector seen has a good copy, and some revolution read whole showed every one of them
  // and no mark that failed: none seems to be missing.
  bool complete() const;
  // Complete, and no mark of these first revolutions waits.
  bool complete_through(const CellStream& cells, int revolutions) const;
  // Whether a field begun in the real revolutions may still want cells.
  bool waiting(const CellStream& cells) const;
  // More sectors than a track carries.
  bool too_many() const { return sectors_.size() > most_sectors || data_bytes_ > most_data_bytes; }
  // Whether most sectors seen are FM; nothing when none is seen.
  std::optional<bool> mostly_fm() const;
  // Whether any mark was seen, read or not (an unformatted track shows none).
  bool marks_seen() const { return !sectors_.empty() || marks_seen_; }
  void write(Diskette& diskette, DisketteTrack& track) const;

 private:
  struct Copy {
    std::size_t offset;  // in bytes_
    bool good;
    bool deleted;
    int seen;
    int revolution;  // of the reading, from 0, where it was first seen
  };
  struct Sector {
    SectorId id;
    Density density;
    std::vector<Copy> copies;  // a good one alone, or the different bad ones
    bool conflict = false;
    bool has_copy = false;  // counted in data_bytes_
  };
  struct LastId {
    std::uint64_t end;  // the cell after its CRC
    Density density;
    std::size_t sector;
  };
  // What the marks of one revolution of a reading gave.
  struct RevolutionMarks {
    std::size_t ids = 0;     // good ID fields
    std::size_t failed = 0;  // marks whose fields could not be read, data with a bad CRC
  };

  // Whether the mark could be read; false when the stream does not hold its field yet.
  bool read_mark(const CellStream& cells, const MarkAt& mark, bool at_end, int last_revolution);
  void add_copy(Sector& sector, std::span<const std::uint8_t> data, bool good, bool deleted, int revolution);
  // Counts a mark of a real revolution, a good ID or a failed mark.
  void count(const MarkAt& mark, int last_revolution, bool failed);
  // The marks of the revolutions before this one are all read: the one counted is judged.
  void read_through(int revolution);

  bool every_revolution_;
  std::vector<Sector> sectors_;
  std::vector<std::uint8_t> bytes_;  // the copies
  std::size_t data_bytes_ = 0;       // of the sectors with a copy
  std::vector<std::uint8_t> field_;
  // The reading under way.
  std::size_t next_mark_ = 0;
  std::optional<LastId> last_id_;
  std::uint64_t field_end_ = 0;  // marks before this lie inside a data field read
  int revolution_ = 0;  // the one whose marks are being counted
  RevolutionMarks counted_;
  // Across readings: the most good IDs a revolution without a failed mark showed.
  std::size_t most_ids_clean_ = 0;
  bool marks_seen_ = false;
};
