#pragma once
// The drive: a diskette in memory, read one sector at a time. A read asks for an address in the
// format of its track and gets back a value: how the sector read, its bytes, and what the image
// knows besides. Nothing is ever written to the diskette, and a read changes nothing, so one
// drive may be read from several threads at once.

#include <array>
#include <cstdint>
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
  // Good readings of the sector differ (a flux image, every revolution read): the first answers.
  bool conflict = false;
  // The sector's bytes, at the length of its size code (00h where the image holds fewer), for
  // good, deleted and crc_error; empty otherwise. Valid while the diskette and the room are.
  std::span<const std::uint8_t> bytes{};
};

// Where a read puts bytes it has to make (a packed sector, one the image holds short).
using SectorRoom = std::array<std::uint8_t, 1024>;

class Drive {
 public:
  // A drive with no diskette: every read is not ready.
  Drive() = default;
  // The diskette must outlive the drive.
  explicit Drive(const Diskette& diskette);

  // The sector whose ID is the address's cylinder, head and record with the track's size code,
  // on the physical track of that cylinder and head. A record beyond the track's sectors is not
  // on such a track; where the image records densities reliably, one of the other density is not
  // the sector either.
  SectorRead read(const SectorAddress& address, const TrackFormat& format, SectorRoom& room) const;

  const Diskette* diskette() const { return diskette_; }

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
  Found find(const SectorId& id) const;

  const Diskette* diskette_ = nullptr;
  std::vector<std::int32_t> track_at_;  // cylinder x 2 + head
  std::vector<TrackLookup> lookups_;
};
