/*
 * Gathers what a diskette holds by reading it through the drive, and writes the result as text or
 * JSON. list_diskette sets the reading options, has gather_listing fill a DisketteListing, writes
 * it and ends the process. gather_listing loads the label area first, because the walk over the
 * labels and the judging of each one need its sizes, and releases it at the end. For each data set
 * to be converted, count_extent reads every sector of its blocks and count_sector sorts the
 * outcomes.
 */
#include "driver/listing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "convert/code_tables.h"
#include "convert/conversion_settings.h"
#include "diskette/disk_bios.h"
#include "labels/directory_scan.h"
#include "labels/label_area.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

constexpr std::int32_t volume_label_number = 7;
constexpr int label_size = 128;
constexpr int name_width = 8;
constexpr std::size_t longest_sector = 1024;

// The sectors whose good readings differ, by the physical track they lie on and their ID, in
// order, so that the walk over a data set finds them cheaply (most diskettes have none).
using SectorKey = std::uint64_t;

constexpr SectorKey sector_key(int track_cylinder, int track_head, int cylinder, int head, int record, int size_code) {
  // Each part has its own bits, so keys are equal just when all six masked parts are. Track 1 head
  // 0 with ID cylinder 1, head 0, record 3, size code 1 gives 0x10001000301.
  return static_cast<SectorKey>(track_cylinder & 0xFFFF) << 40 | static_cast<SectorKey>(track_head & 0xFF) << 32 |
         static_cast<SectorKey>(cylinder & 0xFF) << 24 | static_cast<SectorKey>(head & 0xFF) << 16 |
         static_cast<SectorKey>(record & 0xFF) << 8 | static_cast<SectorKey>(size_code & 0xFF);
}

std::vector<SectorKey> conflicting_sectors(const Diskette& diskette) {
  std::vector<SectorKey> keys;
  for (const DisketteTrack& track : diskette.tracks)
    for (const DisketteSector& sector : track.sectors)
      if (sector.data_conflict)
        keys.push_back(sector_key(track.cylinder, track.head, sector.id.cylinder, sector.id.head, sector.id.record,
                                  sector.id.size_code));
  // is_conflicting searches by halves, which needs the keys in order.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The drive finds a sector on the track of its address, by an ID of that address and the size
// code the address gives.
bool is_conflicting(const std::vector<SectorKey>& conflicts, const SectorAddress& address) {
  // Parts out of range must be turned away before the key is made: its masks would make cylinder
  // 256 look like cylinder 0 in the ID.
  if (conflicts.empty() || address.cylinder < 0 || address.cylinder > 255 || address.head < 0 || address.head > 1 ||
      address.record < 0 || address.record > 255)
    return false;
  return std::binary_search(conflicts.begin(), conflicts.end(),
                            sector_key(address.cylinder, address.head, address.cylinder, address.head, address.record,
                                       address.size_code));
}

void count_sector(SectorCounts& counts, std::uint16_t status, const SectorAddress& address, bool conflict) {
  ++counts.total;
  // Counted beside the outcome, not instead of it: a sector adds one to exactly one of good,
  // deleted, crc_error and missing, and may add to conflict as well.
  if (conflict) ++counts.conflict;
  if (status == 0) {
    ++counts.good;
    return;
  }
  if (status == deleted_data_status) {
    ++counts.deleted;
    return;
  }
  // Both bits are needed for a CRC error; any other failure counts as missing.
  if ((status & failure_with_detail) != 0 && (status & crc_error_detail) != 0)
    ++counts.crc_error;
  else
    ++counts.missing;
  // Keeps the number of the first failed sector only. Good and deleted sectors have returned
  // before this, so they do not set it.
  if (!counts.any_bad) {
    counts.any_bad = true;
    counts.first_bad = address.number;
  }
}

// Every sector the transfer would read for the data set, asked of the drive one by one.
void count_extent(int drive_index, const std::vector<SectorKey>& conflicts, ListedDataSet& row) {
  const DataSetLabel& label = row.fields;
  // An empty data set has no block to read. The loop below would read at least one, since it tests
  // for the end after the block.
  if (data_set_is_empty(label)) return;
  SectorAddress current;
  current.number = label.extent_begin.number;
  address_from_number(current);
  std::uint8_t sector[longest_sector];
  for (;;) {
    for (int s = 0; s < label.sectors_per_block; ++s) {
      count_sector(row.sectors, read_sector_quietly(drive_index, current, sector), current,
                   is_conflicting(conflicts, current));
      advance_address(current);
    }
    // Asked when current has already moved past the block just read, so the order of the inner
    // loop and this call matters.
    const bool last_block = is_last_block(label, current);
    ++row.blocks;
    // A negative count adds nothing, so the total cannot shrink.
    row.records += std::max(0, records_in_block(label, last_block));
    if (last_block) return;
  }
}

// The label as the diskette holds it: the drive read its sector before, so it reads again.
void read_raw_label(int drive_index, const SectorAddress& address, int half, std::uint8_t* raw) {
  std::uint8_t sector[longest_sector] = {};
  read_sector_quietly(drive_index, address, sector);
  // A sector can hold two labels: half 0 starts at byte 0, half 1 at byte 128. Bytes that the read
  // did not fill stay zero.
  std::memcpy(raw, sector + half * label_size, label_size);
}

std::string without_trailing_blanks(std::string text) {
  // For text of blanks alone the search gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

DisketteListing gather_listing(int drive_index, const char* pattern) {
  DisketteListing listing;
  listing.image = drive_mapping(drive_index).host_path;
  load_label_area(drive_index, listing.data_sector_size, listing.label_extension_count);

  SectorAddress volume_label;
  volume_label.number = volume_label_number;
  address_from_number(volume_label);
  read_raw_label(drive_index, volume_label, 0, listing.raw_volume_label);
  // The raw bytes are copied before the translation, which works in place, so the listing keeps
  // both forms.
  std::memcpy(listing.volume_label, listing.raw_volume_label, label_size);
  translate_to_jis8(listing.volume_label, label_size);

  std::vector<SectorKey> conflicts;
  // Without a loaded diskette the format, layout and missing tracks keep their initial values and
  // no sector counts as conflicting.
  if (const Diskette* diskette = loaded_diskette(drive_index)) {
    listing.format = diskette->format;
    listing.layout = diskette->layout;
    for (const DisketteTrack& track : diskette->tracks)
      if (track.missing) listing.missing_tracks.push_back({track.cylinder, track.head});
    conflicts = conflicting_sectors(*diskette);
  }

  LabelWalk walk;
  begin_label_walk(walk, listing.label_extension_count);
  while (next_data_set_label(walk)) {
    ListedDataSet row;
    row.verdict = parse_data_set_label(pattern, walk.name, walk.label, listing.data_sector_size, row.fields);
    // Labels that do not match the pattern are left out of the listing; those refused or passed
    // over for another reason stay in it.
    if (row.fields.reason == LabelReason::name_differs) continue;
    row.name = without_trailing_blanks(std::string(walk.name, name_width));
    row.label_sector = walk.address;
    row.half = walk.half;
    std::memcpy(row.label, walk.label, label_size);
    read_raw_label(drive_index, walk.address, walk.half, row.raw_label);
    // The other verdicts leave the sector, block and record counts as they began.
    if (row.verdict == LabelVerdict::convert) count_extent(drive_index, conflicts, row);
    listing.data_sets.push_back(std::move(row));
  }
  std::free(conversion_settings.label_area);
  // Cleared so that the global setting does not go on pointing at freed memory.
  conversion_settings.label_area = nullptr;
  return listing;
}

void list_diskette(int drive_index, const char* pattern, bool json) {
  // Must come before gather_listing, which does the reading.
  set_image_read_options({.every_revolution = true});
  const DisketteListing listing = gather_listing(drive_index, pattern);
  if (json)
    write_standard_output(listing_json(listing).c_str());
  else
    write_standard_output_text(listing_text(listing));
  end_process(0);
}
