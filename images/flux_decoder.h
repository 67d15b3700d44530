#pragma once
// IBM FM and MFM sectors from the flux of a track (SCP, KryoFlux) or from its bit cells (HFE).
// A container reader knows how its file holds a revolution and hands the decoder the intervals
// between flux transitions one chunk at a time; the decoder recovers the clock, finds the
// address marks of both densities, pairs each ID field with the data field just after it and
// keeps, across revolutions, the best copy of every sector.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "images/diskette_image.h"

// The flux of one track as its file holds it.
class FluxTrack {
 public:
  virtual ~FluxTrack() = default;
  virtual int revolutions() const = 0;
  // From now on next() reads that revolution (0 is the first whole one) from its start.
  virtual void rewind(int revolution) = 0;
  // Up to out.size() further intervals of the revolution, in ticks; 0 at its end, and also
  // when the file cannot give more.
  virtual std::size_t next(std::span<std::uint32_t> out) = 0;
};

struct FluxTiming {
  double tick_ns = 25;  // the length of one tick of an interval
  // The intervals count bit cells exactly (HFE): there is no clock to recover, one tick is one
  // cell, and the track is a loop whose end runs on into its start.
  bool exact_cells = false;
};

enum class FluxDecoding {
  decoded,
  stopped,           // on request (options.stop), before the track was decoded
  too_many_sectors,  // more sectors, or bytes of them, than a real track carries: a file made to cost work
};

// Decodes the track's sectors into track.sectors (their bytes appended to diskette.data) and
// names its data rate; the density of each sector comes from its marks. A track left with a
// sector bad, or one that seems missing, is read again with other clock settings: the work is
// at most eleven readings of its flux (bench/jitter_curve.sh shows what they gain).
FluxDecoding decode_flux_track(FluxTrack& flux, const FluxTiming& timing, const ImageReadOptions& options,
                               Diskette& diskette, DisketteTrack& track);

// A container reader ends a revolution that goes this long without a transition (a real one
// lasts 200 ms at most): a stream of nothing but the absence of flux costs no more than that.
inline constexpr double most_ns_without_flux = 1e9;

// Where a file holds the flux of a track or a revolution, and the offset of the entry that says so.
struct FluxRegion {
  std::uint64_t from, length;
  std::size_t entry;
};

// The entry of a region that overlaps another (of two, the one that begins later), if any:
// readers refuse them, so that the flux of a file is read once, not as often as entries point
// at it. Empty regions overlap nothing.
std::optional<std::size_t> overlapping_entry(std::vector<FluxRegion> regions);

// What a reader answers for a track so decoded whose data begin at offset: read (go on), stopped,
// or broken there when the track passes a bound.
ImageReading flux_track_reading(FluxDecoding decoding, std::size_t offset);

// Every sector's data has an address, also on a diskette whose sectors all lack their data.
void keep_an_address_for_every_sector(Diskette& diskette);

// The nearest of the data rates a controller is set to (250, 300, 500, 1000 kbit/s) to the
// rate of MFM bit cells of that length (FM cells, twice as long, run at half the rate).
int nearest_data_rate(double cell_ns);

// What the fields of both densities hold: CRC-16/CCITT (polynomial 1021h, from FFFFh, high bit
// first) over the mark and the field, in MFM from the three A1 sync bytes on.
inline constexpr std::uint16_t crc_start = 0xFFFF;
inline constexpr std::uint16_t crc_after_mfm_sync = 0xCDB4;  // the CRC of A1 A1 A1

constexpr std::uint16_t crc16_byte(std::uint16_t crc, std::uint8_t byte) {
  crc = static_cast<std::uint16_t>(crc ^ byte << 8);
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  return crc;
}

std::uint16_t crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

inline constexpr std::uint8_t id_mark = 0xFE;
inline constexpr std::uint8_t data_mark = 0xFB;
inline constexpr std::uint8_t deleted_data_mark = 0xF8;
inline constexpr std::uint8_t index_mark = 0xFC;
inline constexpr std::uint8_t fm_mark_clock = 0xC7;        // the missing clocks of an FM mark
inline constexpr std::uint8_t fm_index_mark_clock = 0xD7;
inline constexpr std::uint16_t mfm_a1_sync_cells = 0x4489;  // A1 with the clock between bits 4 and 5 missing
inline constexpr std::uint16_t mfm_c2_sync_cells = 0x5224;  // C2 with the clock between bits 3 and 4 missing

// The 16 cells of an FM byte: clock and data bits in turn, the clock first.
constexpr std::uint16_t fm_cells(std::uint8_t data, std::uint8_t clock) {
  std::uint16_t cells = 0;
  for (int bit = 7; bit >= 0; --bit) cells = static_cast<std::uint16_t>(cells << 2 | (clock >> bit & 1) << 1 | (data >> bit & 1));
  return cells;
}

// FM read at the cell of MFM twice its rate: each FM cell is a cell without a transition and
// then the FM cell, so an 8-inch disk's FM and MFM tracks share one clock.
constexpr std::uint32_t doubled_cells(std::uint16_t cells) {
  std::uint32_t doubled = 0;
  for (int bit = 15; bit >= 0; --bit) doubled = doubled << 2 | (cells >> bit & 1u);
  return doubled;
}
