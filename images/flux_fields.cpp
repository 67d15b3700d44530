// The fields behind the marks: bytes read from the cells of each density, CRC-checked, a data
// field taken only close after an ID, and per sector the copies the revolutions gave.
#include <algorithm>
#include <array>

#include "images/flux_cells.h"

namespace {

// An MFM byte is 16 cells, clock and data in turn; an FM byte read at twice its rate is 32, in
// fours of no transition, clock, no transition, data.
constexpr unsigned cells_per_byte(Density density) { return density == Density::mfm ? 16 : 32; }
constexpr std::size_t id_field_bytes = 7;  // mark, C, H, R, N, CRC
constexpr std::uint8_t largest_size_code = 6;
// A data mark belongs to the ID before it only this close after the ID's CRC: the gap between
// them (22 bytes of 4Eh in MFM, 11 of FFh in FM) and the sync before the mark, with room to spare.
constexpr std::uint64_t id_to_data_bytes = 48;
constexpr std::uint32_t fm_clock_cells = 0x44444444;  // of a byte's 32 cells read at twice the rate
constexpr std::uint32_t fm_empty_cells = 0xAAAAAAAA;
constexpr std::uint32_t mfm_clock_cells = 0x55550000;  // of the data cell before a byte, its 16 cells and more

constexpr std::array<std::uint8_t, 256> odd_bits = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned cells = 0; cells < 256; ++cells)
    for (unsigned bit = 0; bit < 4; ++bit) table[cells] |= static_cast<std::uint8_t>((cells >> (2 * bit) & 1) << bit);
  return table;
}();

// The byte whose cells a window begins with.
std::uint8_t byte_of(std::uint32_t window, Density density) {
  if (density == Density::mfm)
    return static_cast<std::uint8_t>(odd_bits[window >> 24] << 4 | odd_bits[window >> 16 & 0xFF]);
  std::uint8_t byte = 0;
  for (int bit = 7; bit >= 0; --bit) byte = static_cast<std::uint8_t>(byte << 1 | (window >> (4 * bit) & 1));
  return byte;
}

std::uint8_t byte_at(const CellStream& cells, std::uint64_t at, Density density) {
  return byte_of(cells.cells32(at), density);
}

// Reads out.size() bytes from at, as far as the stream holds them whole (the rest stays 00h).
// True when the clock cells of every byte after the first are the ones their data make: a field
// read out of step (a cell gained or lost) rarely keeps them, even where its CRC comes out right.
// FM: every clock cell 1 and the cells between them 0. MFM: a clock cell 1 exactly between two
// data cells 0 (the window then begins at the data cell before the byte).
bool read_bytes(const CellStream& cells, std::uint64_t at, Density density, std::span<std::uint8_t> out) {
  const unsigned step = cells_per_byte(density);
  std::fill(out.begin(), out.end(), 0);
  bool sound = true;
  for (std::size_t i = 0; i < out.size() && at + 32 <= cells.size(); ++i, at += step) {
    if (i == 0) {
      out[i] = byte_at(cells, at, density);
    } else if (density == Density::fm) {
      const std::uint32_t window = cells.cells32(at);
      out[i] = byte_of(window, density);
      sound = sound && (window & fm_clock_cells) == fm_clock_cells && (window & fm_empty_cells) == 0;
    } else {
      const std::uint32_t window = cells.cells32(at - 1);
      out[i] = byte_of(window << 1, density);
      sound = sound && ((window ^ ~(window << 1 | window >> 1)) & mfm_clock_cells) == 0;
    }
  }
  return sound;
}

}  // namespace

std::uint16_t crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> entries{};
    for (unsigned byte = 0; byte < 256; ++byte) entries[byte] = crc16_byte(0, static_cast<std::uint8_t>(byte));
    return entries;
  }();
  for (std::uint8_t byte : bytes) crc = static_cast<std::uint16_t>(crc << 8 ^ table[(crc >> 8 ^ byte) & 0xFF]);
  return crc;
}

// FB ends in a cell with a transition; FE and F8 end in two cells without, still to come.
void CellStream::spot_mark(std::uint64_t recent, std::uint64_t end) {
  if ((recent & mfm_sync_mask) == mfm_sync_cells)
    marks.push_back({end, Density::mfm, revolution});
  else if (recent == fm_data_cells)
    marks.push_back({end - 32, Density::fm, revolution});
  else if ((recent & fm_short_mask) == fm_id_cells || (recent & fm_short_mask) == fm_deleted_cells)
    marks.push_back({end + 2 - 32, Density::fm, revolution});
}

std::uint32_t CellStream::cells32(std::uint64_t at) const {
  const std::uint64_t word = at / 64 - first_word_;
  const unsigned shift = at % 64;
  const auto word_at = [&](std::uint64_t w) {
    return w < words_.size() ? words_[w] : fill_ == 0 ? 0 : current_ << (64 - fill_);
  };
  std::uint64_t window = word_at(word) << shift;
  if (shift > 32) window |= word_at(word + 1) >> (64 - shift);
  return static_cast<std::uint32_t>(window >> 32);
}

void CellStream::forget_before(std::uint64_t cell) {
  const std::uint64_t word = std::min<std::uint64_t>(cell / 64, first_word_ + words_.size());
  if (word <= first_word_ || word - first_word_ < words_.size() / 2) return;  // not worth a move yet
  words_.erase(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(word - first_word_));
  first_word_ = word;
}

void TrackSectors::begin_reading() {
  next_mark_ = 0;
  last_id_.reset();
  field_end_ = 0;
  revolution_ = 0;
  counted_ = {};
}

void TrackSectors::count(const MarkAt& mark, int last_revolution, bool failed) {
  marks_seen_ = true;
  if (mark.revolution >= last_revolution) return;
  read_through(mark.revolution);
  ++(failed ? counted_.failed : counted_.ids);
}

void TrackSectors::read_through(int revolution) {
  if (revolution <= revolution_) return;
  if (counted_.failed == 0) most_ids_clean_ = std::max(most_ids_clean_, counted_.ids);
  revolution_ = revolution;
  counted_ = {};
}

bool TrackSectors::read_mark(const CellStream& cells, const MarkAt& mark, bool at_end, int last_revolution) {
  const unsigned step = cells_per_byte(mark.density);
  const auto holds = [&](std::size_t bytes) { return mark.cell + bytes * step + 32 <= cells.size(); };
  if (mark.cell < field_end_) return true;  // inside a data field: data, not a mark
  if (!holds(1)) return at_end;
  const std::uint8_t kind = byte_at(cells, mark.cell, mark.density);
  const std::uint16_t start = mark.density == Density::mfm ? crc_after_mfm_sync : crc_start;
  if (kind == id_mark) {
    if (!holds(id_field_bytes)) return at_end;
    std::array<std::uint8_t, id_field_bytes> id{};
    const bool sound = read_bytes(cells, mark.cell, mark.density, id);
    last_id_.reset();
    // An ID with a bad CRC names no sector; one read past the revolutions only ends the one before.
    const bool good = sound && crc16(start, id) == 0 && id[4] <= largest_size_code;
    count(mark, last_revolution, !good);
    if (!good || mark.revolution >= last_revolution) return true;
    const SectorId sector_id = {id[1], id[2], id[3], id[4]};
    auto found = std::find_if(sectors_.begin(), sectors_.end(),
                              [&](const Sector& s) { return sector_id_key(s.id) == sector_id_key(sector_id); });
    if (found == sectors_.end()) {
      if (too_many()) return true;  // the track is given up on: no more sectors
      found = sectors_.insert(sectors_.end(), Sector{sector_id, mark.density, {}});
    }
    last_id_ = LastId{mark.cell + id_field_bytes * step, mark.density, static_cast<std::size_t>(found - sectors_.begin())};
    return true;
  }
  const bool data = kind == data_mark || kind == deleted_data_mark;
  const bool paired = data && last_id_ && last_id_->density == mark.density && mark.cell <= last_id_->end + id_to_data_bytes * step;
  if (!paired) {
    count(mark, last_revolution, true);  // a mark of neither kind, or data without its ID
    return true;
  }
  Sector& sector = sectors_[last_id_->sector];
  const std::size_t length = sector_length(sector.id.size_code);
  if (!holds(1 + length + 2) && !at_end) return false;
  field_.resize(1 + length + 2);
  const bool sound = read_bytes(cells, mark.cell, mark.density, field_);
  const bool good = sound && holds(1 + length + 2) && crc16(start, field_) == 0;
  if (!good) count(mark, last_revolution, true);
  // A field read on into the start of the loop again belongs to the last revolution's ID.
  add_copy(sector, std::span(field_).subspan(1, length), good, kind == deleted_data_mark,
           std::min(mark.revolution, std::max(last_revolution - 1, 0)));
  field_end_ = mark.cell + field_.size() * step;
  last_id_.reset();
  return true;
}

void TrackSectors::add_copy(Sector& sector, std::span<const std::uint8_t> data, bool good, bool deleted,
                            int revolution) {
  const auto same = [&](const Copy& copy) {
    return copy.deleted == deleted && std::equal(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(copy.offset));
  };
  const bool has_good = !sector.copies.empty() && sector.copies.front().good;
  if (has_good) {
    // The first good copy stands; reading every revolution, a good one that differs is a conflict.
    if (good && every_revolution_ && !same(sector.copies.front())) sector.conflict = true;
    return;
  }
  if (good) sector.copies.clear();
  for (Copy& copy : sector.copies)
    if (same(copy)) {
      ++copy.seen;
      return;
    }
  if (!good && (sector.copies.size() >= most_bad_copies || bytes_.size() + data.size() > most_bad_copy_bytes)) return;
  if (!sector.has_copy) data_bytes_ += data.size();
  sector.has_copy = true;
  sector.copies.push_back({bytes_.size(), good, deleted, 1, revolution});
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void TrackSectors::read_marks(CellStream& cells, bool at_end, int last_revolution) {
  while (next_mark_ < cells.marks.size() && read_mark(cells, cells.marks[next_mark_], at_end, last_revolution))
    ++next_mark_;
  // The revolutions before the first mark still to read, or before the cells now arriving, are read.
  read_through(at_end ? last_revolution
                      : next_mark_ < cells.marks.size() ? std::min(cells.marks[next_mark_].revolution, cells.revolution)
                                                        : cells.revolution);
  // What no mark waits for is let go: the marks read, and the cells before the next one.
  const std::uint64_t keep_from =
      next_mark_ < cells.marks.size() ? cells.marks[next_mark_].cell : cells.size() > 64 ? cells.size() - 64 : 0;
  cells.forget_before(keep_from);
  if (next_mark_ > 1024 || next_mark_ == cells.marks.size()) {
    cells.marks.erase(cells.marks.begin(), cells.marks.begin() + static_cast<std::ptrdiff_t>(next_mark_));
    next_mark_ = 0;
  }
}

bool TrackSectors::complete() const {
  return !sectors_.empty() && most_ids_clean_ >= sectors_.size() &&
         std::all_of(sectors_.begin(), sectors_.end(),
                     [](const Sector& sector) { return !sector.copies.empty() && sector.copies.front().good; });
}

bool TrackSectors::complete_through(const CellStream& cells, int revolutions) const {
  if (next_mark_ < cells.marks.size() && cells.marks[next_mark_].revolution < revolutions) return false;
  return complete();
}

std::optional<bool> TrackSectors::mostly_fm() const {
  if (sectors_.empty()) return std::nullopt;
  const auto fm = std::count_if(sectors_.begin(), sectors_.end(), [](const Sector& s) { return s.density == Density::fm; });
  return static_cast<std::size_t>(fm) * 2 > sectors_.size();
}

bool TrackSectors::waiting(const CellStream& cells) const { return next_mark_ < cells.marks.size() || last_id_.has_value(); }

// Sectors in the order their IDs were first seen. A good copy is the sector; without one, the
// bad copy seen most often (the first of those), with a CRC error; without any, no data.
void TrackSectors::write(Diskette& diskette, DisketteTrack& track) const {
  for (const Sector& sector : sectors_) {
    DisketteSector out;
    out.id = sector.id;
    out.single_density = sector.density == Density::fm;
    out.data_conflict = sector.conflict;
    const auto most_seen = std::max_element(sector.copies.begin(), sector.copies.end(),
                                            [](const Copy& a, const Copy& b) { return a.seen < b.seen; });
    if (most_seen == sector.copies.end()) {
      out.data_unavailable = true;
      out.data_offset = diskette.file.size() + diskette.data.size();
    } else {
      out.revolution = static_cast<std::int16_t>(most_seen->revolution);
      out.deleted_data = most_seen->deleted;
      out.data_crc_error = !most_seen->good;
      out.data_length = sector_length(sector.id.size_code);
      out.data_offset = diskette.file.size() + diskette.data.size();
      const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(most_seen->offset);
      diskette.data.insert(diskette.data.end(), from, from + static_cast<std::ptrdiff_t>(out.data_length));
    }
    track.sectors.push_back(out);
  }
}
