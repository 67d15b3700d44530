#include "tests/fuzz/image_reader_check.h"

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/fuzz/fuzz_check.h"

namespace {

std::string sector_name(const DisketteTrack& track, const DisketteSector& sector) {
  return "track " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) + " sector R" +
         std::to_string(sector.id.record);
}

// The bytes a sector's data stand for lie wholly in the file, or wholly in the reader's own bytes.
bool data_inside(const Diskette& diskette, const DisketteSector& sector) {
  const std::size_t file_size = diskette.file.size();
  if (sector.data_offset < file_size) return sector.data_length <= file_size - sector.data_offset;
  const std::size_t own = sector.data_offset - file_size;
  return own <= diskette.data.size() && sector.data_length <= diskette.data.size() - own;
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
      // even no bytes have an address to be copied from.
      const std::uint8_t* data = sector_data(diskette, sector);
      require(data != nullptr, sector_name(track, sector) + " has its data at an address");
      const std::vector<std::uint8_t> copy(data, data + sector.data_length);
    }
  }
}

namespace {

void require_same_sectors(const Diskette& read, const Diskette& again) {
  require(read.tracks.size() == again.tracks.size(), "written and read back, the diskette has its tracks");
  for (std::size_t t = 0; t < read.tracks.size(); ++t) {
    const DisketteTrack& track = read.tracks[t];
    const DisketteTrack& other = again.tracks[t];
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
                  std::memcmp(sector_data(read, sector), sector_data(again, kept), sector.data_length) == 0,
              name + " keeps its data");
    }
  }
}

}  // namespace

void check_image_reader(ImageReader reader, ImageWriter writer, std::span<const std::uint8_t> file) {
  Diskette diskette;
  MemoryByteSource source(file);
  const ImageReading reading = reader(source, {}, diskette);
  const bool has_fault = reading.verdict == ImageVerdict::broken || reading.verdict == ImageVerdict::unsupported;
  require(has_fault == (reading.fault != nullptr), "a fault only for a broken image or one of a kind not read");
  require(!reading.offset_in_unpacked_image || reading.verdict == ImageVerdict::broken,
          "an offset in an unpacked image only for a broken image");
  if (has_fault && !reading.offset_in_unpacked_image)
    require(reading.fault_offset <= file.size(), "a fault lies in the file");
  if (reading.verdict != ImageVerdict::read) return;
  check_diskette(diskette, file);

  std::vector<std::uint8_t> written;
  try {
    written = writer(diskette);
  } catch (const std::invalid_argument&) {
    return;  // a diskette the format cannot hold (an HFE track too long for its list entry)
  }
  Diskette again;
  MemoryByteSource written_source(written);
  require(reader(written_source, {}, again).verdict == ImageVerdict::read,
          "what the writer makes of a diskette reads back");
  check_diskette(again, written);
  require_same_sectors(diskette, again);
}
