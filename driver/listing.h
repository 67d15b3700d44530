#pragma once
// The listing of a diskette (--list): the volume, and for every data set label the scan would
// hand on whose name matches the pattern, its fields, the verdict of the label and a count of
// the sectors its conversion would read, by what the drive answers for each.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/data_set_label.h"

// How the sectors of a data set's blocks read.
struct SectorCounts {
  std::int64_t total = 0;
  std::int64_t good = 0;
  std::int64_t deleted = 0;    // a deleted data mark alone: the sector reads
  std::int64_t crc_error = 0;  // with or without a deleted data mark
  std::int64_t missing = 0;    // not found, no data, another density or length
  std::int64_t conflict = 0;   // readings of the sector with a good CRC differ (flux images)
  bool any_bad = false;
  std::int32_t first_bad = 0;  // CCHRR of the first sector that does not read
};

struct ListedDataSet {
  std::string name;  // JIS8, trailing blanks dropped
  SectorAddress label_sector;
  int half = 0;
  std::uint8_t label[128] = {};      // JIS8, as the scan sees it
  std::uint8_t raw_label[128] = {};  // EBCDIC, as the diskette holds it
  LabelVerdict verdict = LabelVerdict::pass_over;
  DataSetLabel fields{};
  std::int64_t blocks = 0;   // what the transfer would write when every sector reads
  std::int64_t records = 0;
  SectorCounts sectors;
};

struct TrackPlace {
  int cylinder;
  int head;
};

struct DisketteListing {
  std::string image;   // the host path of the drive, as given
  std::string format;  // the reader's name; empty when the drive tells none
  std::string layout;  // a raw dump's layout
  std::uint8_t volume_label[128] = {};      // JIS8
  std::uint8_t raw_volume_label[128] = {};  // EBCDIC
  std::int16_t data_sector_size = 0;
  std::int16_t label_extension_count = 0;
  std::vector<TrackPlace> missing_tracks;  // tracks the image should hold and does not
  std::vector<ListedDataSet> data_sets;    // in walk order
};

// Loads the label area of the drive (every failure ends the process with its message, as in a
// conversion) and gathers the listing. The label area is released again.
DisketteListing gather_listing(int drive_index, const char* pattern);

// The listing as aligned text lines for the console, and as one JSON document (UTF-8).
std::string listing_text(const DisketteListing& listing);
std::string listing_json(const DisketteListing& listing);

// Lists the drive on standard output (text or JSON) and ends the process with exit code 0.
[[noreturn]] void list_diskette(int drive_index, const char* pattern, bool json);
