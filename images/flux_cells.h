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
// cells (MFM 10, or an FM 1 read at twice its rate). Nothing when they show none.
std::optional<double> estimate_cell_ticks(std::span<const std::uint32_t> intervals, double tick_ns);

// Digital phase-locked loop over the intervals, in cells: the period follows the intervals
// within a bound around the estimate, and each transition pulls the phase part of the way.
// Phase and period are fixed-point cells (32 fraction bits), so that a chain of integer steps
// carries each interval to the next.
class ClockRecovery {
 public:
  explicit ClockRecovery(double cell_ticks);
  void feed(std::span<const std::uint32_t> intervals, CellStream& cells);

 private:
  std::int64_t cells_per_tick_;
  std::int64_t slowest_, fastest_;
  std::array<std::int64_t, 6> period_steps_;  // the period's change per cell of phase error, by the interval's cells
  std::int64_t phase_ = 0;  // the phase error left over from the last transition
};

// The fields of a track's marks, paired and gathered into one reading of each sector.
class TrackSectors {
 public:
  explicit TrackSectors(bool every_revolution) : every_revolution_(every_revolution) {}

  // Reads the marks whose fields the stream holds whole; with at_end, also those cut short by
  // its end (a data field so cut is kept as read, with a CRC error). Marks of a revolution at
  // or past last_revolution only complete the sectors before them.
  void read_marks(CellStream& cells, bool at_end, int last_revolution);
  // No mark of these first revolutions waits, and every sector seen has a good copy.
  bool all_good_through(const CellStream& cells, int revolutions) const;
  // Whether a field begun in the real revolutions may still want cells.
  bool waiting(const CellStream& cells) const;
  void write(Diskette& diskette, DisketteTrack& track) const;

 private:
  struct Copy {
    std::size_t offset;  // in bytes_
    bool good;
    bool deleted;
    int seen;
  };
  struct Sector {
    SectorId id;
    Density density;
    std::vector<Copy> copies;  // a good one alone, or the different bad ones
    bool conflict = false;
  };
  struct LastId {
    std::uint64_t end;  // the cell after its CRC
    Density density;
    std::size_t sector;
  };

  // Whether the mark could be read; false when the stream does not hold its field yet.
  bool read_mark(const CellStream& cells, const MarkAt& mark, bool at_end, int last_revolution);
  void add_copy(Sector& sector, std::span<const std::uint8_t> data, bool good, bool deleted);

  bool every_revolution_;
  std::vector<Sector> sectors_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> field_;
  std::size_t next_mark_ = 0;
  std::optional<LastId> last_id_;
  std::uint64_t field_end_ = 0;  // marks before this lie inside a data field read
};
