// The listing of a diskette: the volume, and for every data set label the scan would hand on
// whose name matches the pattern, its fields, the verdict of the label and a count of the sectors
// its conversion would read, by what the drive answers for each.
#include <algorithm>
#include <cstring>

#include "convert/code_tables.h"
#include "convert/data_set_label.h"
#include "convert/data_set_transfer.h"
#include "diskette/disk_bios.h"
#include "labels/directory_scan.h"
#include "labels/label_area.h"
#include "library/internals.h"

namespace tarvexin {

namespace {

void count_sector(SectorCounts& counts, const SectorRead& read, const SectorAddress& address) {
  ++counts.total;
  if (read.conflict) ++counts.conflict;
  switch (read.status) {
    case SectorStatus::good: ++counts.good; return;
    case SectorStatus::deleted: ++counts.deleted; return;
    case SectorStatus::crc_error: ++counts.crc_error; break;
    case SectorStatus::unavailable: ++counts.unreadable; break;
    case SectorStatus::not_found:
    case SectorStatus::not_ready: ++counts.missing; break;
  }
  if (!counts.any_bad) {
    counts.any_bad = true;
    counts.first_bad = address.number;
  }
}

// The sector's image after those before it: a run goes on while the image stays the same.
void note_source(std::vector<ListedDataSet::SectorSource>& sources, const SectorRead& read,
                 const SectorAddress& address) {
  if (!sources.empty() && sources.back().image == read.source) {
    sources.back().last = place_of(address);
    return;
  }
  sources.push_back({place_of(address), place_of(address), read.source});
}

// Every sector the transfer would read for the data set, asked of the drive one by one.
void count_extent(const Drive& drive, const DisketteGeometry& geometry, const DataSetLabel& label,
                  ListedDataSet& row) {
  if (data_set_is_empty(label)) return;
  SectorAddress current = sector_address(label.extent_begin.number, geometry);
  SectorRoom room;
  for (;;) {
    for (int s = 0; s < label.sectors_per_block; ++s) {
      const SectorRead read = read_sector(drive, current, geometry, room);
      count_sector(row.sectors, read, current);
      note_source(row.sources, read, current);
      advance_address(current, geometry);
    }
    const bool last_block = is_last_block(label, current);
    ++row.blocks;
    row.records += std::max(0, records_in_block(label, last_block));
    if (last_block) return;
  }
}

// The records reach no file: a salvaging transfer of them tells where the damage lies.
class NoRecords final : public RecordSink {
 public:
  std::uint8_t* line_room(std::size_t) override { return nullptr; }
  bool put_line(std::size_t) override { return true; }
  bool put_record(const std::uint8_t*, std::size_t) override { return true; }
};

class DamageList final : public RecordWatcher {
 public:
  explicit DamageList(std::vector<DamagedRecords>& ranges) : ranges_(ranges) {}
  void record_written(std::int32_t) override {}
  void damaged(const ::DamagedRecords& records) override {
    ranges_.push_back(
        {records.first_record, records.last_record, place_of(records.address), damage_kind_of(records.kind)});
  }

 private:
  std::vector<DamagedRecords>& ranges_;
};

// The damaged records exactly as a salvaging conversion finds them, by making one.
Result<void, Error> list_damage(const Drive& drive, const DisketteGeometry& geometry, const DataSetLabel& label,
                                const std::atomic<bool>* stop, ListedDataSet& row) {
  NoRecords sink;
  DamageList damage(row.damaged_records);
  const Result<std::int32_t, TransferFault> made = transfer_records({drive, geometry, stop, true}, label, nullptr, sink, damage);
  if (!made) return failure(error_of(made.error()));
  return {};
}

// The tracks an image should hold and does not, but those another image of the diskette holds.
std::vector<Listing::Track> missing_tracks(const Image::Internals& internals) {
  const auto at = [](const DisketteTrack& track, const Listing::Track& place) {
    return track.cylinder == place.cylinder && track.head == place.head;
  };
  std::vector<Listing::Track> missing;
  for (const auto& image : internals.loaded)
    for (const DisketteTrack& track : image->diskette.tracks) {
      const Listing::Track place{track.cylinder, track.head};
      const bool held_elsewhere = std::any_of(internals.loaded.begin(), internals.loaded.end(), [&](const auto& other) {
        return std::any_of(other->diskette.tracks.begin(), other->diskette.tracks.end(),
                           [&](const DisketteTrack& t) { return at(t, place) && !t.missing; });
      });
      const bool listed = std::any_of(missing.begin(), missing.end(), [&](const Listing::Track& m) {
        return m.cylinder == place.cylinder && m.head == place.head;
      });
      if (track.missing && !held_elsewhere && !listed) missing.push_back(place);
    }
  return missing;
}

// The label as the diskette holds it: the drive read its sector before, so it reads again.
void read_raw_label(const Drive& drive, const SectorAddress& address, const DisketteGeometry& geometry, int half,
                    std::array<std::uint8_t, 128>& raw) {
  SectorRoom room;
  const SectorRead read = read_sector(drive, address, geometry, room);
  raw.fill(0);
  if (read.bytes.size() >= static_cast<std::size_t>((half + 1) * label_length))
    std::copy_n(read.bytes.begin() + half * label_length, label_length, raw.begin());
}

std::string field_text(const std::uint8_t* label, LabelField field) {
  return std::string(reinterpret_cast<const char*>(label) + field.offset, static_cast<std::size_t>(field.width));
}

std::string without_trailing_blanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TrackShape shape_of(const TrackFormat& format, bool as_type) {
  return {format.single_density, 128 << format.size_code, format.sectors, as_type};
}

// The type and geometry the label area was read in, beside what the type itself records.
DisketteLayout diskette_layout_of(const LabelArea& area, const Diskette& diskette) {
  const DisketteGeometry& read = area.geometry;
  const DisketteGeometry typed = type_geometry(area.type, read.data.size_code).value_or(read);
  DisketteLayout layout;
  layout.type = ::layout_of(area.type).name;
  layout.labelled_type = ::layout_of(area.labelled_type).name;
  layout.sides = read.sides;
  for (int head = 0; head < 2; ++head)
    layout.cylinder_0[head] = shape_of(read.cylinder_0[head], read.cylinder_0[head] == typed.cylinder_0[head]);
  layout.data = shape_of(read.data, area.type == area.labelled_type);
  for (const DisketteTrack& track : diskette.tracks)
    if (!track.sectors.empty()) layout.cylinders = std::max(layout.cylinders, track.cylinder + 1);
  return layout;
}

}  // namespace

Result<Listing, Error> list(const Image& image, std::string_view pattern, const std::atomic<bool>* stop, bool salvage) {
  const Image::Internals& internals = image.internals();
  const Drive& drive = internals.drive;
  const Diskette& diskette = internals.first().diskette;
  Result<LabelArea, LabelAreaFault> area = label_area_of(image, stop, salvage);
  if (!area) return failure(in_image(image, error_of(area.error())));

  Listing listing;
  listing.damaged_labels = damaged_labels_of(*area);
  listing.image = internals.first().path;
  listing.images = image.sources();
  listing.format = diskette.format;
  listing.layout = diskette.layout;
  listing.data_sector_size = area->data_sector_size;
  listing.label_extension_count = area->label_extension_count;
  listing.diskette = diskette_layout_of(*area, diskette);
  read_raw_label(drive, sector_address(volume_label_number, area->geometry), area->geometry, 0,
                 listing.raw_volume_label);
  listing.volume_label = listing.raw_volume_label;
  translate_to_jis8(listing.volume_label.data(), label_length);
  listing.missing_tracks = missing_tracks(internals);

  char wanted[data_set_name_width + 1] = "????????";
  std::memcpy(wanted, pattern.data(), std::min<std::size_t>(pattern.size(), data_set_name_width));
  LabelWalk walk;
  begin_label_walk(walk, *area);
  while (next_data_set_label(walk)) {
    DataSetLabel fields{};
    const LabelVerdict verdict = parse_data_set_label(wanted, walk.name, walk.label, area->geometry, fields);
    if (fields.reason == LabelReason::name_differs) continue;
    ListedDataSet row;
    row.name = without_trailing_blanks(std::string(walk.name, data_set_name_width));
    row.label_sector = place_of(walk.address);
    row.half = walk.half;
    std::copy_n(walk.label, label_length, row.label.begin());
    read_raw_label(drive, walk.address, area->geometry, walk.half, row.raw_label);
    row.verdict = static_cast<Verdict>(verdict);
    row.reason = static_cast<Reason>(fields.reason);
    row.block_length = fields.block_length;
    row.record_length = fields.record_length;
    row.creation_date = fields.creation_date;
    row.extent_begin = field_text(walk.label, extent_begin_field);
    row.extent_end = field_text(walk.label, extent_end_field);
    row.end_of_data = field_text(walk.label, end_of_data_field);
    if (verdict == LabelVerdict::convert) {
      count_extent(drive, area->geometry, fields, row);
      // The code of a data set whose sectors read: as AUTO would find it, for Shift_JIS lines.
      const Result<CodeDetection, TransferFault> code =
          detect_data_set_code({drive, area->geometry, stop}, fields, ::ConversionSettings{});
      if (code) row.code = guess_of(*code);
    }
    if (row.sectors.any_bad)
      if (Result<void, Error> listed = list_damage(drive, area->geometry, fields, stop, row); !listed)
        return failure(in_image(image, listed.error()));
    listing.data_sets.push_back(std::move(row));
  }
  return listing;
}

}  // namespace tarvexin
