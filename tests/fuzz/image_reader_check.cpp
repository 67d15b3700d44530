#include "tests/fuzz/image_reader_check.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "images/imd_writer.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string sector_name(const DisketteTrack& track, const DisketteSector& sector) {
  return "track " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) + " sector R" +
         std::to_string(sector.id.record);
}

// The bytes a sector's data stand for (its data, or what a packed sector expands from) lie wholly
// in the file, or wholly in the reader's own bytes.
bool data_inside(const Diskette& diskette, const DisketteSector& sector) {
  const std::size_t held = sector.packing == SectorPacking::none ? sector.data_length : sector.packed_length;
  const std::size_t file_size = diskette.file.size();
  if (sector.data_offset < file_size) return held <= file_size - sector.data_offset;
  const std::size_t own = sector.data_offset - file_size;
  return own <= diskette.data.size() && held <= diskette.data.size() - own;
}

}  // namespace

// A reader that decodes its sectors (flux) keeps no bytes of the file.
void check_diskette(const Diskette& diskette, std::span<const std::uint8_t> file) {
  require(diskette.file.empty() ||
              (diskette.file.data() >= file.data() && diskette.file.size() <= file.size() &&
               diskette.file.data() + diskette.file.size() <= file.data() + file.size()),
          "the diskette's file bytes are the file's");
  std::set<std::pair<int, int>> positions;
  for (const DisketteTrack& track : diskette.tracks) {
    require(track.cylinder >= 0 && track.cylinder <= 255 && (track.head == 0 || track.head == 1),
            "track " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) + " lies on a diskette");
    require(positions.insert({track.cylinder, track.head}).second, "one track per position");
    require(!has_two_sectors_with_one_id(track), "no two sectors of a track with one ID");
    for (const DisketteSector& sector : track.sectors) {
      require(sector.id.size_code <= 6, sector_name(track, sector) + " has a size code of 0 to 6");
      require(data_inside(diskette, sector), sector_name(track, sector) + " has its data inside the image");
      // Copied whole, as a read would, so that the sanitizers see any byte outside its buffer;
      // a packed sector expands to its data.
      std::vector<std::uint8_t> copy(sector.data_length);
      require(copy_sector_data(diskette, sector, copy.data(), copy.size()),
              sector_name(track, sector) + " gives its data");
    }
  }
}

namespace {

// Tracks are matched by their place: a file's order of them means nothing.
void require_same_sectors(const Diskette& read, const Diskette& again) {
  const std::vector<const DisketteTrack*> tracks = tracks_in_place_order(read);
  const std::vector<const DisketteTrack*> others = tracks_in_place_order(again);
  require(tracks.size() == others.size(), "written and read back, the diskette has its tracks");
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const DisketteTrack& track = *tracks[t];
    const DisketteTrack& other = *others[t];
    require(track.cylinder == other.cylinder && track.head == other.head && track.sectors.size() == other.sectors.size(),
            "written and read back, track " + std::to_string(t) + " has its place and its sectors");
    require(track.density_recorded == other.density_recorded && track.data_rate == other.data_rate,
            "track " + std::to_string(t) + " keeps its data rate and how it records density");
    for (std::size_t s = 0; s < track.sectors.size(); ++s) {
      const DisketteSector& sector = track.sectors[s];
      const DisketteSector& kept = other.sectors[s];
      const std::string name = sector_name(track, sector);
      require(std::memcmp(&sector.id, &kept.id, sizeof sector.id) == 0, name + " keeps its ID");
      require(sector.single_density == kept.single_density && sector.deleted_data == kept.deleted_data &&
                  sector.data_crc_error == kept.data_crc_error && sector.data_unavailable == kept.data_unavailable,
              name + " keeps its density, marks and faults");
      if (sector.data_unavailable) continue;
      require(sector.data_length == kept.data_length &&
                  sector_bytes(read, sector, sector.data_length) == sector_bytes(again, kept, kept.data_length),
              name + " keeps its data");
    }
  }
}

// What the export writes of any diskette read reads back as its sectors: the tracks in cylinder
// and head order, on each the sectors ImageDisk can hold in their order, every ID kept, and every
// mark, fault and byte of a sector with data; the density wherever a track has only one.
void require_exported_alike(const Diskette& read) {
  const ImdWriting writing{.compress = true, .comment = imd_export_notes(read)};
  const std::vector<std::uint8_t> file = imd_image(read, writing);
  Diskette again;
  MemoryByteSource source(file);
  require(read_imd_image(source, {}, again).verdict == ImageVerdict::read, "exported as IMD, the diskette reads back");
  std::vector<const DisketteTrack*> order = tracks_in_place_order(read);
  std::erase_if(order, [](const DisketteTrack* track) { return track->missing; });
  require(again.tracks.size() == order.size(), "exported, the diskette has its tracks");
  for (std::size_t t = 0; t < order.size(); ++t) {
    const DisketteTrack& track = *order[t];
    const DisketteTrack& other = again.tracks[t];
    const std::size_t held = std::min<std::size_t>(track.sectors.size(), 255);
    require(other.cylinder == track.cylinder && other.head == track.head && other.sectors.size() == held,
            "exported, track " + std::to_string(t) + " has its place and its sectors");
    const bool one_density = std::all_of(track.sectors.begin(), track.sectors.end(), [&](const DisketteSector& s) {
      return s.single_density == track.sectors.front().single_density;
    });
    for (std::size_t s = 0; s < held; ++s) {
      const DisketteSector& sector = track.sectors[s];
      const DisketteSector& kept = other.sectors[s];
      const std::string name = "exported, " + sector_name(track, sector);
      require(std::memcmp(&sector.id, &kept.id, sizeof sector.id) == 0, name + " keeps its ID");
      require(sector.data_unavailable == kept.data_unavailable &&
                  (!one_density || sector.single_density == kept.single_density),
              name + " keeps its density and whether it has data");
      if (sector.data_unavailable) continue;  // type 0 carries no mark, and a read finds no sector
      require(sector.deleted_data == kept.deleted_data && sector.data_crc_error == kept.data_crc_error,
              name + " keeps its marks and faults");
      const std::size_t length = sector_length(sector.id.size_code);
      require(sector_bytes(read, sector, length) == sector_bytes(again, kept, length),
              name + " keeps the bytes a read returns");
    }
  }
}

// A sector image is held to what a diskette carries, whatever its headers claim.
void require_within_bounds(const Diskette& diskette) {
  require(diskette.tracks.size() <= most_tracks, "no more tracks than a diskette has places");
  for (const DisketteTrack& track : diskette.tracks)
    require(track_bound_passed(track) == nullptr,
            "track " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) +
                " holds no more sectors and sector data than a diskette's track");
}

// The verdict's promises, and a diskette read's: true when one was read. A fault lies in the
// file read, or in another of its set, none longer than largest_file.
bool check_reading(ImageReader reader, ByteSource& source, std::span<const std::uint8_t> file, std::size_t largest_file,
                   const ImageReadOptions& options, Diskette& diskette) {
  const ImageReading reading = reader(source, options, diskette);
  const bool has_fault = reading.verdict == ImageVerdict::broken || reading.verdict == ImageVerdict::unsupported;
  require(has_fault == (reading.fault.shift_jis_bytes != nullptr), "a fault only for a broken image or one of a kind not read");
  require(!reading.offset_in_unpacked_image || reading.verdict == ImageVerdict::broken,
          "an offset in an unpacked image only for a broken image");
  if (has_fault && !reading.offset_in_unpacked_image)
    require(reading.fault_offset <= largest_file, "a fault lies in the file");
  // Asked to stop before it begins, a reader stops at its first track, or answers what it found
  // before it came to one.
  const std::atomic<bool> stop = true;
  ImageReadOptions stopping = options;
  stopping.stop = &stop;
  Diskette stopped;
  const ImageVerdict verdict = reader(source, stopping, stopped).verdict;
  require(verdict == ImageVerdict::stopped || verdict == reading.verdict, "a reader asked to stop stops");
  if (reading.verdict != ImageVerdict::read) return false;
  check_diskette(diskette, file);
  require_exported_alike(diskette);
  return true;
}

// What the writer made of the diskette, read through source, is the diskette again.
void check_read_back(ImageReader reader, ByteSource& source, std::span<const std::uint8_t> written,
                     const ImageReadOptions& options, const Diskette& diskette) {
  Diskette again;
  require(reader(source, options, again).verdict == ImageVerdict::read,
          "what the writer makes of a diskette reads back");
  check_diskette(again, written);
  require_same_sectors(diskette, again);
}

}  // namespace

namespace {

// Whatever the writer makes of the diskette read reads back as it.
void check_written(ImageReader reader, ImageWriter writer, const ImageReadOptions& options, const Diskette& diskette) {
  std::vector<std::uint8_t> written;
  try {
    written = writer(diskette);
  } catch (const std::invalid_argument&) {
    return;  // a diskette the format cannot hold (an HFE track too long for its list entry)
  }
  MemoryByteSource written_source(written);
  check_read_back(reader, written_source, written, options, diskette);
}

}  // namespace

void check_image_reader(ImageReader reader, ImageWriter writer, std::span<const std::uint8_t> file,
                        const ImageReadOptions& options, ImageBounds bounds) {
  Diskette diskette;
  MemoryByteSource source(file);
  if (!check_reading(reader, source, file, file.size(), options, diskette)) return;
  if (bounds == ImageBounds::held) require_within_bounds(diskette);
  check_written(reader, writer, options, diskette);
}

void check_flux_image_reader(ImageReader reader, ImageWriter writer, std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::span<const std::uint8_t> file = input.subspan(1);
  CutFileSource source(file, file.size() + input[0] * cut_unit);
  Diskette diskette;
  if (!check_reading(reader, source, file, static_cast<std::size_t>(source.size()), {}, diskette)) return;
  check_written(reader, writer, {}, diskette);
}

// A set's diskette keeps no file's bytes (its readers decode their sectors).
void check_image_set_reader(ImageReader reader, ImageSetWriter writer, ByteSource& source, std::size_t largest_file,
                            const ImageReadOptions& options) {
  Diskette diskette;
  if (!check_reading(reader, source, {}, largest_file, options, diskette)) return;
  const std::map<std::string, std::vector<std::uint8_t>> set = writer(diskette);
  require(!set.empty(), "a diskette read is written as a set of at least one file");
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> beside(set.begin(), set.end());
  beside.erase(set.begin()->first);
  MemoryByteSource written_source(set.begin()->second, set.begin()->first, beside);
  check_read_back(reader, written_source, {}, options, diskette);
}
