#pragma once
// The drive: a diskette in memory, read one sector at a time. A read asks for an address in the
// format of its track and gets back a value: how the sector read, its bytes, and what the image
// knows besides. Nothing is ever written to the diskette, and a read changes nothing, so one
// drive may be read from several threads at once. Several images of one diskette (two drives,
// two captures, a disk cleaned and read again) may stand in one drive, which reads them as one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "diskette/sector_address.h"
#include "images/diskette_image.h"

enum class SectorStatus : std::uint8_t {
  good,         // the data, with a good CRC
  deleted,      // a deleted data mark, the data good: the sector reads
  crc_error,    // the data as read, with a data CRC error (and maybe a deleted mark)
  unavailable,  // the sector's ID is there, but the image holds no data for it
  not_found,    // no sector of that ID, length and density on the track, or no such track
  not_ready,    // the drive has no diskette it can read
};

struct SectorRead {
  SectorStatus status = SectorStatus::not_ready;
  bool deleted_mark = false;  // with crc_error: the sector is marked deleted too
  // Good readings of the sector differ (a flux image, every revolution read, or two images of
  // the diskette): the first answers.
  bool conflict = false;
  // The image whose copy this is, counted from 0 in the order the images were given.
  std::uint8_t source = 0;
  // The sector's bytes, at the length of its size code (00h where the image holds fewer), for
  // good, deleted and crc_error; empty otherwise. Valid while the diskette and the room are.
  std::span<const std::uint8_t> bytes{};
};

constexpr bool reads_good(SectorStatus status) { return status == SectorStatus::good || status == SectorStatus::deleted; }

// What a sector that does not read well leaves of itself: its bytes as read (a CRC error), or
// none at all (an ID without data, no such sector or track, no diskette).
enum class SectorDamage : std::uint8_t { none, crc_error, unreadable };

constexpr SectorDamage damage_of(SectorStatus status) {
  if (reads_good(status)) return SectorDamage::none;
  return status == SectorStatus::crc_error ? SectorDamage::crc_error : SectorDamage::unreadable;
}

// Which of the copies of one sector, one from each image of a diskette in the order given,
// answers for it: the first good one (good readings that differ, there or within one image, are
// a conflict); with none good, the CRC-error copy seen most often, the first of those; with none
// read at all, the first that names an ID without data, else the first. There is at least one copy.
struct CopyChoice {
  std::size_t copy = 0;
  bool conflict = false;
};
CopyChoice choose_copy(std::span<const SectorRead> copies);

// The status a read gives of the sector the image holds, when its ID, length and density fit.
constexpr SectorStatus status_of(const DisketteSector& sector) {
  if (sector.data_unavailable) return SectorStatus::unavailable;
  return sector.data_crc_error ? SectorStatus::crc_error
         : sector.deleted_data ? SectorStatus::deleted
                               : SectorStatus::good;
}

// Where a read puts bytes it has to make (a packed sector, one the image holds short).
using SectorRoom = std::array<std::uint8_t, 1024>;

class Drive {
 public:
  // A drive with no diskette: every read is not ready.
  Drive() = default;
  // The diskette must outlive the drive.
  explicit Drive(const Diskette& diskette);
  // Images of one diskette, in the order given (at most 256); each must outlive the drive.
  explicit Drive(std::span<const Diskette* const> diskettes);

  // The sector whose ID is the address's cylinder, head and record with the track's size code,
  // on the physical track of that cylinder and head. A record beyond the track's sectors is not
  // on such a track; where the image records densities reliably, one of the other density is not
  // the sector either. Of several images the copy choose_copy takes answers.
  SectorRead read(const SectorAddress& address, const TrackFormat& format, SectorRoom& room) const;

  // The copy that one image holds, as read would give it were that image alone in the drive.
  SectorRead read_copy(std::size_t image, const SectorAddress& address, const TrackFormat& format,
                       SectorRoom& room) const;

  std::size_t images() const { return images_.size(); }
  const Diskette* diskette() const { return images_.empty() ? nullptr : images_.front().diskette; }

 private:
  // Per physical track the sectors by record number. Most tracks hold records 1, 2, 3... in that
  // order, each sector where its R puts it; any other track has a table: the first sector with
  // each R, and for each sector the next one with the same R (a track may repeat an R under
  // another C, H or N).
  struct TrackLookup {
    bool in_record_order = false;
    std::vector<std::int32_t> first_with_record;  // 256 entries, when not in record order
    std::vector<std::int32_t> next_with_record;
  };
  struct Found {
    const DisketteTrack* track = nullptr;
    const DisketteSector* sector = nullptr;
  };
  struct ImageLookup {
    const Diskette* diskette = nullptr;
    std::vector<std::int32_t> track_at;  // cylinder x 2 + head
    std::vector<TrackLookup> lookups;

    explicit ImageLookup(const Diskette& diskette);
    Found find(const SectorId& id) const;
  };
  SectorRead read_image(const ImageLookup& image, std::uint8_t source, const SectorAddress& address,
                        const TrackFormat& format, SectorRoom& room) const;
  SectorRead read_merged(const SectorAddress& address, const TrackFormat& format, SectorRoom& room) const;

  std::vector<ImageLookup> images_;
};

// Two images whose good copies of the sector differ: the first with a good copy and the first
// whose good copy is not the same. Each image's copy is the one in the first of the formats its
// track holds the sector in.
struct DifferingCopies {
  std::size_t first = 0;
  std::size_t second = 0;
};
std::optional<DifferingCopies> differing_good_copies(const Drive& drive, const SectorAddress& address,
                                                     std::span<const TrackFormat> formats);
