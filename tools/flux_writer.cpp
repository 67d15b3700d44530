/*
 * Turns the sectors of a diskette image into the flux a drive would read, and stores it as SCP,
 * KryoFlux or HFE. A revolution is first laid out as cells of 0 and 1, with gap 3 chosen so that
 * the track fills the disk's revolution; flux_of then turns the set cells into jittered times,
 * which the SCP and KryoFlux writers round to their own ticks. HFE holds cells, so hfe_image packs
 * them without going through times. Sector faults are made while the cells are laid out, below all
 * the formats. Noise comes from a seed, so equal input gives equal output.
 */
#include "tools/flux_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "base/little_endian.h"
#include "images/flux_decoder.h"
#include "tools/diskette_image_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gap and sync lengths in bytes of the track's density, as IBM formats a track.
struct Gaps {
  int gap4a, sync, gap1, gap2, largest_gap3;
  std::uint8_t filler;
};
// The FM gap 4a, sync and gap 2 have half the bytes but the same length on the disk: 80 bytes of
// 16 cells and 40 of 32 are both 1280 cells.
constexpr Gaps mfm_gaps = {80, 12, 50, 22, 80, 0x4E};
constexpr Gaps fm_gaps = {40, 6, 26, 11, 40, 0xFF};
// The gap is not squeezed below this; a track that still does not fit gets a longer revolution
// instead.
constexpr int smallest_gap3 = 8;
constexpr int short_gap4b = 32;

// An FM byte has the same 16 clock and data cells, each twice as long, so it takes 32 cells of the
// MFM length.
constexpr int cells_per_byte(bool fm) { return fm ? 32 : 16; }

// A track without a recorded rate still needs a cell length, and takes that of 500 kbit/s.
int track_rate(const DisketteTrack& track) { return track.data_rate == data_rate_not_recorded ? 500 : track.data_rate; }

// The cells of the data rate's MFM at the disk's own speed, and their length.
double cell_ns(int rate) { return 5e5 / rate; }
// A data bit takes two cells, hence 2000 cells a second for each kbit/s: 500 kbit/s at 360 rpm
// gives 166667 cells of 1000 ns.
std::size_t revolution_cells(int rate, double rpm) { return static_cast<std::size_t>(std::llround(2000.0 * rate * 60 / rpm)); }

// Places name the physical cylinder and head but the record of the sector's ID, so a sector whose
// ID tells another cylinder is still found where it lies.
bool among(const std::vector<SectorPlace>& places, const DisketteTrack& track, const DisketteSector& sector) {
  return std::any_of(places.begin(), places.end(), [&](const SectorPlace& p) {
    return p.cylinder == track.cylinder && p.head == track.head && p.record == sector.id.record;
  });
}

// Cells one byte each (0 or 1), FM written at twice its rate so that both densities share the
// MFM cell of the track's data rate.
class CellWriter {
 public:
  void mfm(std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool data = (byte >> bit & 1) != 0;
      // The clock cell is set only between two 0 bits, which is why the last bit is carried from
      // byte to byte. 4Eh after a 0 bit becomes the cells 9254h.
      cells.push_back(!(last_data_ || data));
      cells.push_back(data);
      last_data_ = data;
    }
  }
  // Writes cells as they are, for sync patterns with a missing clock that mfm() cannot produce.
  // The last cell is a data cell, and the next byte's first clock depends on it.
  void raw16(std::uint16_t pattern) {
    for (int bit = 15; bit >= 0; --bit) cells.push_back(pattern >> bit & 1);
    last_data_ = (pattern & 1) != 0;
  }
  void fm(std::uint8_t data, std::uint8_t clock = 0xFF) {
    const std::uint32_t doubled = doubled_cells(fm_cells(data, clock));
    for (int bit = 31; bit >= 0; --bit) cells.push_back(doubled >> bit & 1);
    // Kept in FM too, so that an MFM byte after an FM one gets the right first clock.
    last_data_ = (data & 1) != 0;
  }
  void byte(bool fm_density, std::uint8_t value) { fm_density ? fm(value) : mfm(value); }
  void repeat(bool fm_density, std::uint8_t value, int count) {
    for (int i = 0; i < count; ++i) byte(fm_density, value);
  }
  // The sync before a mark, and the mark: three A1 (or C2) syncs in MFM, missing clocks in FM.
  void mark(bool fm_density, std::uint8_t mark) {
    const Gaps& gaps = fm_density ? fm_gaps : mfm_gaps;
    repeat(fm_density, 0x00, gaps.sync);
    // In FM the mark byte carries its own missing clocks, and the index mark has a clock pattern
    // of its own.
    if (fm_density) return fm(mark, mark == index_mark ? fm_index_mark_clock : fm_mark_clock);
    for (int i = 0; i < 3; ++i) raw16(mark == index_mark ? mfm_c2_sync_cells : mfm_a1_sync_cells);
    mfm(mark);
  }
  // The bytes after a mark and their CRC (spoilt when asked).
  void field(bool fm_density, std::uint8_t mark, std::span<const std::uint8_t> bytes, std::uint16_t crc_spoiler = 0) {
    // The CRC covers the mark, and in MFM the three A1 syncs before it, whose share is already in
    // the starting value.
    std::uint16_t crc = crc16_byte(fm_density ? crc_start : crc_after_mfm_sync, mark);
    crc = crc16(crc, bytes);
    for (std::uint8_t b : bytes) byte(fm_density, b);
    // Any spoiler but 0 makes the written CRC differ from the computed one.
    crc ^= crc_spoiler;
    byte(fm_density, static_cast<std::uint8_t>(crc >> 8));
    byte(fm_density, static_cast<std::uint8_t>(crc));
  }

  std::vector<std::uint8_t> cells;

 private:
  bool last_data_ = false;
};

// The data a revolution reads of a sector, and the CRC spoiler that goes with it.
struct SectorReading {
  Bytes data;
  std::uint16_t crc_spoiler;
};

// Gives the bytes one revolution yields, so that weak and conflicting sectors can differ between
// revolutions while the rest of the track stays the same.
SectorReading reading_of(const Diskette& diskette, const DisketteTrack& track, const DisketteSector& sector,
                         const FluxWriting& writing, int revolution) {
  // FFFFh inverts every bit of the CRC, so a sector marked with a CRC error cannot match by
  // chance.
  SectorReading reading{sector_bytes(diskette, sector, sector_length(sector.id.size_code)),
                        static_cast<std::uint16_t>(sector.data_crc_error ? 0xFFFF : 0)};
  const auto spoil = [&](std::uint8_t pattern, std::size_t count) {
    for (std::size_t i = 0; i < std::min(count, reading.data.size()); ++i) reading.data[i] ^= pattern;
  };
  if (among(writing.weak, track, sector)) {
    // The CRC of the data as written, the data read otherwise.
    const Bytes written = reading.data;
    // AAh and 55h are complements: the first 16 bytes of revolution 0 differ in every bit from
    // those of the later ones, and both differ from the true data.
    spoil(revolution == 0 ? 0xAA : 0x55, 16);
    const std::uint16_t meant = crc16(crc16_byte(sector.single_density ? crc_start : crc_after_mfm_sync,
                                                 sector.deleted_data ? deleted_data_mark : data_mark),
                                      written);
    const std::uint16_t read = crc16(crc16_byte(sector.single_density ? crc_start : crc_after_mfm_sync,
                                                sector.deleted_data ? deleted_data_mark : data_mark),
                                     reading.data);
    // field() computes the CRC of the bytes it is given, here the changed ones. XOR with both
    // values turns that into the CRC of the true data, and a CRC error already asked for stays on
    // top.
    reading.crc_spoiler = static_cast<std::uint16_t>(reading.crc_spoiler ^ meant ^ read);
  }
  // No spoiler is set here, so the CRC is made over the changed byte: revolutions after the first
  // read without an error of their own, yet disagree with revolution 0.
  if (among(writing.conflicting, track, sector) && revolution > 0) spoil(0xFF, 1);
  return reading;
}

// One revolution of a track, formatted with gap 3 of that many bytes.
std::vector<std::uint8_t> track_cells(const Diskette& diskette, const DisketteTrack& track, const FluxWriting& writing,
                                      int revolution, int gap3) {
  // The first sector decides the density of the index mark and the track's own gaps; a track
  // without sectors is MFM. Each sector is still written in its own density, so mixed tracks work.
  const bool fm_track = !track.sectors.empty() && track.sectors.front().single_density;
  const Gaps& gaps = fm_track ? fm_gaps : mfm_gaps;
  CellWriter out;
  out.repeat(fm_track, gaps.filler, gaps.gap4a);
  out.mark(fm_track, index_mark);
  out.repeat(fm_track, gaps.filler, gaps.gap1);
  for (const DisketteSector& sector : track.sectors) {
    const bool fm = sector.single_density;
    const Gaps& own = fm ? fm_gaps : mfm_gaps;
    out.mark(fm, id_mark);
    // The ID is taken from the sector and not from the track's position, which keeps IDs that name
    // another cylinder or head.
    const std::uint8_t id[] = {sector.id.cylinder, sector.id.head, sector.id.record, sector.id.size_code};
    out.field(fm, id_mark, id);
    out.repeat(fm, own.filler, own.gap2);
    const std::size_t length = sector_length(sector.id.size_code);
    if (sector.data_unavailable) {
      // Filler takes exactly the place of the sync, mark, data and CRC, so later sectors do not
      // move. For 256 bytes in MFM that is 12 + 4 + 256 + 2 = 274 bytes.
      out.repeat(fm, own.filler, own.sync + (fm ? 1 : 4) + static_cast<int>(length) + 2);  // no data mark at all
    } else {
      const std::uint8_t mark = sector.deleted_data ? deleted_data_mark : data_mark;
      const SectorReading reading = reading_of(diskette, track, sector, writing, revolution);
      out.mark(fm, mark);
      out.field(fm, mark, reading.data, reading.crc_spoiler);
    }
    out.repeat(fm, own.filler, gap3);
  }
  // A member is not moved by a plain return; without std::move all the cells would be copied.
  return std::move(out.cells);
}

// The cells of every revolution, all of one length: the disk's revolution, or the sectors' when
// they need more (or when short revolutions are asked for).
std::vector<std::vector<std::uint8_t>> revolutions_of(const Diskette& diskette, const DisketteTrack& track,
                                                       const FluxWriting& writing) {
  const bool fm_track = !track.sectors.empty() && track.sectors.front().single_density;
  const Gaps& gaps = fm_track ? fm_gaps : mfm_gaps;
  const std::size_t wanted = revolution_cells(track_rate(track), writing.disk_rpm);
  // The track is laid out once without gap 3, to learn what is left to share among the sectors.
  const std::size_t bare = track_cells(diskette, track, writing, 0, 0).size();
  int gap3 = gaps.largest_gap3;
  if (!track.sectors.empty() && !writing.short_revolutions) {
    // The comparison keeps the unsigned difference from wrapping when the sectors alone are longer
    // than a revolution.
    const std::size_t room = wanted > bare ? (wanted - bare) / track.sectors.size() : 0;
    // One byte less than the share leaves some filler for the end of the track. MFM 26 x 256 at
    // 500 kbit/s and 360 rpm has 134624 bare cells, which leaves 32043, or 1232 a sector; that is
    // 77 bytes, so gap 3 is 76.
    gap3 = std::clamp(static_cast<int>(room / cells_per_byte(fm_track)) - 1, smallest_gap3, gaps.largest_gap3);
  }
  if (writing.short_revolutions) gap3 = smallest_gap3;
  const std::size_t used = track_cells(diskette, track, writing, 0, gap3).size();
  // Measured on revolution 0 but valid for all of them, since revolutions differ in sector
  // contents and not in cell count.
  const std::size_t length =
      writing.short_revolutions ? used + short_gap4b * cells_per_byte(fm_track) : std::max(wanted, used + 16);
  std::vector<std::vector<std::uint8_t>> revolutions;
  for (int r = 0; r < writing.revolutions; ++r) {
    CellWriter out;
    // The new writer takes the last bit as 0, which fits the 4Eh filler an MFM track ends in.
    out.cells = track_cells(diskette, track, writing, r, gap3);
    while (out.cells.size() < length) out.byte(fm_track, gaps.filler);
    // Filler comes in whole bytes and may run past the end, so the last one is cut to the exact
    // length.
    out.cells.resize(length);
    revolutions.push_back(std::move(out.cells));
  }
  return revolutions;
}

// xorshift, from -1 to 1.
class Noise {
 public:
  // A state of 0 stays 0 and makes every draw -1, so the starting state has to be non-zero for
  // real noise.
  explicit Noise(std::uint32_t state) : state_(state) {}
  double operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 2147483648.0 - 1;
  }

 private:
  std::uint32_t state_;
};

// Transition times with each interval between them scaled by its own random 1 +/- share.
class Drift {
 public:
  explicit Drift(double share) : share_(share) {}
  double at(double time, Noise& noise) {
    if (share_ == 0) return time;  // no draw: the noise of the shifts stays what it was
    // With a share of 0.01 and a draw of 0.5, an interval of 2000 ns becomes 2010 ns.
    drifted_ += (time - last_) * (1 + share_ * noise());
    last_ = time;
    return drifted_;
  }

 private:
  double share_;
  // The last time as given and as returned; calls must come in order of time, since each interval
  // is measured from the one before.
  double last_ = 0, drifted_ = 0;
};

// Transition times in ns from the first index on, over every revolution, jittered, and the
// time of each index (one more than the revolutions).
struct Flux {
  std::vector<double> transitions;
  std::vector<double> indexes;
};

// For round trips: a track of no recorded rate keeps none where the format can say so.
bool keeps_no_rate(const DisketteTrack& track, const FluxWriting& writing) {
  return writing.unrecorded_tracks_blank && track.data_rate == data_rate_not_recorded;
}

// Such a track keeps its revolutions and index times but has no transitions.
bool without_flux(const DisketteTrack& track, const FluxWriting& writing) {
  return keeps_no_rate(track, writing) && track.sectors.empty();
}

Flux flux_of(const Diskette& diskette, const DisketteTrack& track, const FluxWriting& writing) {
  auto revolutions = revolutions_of(diskette, track, writing);
  if (without_flux(track, writing))
    for (auto& cells : revolutions) std::fill(cells.begin(), cells.end(), 0);
  // A disk read at another speed than it was written at has its cells stretched or shortened: 2000
  // ns cells of a 300 rpm disk last 1667 ns in a 360 rpm drive.
  const double cell = cell_ns(track_rate(track)) * writing.disk_rpm / writing.drive_rpm;
  // MFM transitions are at least two cells apart, so two shifts of at most 0.95 cell towards each
  // other still leave a tenth of a cell between them, and the order holds.
  const double jitter = std::min(writing.jitter_ns, 0.95 * cell);
  // The track's number goes into the state, so tracks get different noise, and a track's noise
  // does not depend on which others are written.
  Noise noise(writing.seed * 2654435761u ^ static_cast<std::uint32_t>(track.cylinder * 2 + track.head + 1));
  Flux flux;
  double start = 0;
  Drift drift(writing.interval_jitter);
  for (const auto& cells : revolutions) {
    flux.indexes.push_back(start);
    // A transition lies in the middle of its cell, half a cell after the index at the earliest
    // before jitter.
    for (std::size_t k = 0; k < cells.size(); ++k)
      if (cells[k]) flux.transitions.push_back(drift.at(start + (k + 0.5) * cell, noise) + jitter * noise());
    start += cells.size() * cell;
  }
  // The closing index gives the last revolution its end; callers read indexes[r + 1] for
  // revolution r.
  flux.indexes.push_back(start);
  return flux;
}

// The pointers lead into the diskette, which must outlive them and keep its track list unchanged.
// Sorted by cylinder and then head, so the last one has the highest cylinder.
std::vector<const DisketteTrack*> written_tracks(const Diskette& diskette) {
  std::vector<const DisketteTrack*> tracks;
  for (const DisketteTrack& track : diskette.tracks)
    if (!track.missing) tracks.push_back(&track);
  std::sort(tracks.begin(), tracks.end(), [](const DisketteTrack* a, const DisketteTrack* b) {
    return a->cylinder * 2 + a->head < b->cylinder * 2 + b->head;
  });
  return tracks;
}

void append_be16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void append_le32(Bytes& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  store_le32(out, out.size() - 4, value);
}

constexpr double kryoflux_sample_clock = 24027428.5714285;

// An interval as KryoFlux blocks (overflows first, then the shortest block that holds the rest);
// the stream bytes they take.
std::uint32_t append_kryoflux_interval(Bytes& out, std::int64_t interval) {
  std::uint32_t length = 0;
  // Each overflow block stands for 10000h ticks. An interval of 12345h becomes 0B 0C 23 45, four
  // bytes.
  for (; interval >= 0x10000; interval -= 0x10000, ++length) out.push_back(0x0B);
  // One byte is enough only from 0Eh on, because lower first bytes have meanings of their own in
  // the stream.
  if (interval >= 0x0E && interval <= 0xFF) {
    out.push_back(static_cast<std::uint8_t>(interval));
    return length + 1;
  }
  // The high byte is 0 to 7 here, which itself marks a block of two bytes: 0Ah is written as 00
  // 0A, and 123h as 01 23.
  if (interval < 0x800) {
    out.insert(out.end(), {static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)});
    return length + 2;
  }
  out.insert(out.end(), {0x0C, static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)});
  return length + 3;
}

constexpr std::size_t scp_header_size = 0x10 + 4 * 168;
constexpr std::size_t scp_tracks = 168;

// An SCP header of every track, index-cued, both heads, and the track table's entries.
Bytes scp_header(int revolutions) {
  // The table starts as zeros, and an entry left at 0 means that there is no such track.
  Bytes out(scp_header_size, 0);
  out[0] = 'S', out[1] = 'C', out[2] = 'P';
  out[3] = 0x22;  // version 2.2
  out[4] = 0x80;  // another kind of disk
  out[5] = static_cast<std::uint8_t>(revolutions);
  out[7] = scp_tracks - 1;
  out[8] = 0x01;
  return out;
}

// A track header at the end of out, in the table, whose revolutions are at the offsets given.
void append_scp_track(Bytes& out, std::size_t track, const std::vector<std::pair<std::uint64_t, std::uint32_t>>& revolutions) {
  // The table holds offsets from the start of the image, the revolution entries offsets from this
  // header; the place is therefore noted before anything is appended.
  const std::size_t at = out.size();
  store_le32(out, 0x10 + 4 * track, static_cast<std::uint32_t>(at));
  out.insert(out.end(), {'T', 'R', 'K', static_cast<std::uint8_t>(track)});
  for (const auto& [from, words] : revolutions) {
    append_le32(out, 8'000'000);  // 200 ms of 25 ns ticks
    append_le32(out, words);
    append_le32(out, static_cast<std::uint32_t>(from - at));
  }
}

}  // namespace

TrackFlux track_flux(const Diskette& diskette, const DisketteTrack& track, const FluxWriting& writing, double tick_ns) {
  const Flux flux = flux_of(diskette, track, writing);
  TrackFlux out;
  std::int64_t last_tick = 0;
  std::size_t index = 0;
  for (double time : flux.transitions) {
    // An index is noted before the interval that crosses it is added, so it names the first
    // transition at or after it. The final index only closes the last revolution and is not a
    // start.
    for (; index + 1 < flux.indexes.size() && flux.indexes[index] <= time; ++index) out.revolution_starts.push_back(out.intervals.size());
    // Whole times are rounded and then subtracted, so rounding errors do not add up along the
    // track.
    const std::int64_t tick = std::llround(time / tick_ns);
    out.intervals.push_back(static_cast<std::uint32_t>(tick - last_tick));
    last_tick = tick;
  }
  return out;
}

std::vector<std::uint8_t> scp_image(const Diskette& diskette, const FluxWriting& writing) {
  constexpr double tick_ns = 25;
  const auto tracks = written_tracks(diskette);
  Bytes out = scp_header(writing.revolutions);
  // scp_header claims the full range of tracks; without any track this stays 0, otherwise the
  // range is set below.
  out[7] = 0;
  out[8] = static_cast<std::uint8_t>(0x01 | (writing.drive_rpm > 330 ? 0x04 : 0));  // index-cued; 360 rpm
  // A diskette of one side says so (1: head 0 only, 2: head 1 only), so that the other side's
  // entries are not read as tracks missing from the capture.
  const auto on_head = [&](int head) {
    return std::all_of(diskette.tracks.begin(), diskette.tracks.end(), [&](const DisketteTrack& t) { return t.head == head; });
  };
  if (!diskette.tracks.empty()) out[0x0A] = on_head(0) ? 1 : on_head(1) ? 2 : 0;
  // The range covers the missing tracks too: the table then says they should be there.
  if (!diskette.tracks.empty()) {
    const auto [first, last] = std::minmax_element(diskette.tracks.begin(), diskette.tracks.end(),
                                                   [](const DisketteTrack& a, const DisketteTrack& b) {
                                                     return a.cylinder * 2 + a.head < b.cylinder * 2 + b.head;
                                                   });
    out[6] = static_cast<std::uint8_t>(first->cylinder * 2 + first->head);
    out[7] = static_cast<std::uint8_t>(last->cylinder * 2 + last->head);
  }
  for (const DisketteTrack* track : tracks) {
    const std::size_t index = static_cast<std::size_t>(track->cylinder * 2 + track->head);
    // The table has room for cylinders 0 to 83 with two heads; a higher index would write past it.
    if (index >= scp_tracks) throw std::invalid_argument("track beyond the SCP track table");
    const Flux flux = flux_of(diskette, *track, writing);
    const std::size_t header_at = out.size();
    store_le32(out, 0x10 + 4 * index, static_cast<std::uint32_t>(header_at));
    out.insert(out.end(), {'T', 'R', 'K', static_cast<std::uint8_t>(index)});
    // The entries are reserved now and filled in once each revolution's length and place are
    // known.
    out.resize(out.size() + 12 * static_cast<std::size_t>(writing.revolutions), 0);
    std::size_t next = 0;
    std::int64_t last_tick = 0;
    for (int r = 0; r < writing.revolutions; ++r) {
      const std::size_t words_at = out.size();
      const std::int64_t end_tick = std::llround(flux.indexes[static_cast<std::size_t>(r) + 1] / tick_ns);
      // The position and last tick run on across revolutions, so an interval that crosses an index
      // is stored whole in the revolution where it ends.
      for (; next < flux.transitions.size() && flux.transitions[next] < flux.indexes[static_cast<std::size_t>(r) + 1]; ++next) {
        const std::int64_t tick = std::llround(flux.transitions[next] / tick_ns);
        std::int64_t interval = std::max<std::int64_t>(tick - last_tick, 1);
        last_tick = tick;
        // A word of 0 adds 10000h to the interval after it: 70000 ticks are written as 0 and 4464.
        for (; interval >= 0x10000; interval -= 0x10000) append_be16(out, 0);
        // A remainder of exactly 0 would read as one more overflow, so it is written as 1.
        append_be16(out, static_cast<std::uint32_t>(interval == 0 ? 1 : interval));
      }
      const std::size_t entry = header_at + 4 + 12 * static_cast<std::size_t>(r);
      // The duration is the difference of two rounded index times, so the durations add up to the
      // whole capture.
      store_le32(out, entry, static_cast<std::uint32_t>(end_tick - std::llround(flux.indexes[static_cast<std::size_t>(r)] / tick_ns)));
      // Counts 16-bit words, the overflow words among them, not transitions.
      store_le32(out, entry + 4, static_cast<std::uint32_t>((out.size() - words_at) / 2));
      store_le32(out, entry + 8, static_cast<std::uint32_t>(words_at - header_at));
    }
  }
  std::uint32_t checksum = 0;
  // The sum covers everything after the first 16 bytes, table and track headers included, so it
  // has to come after the last change to them.
  for (std::size_t i = 0x10; i < out.size(); ++i) checksum += out[i];
  store_le32(out, 0x0C, checksum);
  return out;
}

std::map<std::string, std::vector<std::uint8_t>> kryoflux_set(const Diskette& diskette, const FluxWriting& writing,
                                                              const std::string& prefix) {
  constexpr double index_clock = kryoflux_sample_clock / 8;
  constexpr std::string_view info = "name=tarvexin flux writer, sck=24027428.5714285, ick=3003428.5714285625";
  constexpr std::size_t stream_info_every = 8192;
  std::map<std::string, Bytes> files;
  // One revolution more than asked, of which a little is kept: the last index then lies inside
  // an interval, as in a real capture.
  FluxWriting longer = writing;
  ++longer.revolutions;
  const auto last_index = static_cast<std::size_t>(writing.revolutions);
  for (const DisketteTrack* track : written_tracks(diskette)) {
    const Flux flux = flux_of(diskette, *track, longer);
    Bytes out;
    std::uint32_t position = 0;  // stream bytes, out-of-band blocks not counted
    // Out-of-band blocks are 0D, a type, a 16-bit length and the payload. They leave position
    // alone, since stream positions count only the flux blocks.
    const auto out_of_band = [&](std::uint8_t type, const Bytes& payload) {
      out.insert(out.end(), {0x0D, type});
      append_le16(out, static_cast<std::uint16_t>(payload.size()));
      out.insert(out.end(), payload.begin(), payload.end());
    };
    const auto words = [](std::initializer_list<std::uint32_t> values) {
      Bytes payload;
      for (std::uint32_t v : values) append_le32(payload, v);
      return payload;
    };
    Bytes text(info.begin(), info.end());
    text.push_back(0);
    out_of_band(0x04, text);
    const auto ticks = [&](double ns) { return static_cast<std::int64_t>(std::llround(ns * kryoflux_sample_clock / 1e9)); };
    std::size_t index = 0;
    std::int64_t last_tick = 0;
    std::uint32_t next_info = 0;
    // A fiftieth of a revolution is kept after the last index, enough for the flux that ends the
    // interval around it.
    const double tail = flux.indexes[last_index] + (flux.indexes[1] - flux.indexes[0]) / 50;
    for (double time : flux.transitions) {
      if (time > tail) break;
      // One such block stands before the first flux, and then one follows about every 8192 stream
      // bytes, always between intervals.
      if (position >= next_info) {
        out_of_band(0x01, words({position, 0}));
        next_info += stream_info_every;
      }
      for (; index <= last_index && flux.indexes[index] <= time; ++index) {
        const std::int64_t at = ticks(flux.indexes[index]);
        // The block goes before the flux whose interval the index falls in. It gives that flux's
        // stream position, the ticks from the flux before to the index, and the index time on the
        // slower index clock.
        out_of_band(0x02, words({position, static_cast<std::uint32_t>(at - last_tick),
                                 static_cast<std::uint32_t>(std::llround(flux.indexes[index] * index_clock / 1e9))}));
      }
      const std::int64_t tick = ticks(time);
      position += append_kryoflux_interval(out, tick - last_tick);
      last_tick = tick;
    }
    out_of_band(0x03, words({position, 0}));
    out.insert(out.end(), {0x0D, 0x0D, 0x0D, 0x0D});
    // Cylinder 7 head 1 gives 07.1; the check below stops cylinders of three digits before the
    // name is used.
    const char name[] = {static_cast<char>('0' + track->cylinder / 10), static_cast<char>('0' + track->cylinder % 10), '.',
                         static_cast<char>('0' + track->head)};
    if (track->cylinder > 99) throw std::invalid_argument("a KryoFlux set numbers cylinders in two digits");
    files[prefix + std::string(name, 4) + ".raw"] = std::move(out);
  }
  return files;
}

std::vector<std::uint8_t> hfe_image(const Diskette& diskette, HfeVersion version, const FluxWriting& writing) {
  constexpr std::size_t block = 512, half = 256;
  // These are in the bit order of the file, where the first cell is the lowest bit. All three have
  // their low four bits set, which is how an opcode is told from cells.
  constexpr std::uint8_t nop = 0x0F, index = 0x8F, bitrate = 0x4F;
  constexpr std::size_t nop_every = 2048;
  const auto tracks = written_tracks(diskette);
  const int cylinders = tracks.empty() ? 0 : tracks.back()->cylinder + 1;
  const bool two_sides = std::any_of(tracks.begin(), tracks.end(), [](const DisketteTrack* t) { return t->head == 1; });
  const double speed = writing.disk_rpm / writing.drive_rpm;
  // Tracks that keep no rate take the header's: 0 then, and the others say theirs in v3.
  const bool unrecorded = std::any_of(tracks.begin(), tracks.end(), [&](const DisketteTrack* t) { return keeps_no_rate(*t, writing); });
  const int header_rate = tracks.empty() ? 500 : unrecorded ? 0 : track_rate(*tracks.front());
  // Operands are stored with their bits turned round like the cells: 72, or 48h, is stored as 12h.
  const auto bit_reversed = [](std::uint8_t byte) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit) out = static_cast<std::uint8_t>(out << 1 | (byte >> bit & 1));
    return out;
  };

  Bytes out(block, 0xFF);
  const std::string_view signature = version == HfeVersion::v1 ? "HXCPICFE" : "HXCHFEV3";
  std::copy(signature.begin(), signature.end(), out.begin());
  out[0x08] = 0;
  out[0x09] = static_cast<std::uint8_t>(cylinders);
  out[0x0A] = two_sides ? 2 : 1;
  out[0x0B] = 0x00;  // IBM MFM, and cylinder 0 head 0 in FM where it is
  // The rate as the drive sees it: 250 kbit/s from a 300 rpm disk in a 360 rpm drive is 300.
  const auto read_rate = static_cast<std::uint16_t>(std::lround(header_rate / speed));
  out[0x0C] = static_cast<std::uint8_t>(read_rate), out[0x0D] = static_cast<std::uint8_t>(read_rate >> 8);
  out[0x0E] = out[0x0F] = 0;
  out[0x10] = 0x07;  // generic Shugart drive
  out[0x11] = 0x01;
  out[0x12] = 1, out[0x13] = 0;  // the track list in block 1
  const auto fm_at = [&](int head) {
    return std::any_of(tracks.begin(), tracks.end(), [&](const DisketteTrack* t) {
      return t->cylinder == 0 && t->head == head && !t->sectors.empty() && t->sectors.front().single_density;
    });
  };
  // Bytes 16h and 17h are for head 0, 18h and 19h for head 1. Left at FFh they say that cylinder 0
  // is encoded like the others.
  for (int head = 0; head < 2; ++head)
    if (fm_at(head)) out[0x16 + 2 * static_cast<std::size_t>(head)] = 0x00, out[0x17 + 2 * static_cast<std::size_t>(head)] = 0x02;
  const std::size_t list_blocks = (4 * static_cast<std::size_t>(cylinders) + block - 1) / block;
  // The list keeps at least one block even without cylinders, and tracks start on a block boundary
  // since entries count in blocks.
  out.resize(block * (1 + std::max<std::size_t>(list_blocks, 1)), 0xFF);

  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    std::array<Bytes, 2> sides;
    for (const DisketteTrack* track : tracks) {
      if (track->cylinder != cylinder) continue;
      FluxWriting one = writing;
      // The track is stored once, so weak sectors have the data of revolution 0 and conflicting
      // ones their true data.
      one.revolutions = 1;
      std::vector<std::uint8_t> cells = revolutions_of(diskette, *track, one).front();
      if (without_flux(*track, writing)) std::fill(cells.begin(), cells.end(), 0);
      Bytes& side = sides[static_cast<std::size_t>(track->head)];
      if (version == HfeVersion::v3 && !keeps_no_rate(*track, writing)) {
        const double cell = cell_ns(track_rate(*track)) * speed;
        // The rate is given as the cell length in periods of 36 MHz: 1000 ns gives 36, and 2000 ns
        // gives 72.
        side = {index, bitrate, bit_reversed(static_cast<std::uint8_t>(std::lround(cell * 36 / 1000)))};
      } else if (version == HfeVersion::v3 && !without_flux(*track, writing)) {
        side = {index};
      }
      for (std::size_t k = 0; k < cells.size(); k += 8) {
        std::uint8_t byte = 0;
        // The first cell goes into bit 0: the cells 10010010 make 49h.
        for (std::size_t bit = 0; bit < 8 && k + bit < cells.size(); ++bit) byte = static_cast<std::uint8_t>(byte | cells[k + bit] << bit);
        // Neighbouring cells are not both set in MFM or FM, so four in a row mean that the cells
        // were built wrongly.
        if (version == HfeVersion::v3 && (byte & 0x0F) == 0x0F) throw std::logic_error("cells that read as an HFE opcode");
        side.push_back(byte);
        // A nop holds no cells, so the side gets longer in bytes but not in time.
        if (version == HfeVersion::v3 && k / 8 % nop_every == nop_every - 1) side.push_back(nop);
      }
    }
    const std::size_t side_bytes = std::max(sides[0].size(), sides[1].size());
    // Both sides share one length in the list, so the shorter one, or a side without a track, is
    // filled up: with nops in v3, with empty cells in v1.
    for (Bytes& side : sides) side.resize(side_bytes, version == HfeVersion::v3 ? nop : 0x00);
    // The length counts the bytes of both sides in 16 bits, which allows 32767 bytes a side.
    if (2 * side_bytes > 0xFFFF) throw std::invalid_argument("an HFE track longer than its list entry can say");
    const std::size_t at = out.size();
    const std::size_t entry = block + 4 * static_cast<std::size_t>(cylinder);
    out[entry] = static_cast<std::uint8_t>(at / block), out[entry + 1] = static_cast<std::uint8_t>(at / block >> 8);
    out[entry + 2] = static_cast<std::uint8_t>(2 * side_bytes), out[entry + 3] = static_cast<std::uint8_t>(2 * side_bytes >> 8);
    out.resize(at + (side_bytes + half - 1) / half * block, 0);
    // Each block holds 256 bytes of head 0 and then 256 of head 1. Byte 300 of head 1 lies in the
    // second block, at 512 + 256 + 44 = 812 from the track's start.
    for (std::size_t i = 0; i < side_bytes; ++i)
      for (std::size_t s = 0; s < 2; ++s) out[at + i / half * block + s * half + i % half] = sides[s][i];
  }
  return out;
}

// Reads a stream block by block and writes it again with its flux times moved. New intervals may
// need other block lengths, so every stream position in the out-of-band blocks is renewed. Nothing
// is decoded into sectors, so a real capture can be used.
std::vector<std::uint8_t> jittered_kryoflux_stream(std::span<const std::uint8_t> stream, const FluxWriting& writing) {
  constexpr std::uint8_t flux3 = 0x0C, overflow16 = 0x0B, out_of_band = 0x0D, nop1 = 0x08, nop3 = 0x0A;
  constexpr std::uint8_t stream_info = 0x01, index_block = 0x02, stream_end = 0x03, end_of_file = 0x0D;
  Bytes out;
  Noise noise(writing.seed * 2654435761u);
  Drift drift(writing.interval_jitter);
  const double shift = writing.jitter_ns * kryoflux_sample_clock / 1e9;
  // Each block's stream position in the stream read and in the one written (that of the flux
  // its overflows belong to), and the index blocks' positions still to be moved.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;
  std::vector<std::pair<std::size_t, std::uint32_t>> index_positions;
  std::uint32_t old_position = 0, position = 0;
  std::int64_t overflow = 0, last_tick = 0;
  double time = 0;
  int indexes = 0;
  for (std::size_t at = 0; at < stream.size();) {
    const std::uint8_t first = stream[at];
    if (first == out_of_band) {
      if (stream.size() - at < 4) break;
      const std::uint8_t type = stream[at + 1];
      // A payload that is cut short by the end of the stream is taken as far as it goes.
      const std::size_t size = std::min<std::size_t>(stream[at + 2] | stream[at + 3] << 8, stream.size() - at - 4);
      if (type == end_of_file) {
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + 4));
        break;
      }
      // One index more than the revolutions closes the last of them: for 5 revolutions 6 index
      // blocks are kept and later ones dropped. The flux after them stays.
      const bool kept = type != index_block || ++indexes <= writing.revolutions + 1;
      if (kept) {
        const std::size_t payload_at = out.size() + 4;
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
        if ((type == stream_info || type == stream_end) && size >= 4) store_le32(out, payload_at, position);
        // The old position may belong to a flux that has not been read yet, so it is only noted
        // here and replaced after the loop.
        if (type == index_block && size >= 4) index_positions.push_back({payload_at, read_le32(out, payload_at)});
      }
      at += 4 + size;
      continue;
    }
    // The first byte tells the length: 00 to 07 and 09 begin two bytes, 0A and 0C three, and all
    // others stand alone.
    const std::size_t length = first < nop1 || first == nop1 + 1 ? 2 : first == nop3 || first == flux3 ? 3 : 1;
    if (stream.size() - at < length) break;
    // Noted before either position moves. An overflow block advances only the old position, so it
    // maps to where its flux will be written.
    moved.push_back({old_position, position});
    old_position += static_cast<std::uint32_t>(length);
    if (first >= nop1 && first <= nop3) {
      out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + length));
      position += static_cast<std::uint32_t>(length);
    } else if (first == overflow16) {
      overflow += 0x10000;
    } else {
      const std::int64_t value = first < nop1 ? first << 8 | stream[at + 1] : first == flux3 ? stream[at + 1] << 8 | stream[at + 2] : first;
      // Sums the intervals as read, in ticks; the shift is added to this sum each time and so does
      // not build up from flux to flux.
      time += static_cast<double>(overflow + value);
      overflow = 0;
      // A shift may put a flux before the one already written. It is then held at that tick,
      // because an interval cannot be negative.
      const std::int64_t tick = std::max<std::int64_t>(last_tick, std::llround(drift.at(time, noise) + shift * noise()));
      position += append_kryoflux_interval(out, tick - last_tick);
      last_tick = tick;
    }
    at += length;
  }
  // An index names the flux after it, or the end of the stream.
  for (const auto& [payload_at, old] : index_positions) {
    // Old positions only grow, so the list is sorted. The 0 makes the search pair sort no later
    // than an entry of the same old position, so an exact match is found.
    const auto found = std::lower_bound(moved.begin(), moved.end(), std::pair<std::uint32_t, std::uint32_t>{old, 0});
    store_le32(out, payload_at, found == moved.end() ? position : found->second);
  }
  return out;
}

// Makes an SCP image whose headers claim as much flux as the size allows, without holding it in
// memory: only the headers are built, and the size is passed along with them.
SparseFile overflow_scp(std::uint64_t size, bool shared) {
  constexpr int revolutions = 255;
  Bytes out = scp_header(revolutions);
  // Headers of all tracks come first: 688 + 168 x 3064 = 515440 bytes. The size must be at least
  // that, as the subtraction below is unsigned.
  const std::uint64_t flux_at = scp_header_size + scp_tracks * (4 + 12 * revolutions);
  // Shared means that every revolution of every track points at the same words; otherwise 168 x
  // 255 = 42840 regions follow each other.
  const std::uint64_t regions = shared ? 1 : scp_tracks * revolutions;
  const auto words = static_cast<std::uint32_t>(std::min<std::uint64_t>((size - flux_at) / 2 / regions, 0xFFFFFFFFu));
  for (std::size_t track = 0; track < scp_tracks; ++track) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> places;
    for (int r = 0; r < revolutions; ++r)
      places.push_back({flux_at + (shared ? 0 : 2 * std::uint64_t{words} * (track * revolutions + static_cast<std::size_t>(r))), words});
    append_scp_track(out, track, places);
  }
  return {std::move(out), size};
}

std::vector<std::uint8_t> noise_scp(std::size_t size, int revolutions, bool shared, std::uint32_t seed) {
  Bytes out = scp_header(revolutions);
  const std::size_t headers = scp_header_size + scp_tracks * (4 + 12 * static_cast<std::size_t>(revolutions));
  const std::size_t regions = shared ? 1 : static_cast<std::size_t>(revolutions);
  // Divisions round down, so the image does not outgrow a size that holds the headers. A smaller
  // size gives tracks of no words.
  const auto words = static_cast<std::uint32_t>((size > headers ? size - headers : 0) / 2 / scp_tracks / regions);
  Noise noise(seed * 2654435761u);
  for (std::size_t track = 0; track < scp_tracks; ++track) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> places;
    // The words follow their own track's header directly, so their place is worked out before that
    // header is appended. Sharing is among the revolutions of one track here.
    const std::size_t at = out.size() + 4 + 12 * static_cast<std::size_t>(revolutions);
    for (int r = 0; r < revolutions; ++r) places.push_back({at + (shared ? 0 : 2 * std::size_t{words} * static_cast<std::size_t>(r)), words});
    append_scp_track(out, track, places);
    // The values run from 20 to 200, so no word is 0 and none reads as an overflow.
    for (std::size_t word = 0; word < words * regions; ++word)
      append_be16(out, static_cast<std::uint32_t>(std::lround(110 + 90 * noise())));  // 0.5 to 5 us of 25 ns
  }
  return out;
}
