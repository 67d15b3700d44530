/*
 * Turns a diskette record into the bytes of an IMD file, or into notes on what that file cannot
 * show. Both public functions go through plan_tracks, which filters the ordered tracks, picks the
 * sectors that fit and settles one density, so the notes describe the same choices that
 * append_track writes out. append_track makes no range checks itself: its casts to bytes rely on
 * the limits plan_tracks has applied. The plans hold pointers into the diskette, which must stay
 * alive and unchanged while they are in use.
 */
#include "images/imd_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/little_endian.h"

namespace {

constexpr std::uint8_t cylinder_map_bit = 0x80;
constexpr std::uint8_t head_map_bit = 0x40;
// Stands where a track's common size code would be; codes written there go no higher than 6, so
// the two cannot be confused.
constexpr std::uint8_t length_table_follows = 0xFF;
constexpr std::uint8_t header_end = 0x1A;
constexpr std::uint8_t largest_size_code = 6;
constexpr std::size_t most_sectors = 255;
constexpr int last_cylinder = 255;
constexpr std::uint8_t first_mfm_mode = 3;

// The three rates of the modes, in the order each density's modes run through them.
constexpr int mode_rates[] = {500, 300, 250};
constexpr int eight_inch_rate = 500;

// Sector data types: 1 normal, 3 deleted, 5 data error, 7 deleted with data error; one more
// when compressed; 0 when there is no data.
std::uint8_t sector_type(const DisketteSector& sector, bool compressed) {
  if (sector.data_unavailable) return 0;
  // The marks add up: a deleted sector with a data error is 1 + 2 + 4 = 7, and 8 when compressed.
  const int type = 1 + (sector.deleted_data ? 2 : 0) + (sector.data_crc_error ? 4 : 0);
  return static_cast<std::uint8_t>(type + (compressed ? 1 : 0));
}

// A track as it goes into the file: the sectors the format holds, and the one density.
struct TrackPlan {
  const DisketteTrack* track = nullptr;
  std::vector<const DisketteSector*> sectors;
  bool single_density = false;
};

std::string place_of(const DisketteTrack& track) {
  return "cylinder " + std::to_string(track.cylinder) + " head " + std::to_string(track.head);
}

std::string id_of(const SectorId& id) {
  return "C" + std::to_string(id.cylinder) + " H" + std::to_string(id.head) + " R" + std::to_string(id.record) +
         " N" + std::to_string(id.size_code);
}

// The tracks in cylinder and head order, with a note for everything that does not go into the
// file as the diskette has it, and for the sectors whose good readings differ.
std::vector<TrackPlan> plan_tracks(const Diskette& diskette, const ImdWriting& writing,
                                   std::vector<std::string>& notes) {
  std::vector<TrackPlan> plans;
  for (const DisketteTrack* track : tracks_in_place_order(diskette)) {
    const std::string place = place_of(*track);
    if (track->missing) {
      notes.push_back("missing track: " + place);
      continue;
    }
    // The later narrowing depends on this test: the cylinder goes out as one byte, and a head
    // above 1 could run into the map flags that share its byte.
    if (track->cylinder < 0 || track->cylinder > last_cylinder || track->head < 0 || track->head > 1) {
      notes.push_back("left out: the track at " + place + " (ImageDisk holds cylinders 0 to 255, heads 0 and 1)");
      continue;
    }
    // Comparing with the last plan is enough because tracks at one place come next to each other.
    // The first one kept wins; a missing track makes no plan, so it does not shut out a present
    // one at the same place.
    if (!plans.empty() && plans.back().track->cylinder == track->cylinder && plans.back().track->head == track->head) {
      notes.push_back("left out: a second track at " + place);
      continue;
    }
    TrackPlan plan;
    plan.track = track;
    std::size_t beyond = 0;
    std::size_t single_density = 0;
    for (const DisketteSector& sector : track->sectors) {
      if (sector.data_conflict)
        notes.push_back("readings differ: " + place + " sector " + id_of(sector.id) +
                        " (the first good one is written)");
      // Size is tested before the count, so an oversized sector does not use up one of the 255
      // places: of 256 sectors with one too large, the other 255 are all kept.
      if (sector.id.size_code > largest_size_code) {
        notes.push_back("left out: " + place + " sector " + id_of(sector.id) +
                        " (ImageDisk holds sectors of 128 to 8192 bytes)");
      } else if (plan.sectors.size() == most_sectors) {
        ++beyond;
      } else {
        plan.sectors.push_back(&sector);
        if (sector.single_density) ++single_density;
      }
    }
    if (beyond > 0)
      notes.push_back("left out: " + place + ", " + std::to_string(beyond) +
                      " sectors after the 255th (ImageDisk holds 255 to a track)");
    const std::size_t double_density = plan.sectors.size() - single_density;
    // Asking for more than zero keeps front() off an empty list; a track without sectors comes out
    // as MFM unless the lines below decide otherwise. With 13 FM and 13 MFM sectors the first kept
    // one decides.
    const bool tie = single_density == double_density && single_density > 0;
    plan.single_density = single_density > double_density || (tie && plan.sectors.front()->single_density);
    // Replaces the count's result, even a clear majority, when the image recorded no density. It
    // must come before the note below, which names the density finally chosen.
    if (!track->density_recorded && writing.unrecorded_densities)
      plan.single_density = track_format(*writing.unrecorded_densities, static_cast<std::int16_t>(track->cylinder),
                                         static_cast<std::int16_t>(track->head))
                                .single_density;
    if (single_density > 0 && double_density > 0)
      notes.push_back(place + ": " + std::to_string(single_density) + " FM and " + std::to_string(double_density) +
                      " MFM sectors, all written as " + (plan.single_density ? "FM" : "MFM") +
                      " (ImageDisk keeps one density to a track)");
    plans.push_back(std::move(plan));
  }
  return plans;
}

void append_track(std::vector<std::uint8_t>& out, const Diskette& diskette, const TrackPlan& plan,
                  const ImdWriting& writing) {
  const DisketteTrack& track = *plan.track;
  const auto& sectors = plan.sectors;
  const auto any = [&](auto differs) { return std::any_of(sectors.begin(), sectors.end(), differs); };
  const bool cylinder_map = writing.cylinder_map || any([&](const DisketteSector* s) {
                              return s->id.cylinder != track.cylinder;
                            });
  const bool head_map = writing.head_map || any([&](const DisketteSector* s) { return s->id.head != track.head; });
  // On an empty track the predicate never runs, so front() is not reached and no table is
  // announced.
  const bool length_table = any([&](const DisketteSector* s) {
    return s->id.size_code != sectors.front()->id.size_code;
  });

  // The order is fixed: mode, cylinder, head with flags, sector count, size code, record numbers,
  // then the optional cylinder map, head map and length table, then the data. A reader knows which
  // optional parts to expect only from the flags and the size code byte.
  out.push_back(imd_mode(plan.single_density, track.data_rate));
  out.push_back(static_cast<std::uint8_t>(track.cylinder));
  // Head 1 with both maps gives 01h + 80h + 40h = C1h.
  out.push_back(static_cast<std::uint8_t>(track.head | (cylinder_map ? cylinder_map_bit : 0) |
                                          (head_map ? head_map_bit : 0)));
  out.push_back(static_cast<std::uint8_t>(sectors.size()));
  out.push_back(length_table ? length_table_follows : sectors.empty() ? 0 : sectors.front()->id.size_code);
  for (const DisketteSector* sector : sectors) out.push_back(sector->id.record);
  if (cylinder_map)
    for (const DisketteSector* sector : sectors) out.push_back(sector->id.cylinder);
  if (head_map)
    for (const DisketteSector* sector : sectors) out.push_back(sector->id.head);
  if (length_table)
    for (const DisketteSector* sector : sectors)
      append_le16(out, static_cast<std::uint16_t>(sector_length(sector->id.size_code)));
  for (const DisketteSector* sector : sectors) {
    // Data held shorter or longer than the size code says is written as a read returns it.
    const std::vector<std::uint8_t> bytes = sector_bytes(diskette, *sector, sector_length(sector->id.size_code));
    // The whole sector must repeat its first byte; a single different byte means it is written in
    // full.
    const bool compressed = writing.compress && std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) {
                              return b == bytes.front();
                            });
    const std::uint8_t type = sector_type(*sector, compressed);
    out.push_back(type);
    // Type 0 stands alone: a data byte after it would be taken for the next sector's type.
    if (type == 0) continue;
    if (compressed)
      out.push_back(bytes.front());
    else
      out.insert(out.end(), bytes.begin(), bytes.end());
  }
}

// The header line as ImageDisk writes it, the hour padded with a blank: "IMD 1.18: 17/04/2022  9:58:29".
std::string header_line(const CalendarTime& time) {
  char line[64];
  // With two-digit fields and a four-digit year the line is 31 characters, well inside the buffer;
  // snprintf would cut a longer one short.
  std::snprintf(line, sizeof line, "IMD 1.18: %02d/%02d/%04d %2d:%02d:%02d\r\n", time.day, time.month, time.year,
                time.hour, time.minute, time.second);
  return line;
}

// A control byte inside a comment line would break its lines, or end the comment (1Ah).
std::string comment_line(std::string line) {
  // Without the cast, bytes from 80h up would be negative where char is signed and would turn into
  // question marks too. A line "a\nb" becomes "a?b".
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return line + "\r\n";
}

}  // namespace

std::uint8_t imd_mode(bool single_density, int data_rate) {
  // The marker for an unrecorded rate is replaced before distances are taken, and the wider type
  // keeps the subtraction from overflowing.
  const long long wanted = data_rate == data_rate_not_recorded ? eight_inch_rate : data_rate;
  std::size_t step = 0;
  // The strict comparison leaves a tie with the faster rate: 400 gives 500, and 275 gives 300.
  for (std::size_t i = 1; i < std::size(mode_rates); ++i)
    if (std::llabs(wanted - mode_rates[i]) < std::llabs(wanted - mode_rates[step])) step = i;
  // For example, MFM at 300 is 3 + 1 = mode 4, and FM at 300 is mode 1.
  return static_cast<std::uint8_t>((single_density ? 0 : first_mfm_mode) + step);
}

std::vector<std::uint8_t> imd_image(const Diskette& diskette, const ImdWriting& writing) {
  std::string header = header_line(writing.written);
  for (const std::string& line : writing.comment) header += comment_line(line);
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.push_back(header_end);
  // Filled by the planning and then dropped; a caller who wants the notes asks imd_export_notes.
  std::vector<std::string> notes;
  for (const TrackPlan& plan : plan_tracks(diskette, writing, notes)) append_track(out, diskette, plan, writing);
  return out;
}

std::vector<std::string> imd_export_notes(const Diskette& diskette, const ImdWriting& writing) {
  std::vector<std::string> notes;
  // Run for its notes alone. Planning does not look at the comment lines, so a caller can add
  // these notes to writing.comment and the image will still be planned the same way, provided
  // unrecorded_densities is unchanged.
  plan_tracks(diskette, writing, notes);
  return notes;
}
