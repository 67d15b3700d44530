// The disk BIOS of the FMR/Panacom-M over diskette images: set drive mode and read one sector.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "images/diskette_image.h"
#include "images/teledisk_compression.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/host_byte_source.h"
#include "platform/machine.h"
#include "platform/processor_features.h"

namespace {

constexpr std::uint8_t set_drive_mode = 0x00;
constexpr std::uint8_t read_sectors = 0x05;
constexpr std::uint8_t first_device = 0x20;
constexpr std::size_t device_count = 16;  // drives A to P

constexpr std::uint8_t status_not_ready = 0x01;
constexpr std::uint8_t status_drive_number = 0x02;
constexpr std::uint8_t status_with_detail = 0x80;
constexpr std::uint16_t detail_deleted_data = 0x04;
constexpr std::uint16_t detail_record_not_found = 0x08;
constexpr std::uint16_t detail_crc_error = 0x10;

constexpr std::uint8_t single_density_bit = 0x80;
constexpr std::uint8_t size_code_bits = 0x03;  // the drive knows sectors of 128 to 1024 bytes

constexpr std::int32_t none = -1;
constexpr std::size_t physical_tracks = 256 * 2;

// Per physical track the sectors by record number. Most tracks hold records 1, 2, 3... in that
// order, each sector where its R puts it; any other track has a table: the first sector with
// each R, and for each sector the next one with the same R (a track may repeat an R under
// another C, H or N).
struct TrackLookup {
  bool in_record_order = false;
  std::vector<std::int32_t> first_with_record;  // 256 entries, when not in record order
  std::vector<std::int32_t> next_with_record;
};

// The image file as its reader left it: the sectors of the diskette may point into the bytes it
// holds in memory, the file mapped. Another program may still cut the file short; then the bytes
// past its new end read as zeros and the source says so (host_error).
struct LoadedImage {
  std::string shown_path;  // the file's path for the diagnostic line
  std::unique_ptr<HostByteSource> source;
  Diskette diskette;
  std::array<std::int32_t, physical_tracks> track_at;  // cylinder x 2 + head
  std::vector<TrackLookup> lookups;
};

enum class ImageState { not_loaded, loaded, unusable };

struct Device {
  ImageState state = ImageState::not_loaded;
  std::unique_ptr<LoadedImage> image;
  bool mode_set = false;
  bool single_density = false;
  std::uint8_t size_code = 0;
  std::uint8_t sectors_per_track = 0;
};

// Never taken apart: when the process ends, its end lets go of every image's memory and mapping
// at once, cheaper than one by one.
std::array<Device, device_count>& devices = *new std::array<Device, device_count>;
DiskBiosHandler replacement = nullptr;
ImageReadOptions read_options;

void index_image(LoadedImage& image) {
  image.track_at.fill(none);
  image.lookups.reserve(image.diskette.tracks.size());
  for (std::size_t t = 0; t < image.diskette.tracks.size(); ++t) {
    const DisketteTrack& track = image.diskette.tracks[t];
    image.track_at[static_cast<std::size_t>(track.cylinder * 2 + track.head)] = static_cast<std::int32_t>(t);
    TrackLookup lookup;
    lookup.in_record_order = std::all_of(track.sectors.begin(), track.sectors.end(), [&](const DisketteSector& sector) {
      return sector.id.record == &sector - track.sectors.data() + 1;
    });
    if (!lookup.in_record_order) {
      lookup.first_with_record.assign(256, none);
      lookup.next_with_record.assign(track.sectors.size(), none);
      for (std::size_t s = track.sectors.size(); s-- > 0;) {
        std::int32_t& first = lookup.first_with_record[track.sectors[s].id.record];
        lookup.next_with_record[s] = first;
        first = static_cast<std::int32_t>(s);
      }
    }
    image.lookups.push_back(std::move(lookup));
  }
}

void report_unreadable(const std::string& shown_path, int error) {
  format_console("イメージファイルを読めません : %s (%s)\n"_sjis, shown_path.c_str(), std::strerror(error));
}

// One line that names the file and what is wrong with it; the drive is then not ready.
std::unique_ptr<LoadedImage> load_image(int drive_index) {
  const DriveMapping mapping = drive_mapping(drive_index);
  if (mapping.kind != DriveKind::image) return nullptr;
  auto image = std::make_unique<LoadedImage>();
  image->shown_path = host_text(mapping.host_path);
  const std::string& path = image->shown_path;
  image->source = open_host_byte_source(mapping.host_path);
  const int open_error = errno;
  ImageReadOptions options = read_options;
  options.carryless_multiply = processor_features().carryless_multiply;
  const ImageReading reading = image->source == nullptr ? ImageReading{}
                                                        : read_diskette_image(*image->source, options, image->diskette);
  // A read the host refused decides over whatever the reader made of the bytes it did get.
  if (image->source == nullptr || image->source->host_error() != 0) {
    report_unreadable(path, image->source == nullptr ? open_error : image->source->host_error());
    return nullptr;
  }
  if (reading.verdict == ImageVerdict::not_this_format) {
    format_console("イメージファイルの形式が分かりません : %s\n"_sjis, path.c_str());
    return nullptr;
  }
  if (reading.verdict == ImageVerdict::unsupported) {
    format_console("イメージファイルの形式に対応していません : %s (%s)\n"_sjis, path.c_str(), reading.fault);
    return nullptr;
  }
  if (reading.verdict == ImageVerdict::broken) {
    // A fault inside a compressed stream has its place in the image unpacked, not in the file.
    const char* const line = reading.offset_in_unpacked_image
                                 ? "イメージファイルが壊れています : %s (展開後のオフセット %lu : %s)\n"_sjis
                                 : "イメージファイルが壊れています : %s (オフセット %lu : %s)\n"_sjis;
    format_console(line, path.c_str(), static_cast<unsigned long>(reading.fault_offset), reading.fault);
    return nullptr;
  }
  index_image(*image);
  return image;
}

struct FoundSector {
  const DisketteTrack* track = nullptr;
  const DisketteSector* sector = nullptr;
};

FoundSector find_sector(const LoadedImage& image, const SectorId& id) {
  const std::size_t position = static_cast<std::size_t>(id.cylinder) * 2 + id.head;
  if (position >= physical_tracks || image.track_at[position] == none) return {};
  const std::size_t t = static_cast<std::size_t>(image.track_at[position]);
  const DisketteTrack& track = image.diskette.tracks[t];
  const TrackLookup& lookup = image.lookups[t];
  auto matches = [&](const DisketteSector& sector) {
    return sector.id.cylinder == id.cylinder && sector.id.head == id.head && sector.id.size_code == id.size_code;
  };
  if (lookup.in_record_order) {
    const std::size_t s = static_cast<std::size_t>(id.record) - 1;  // record 0 is no sector of such a track
    if (s < track.sectors.size() && matches(track.sectors[s])) return {&track, &track.sectors[s]};
    return {};
  }
  for (std::int32_t s = lookup.first_with_record[id.record]; s != none;
       s = lookup.next_with_record[static_cast<std::size_t>(s)]) {
    const DisketteSector& sector = track.sectors[static_cast<std::size_t>(s)];
    if (matches(sector)) return {&track, &sector};
  }
  return {};
}

void answer(MachineRegisters& registers, std::uint8_t status) {
  registers.ax = make_word(status, low_byte(registers.ax));
}

void answer_detail(MachineRegisters& registers, std::uint16_t detail) {
  answer(registers, status_with_detail);
  registers.cx = detail;
}

Device* device_of(const MachineRegisters& registers) {
  const std::uint8_t number = low_byte(registers.ax);
  if (number < first_device || number >= first_device + device_count) return nullptr;
  return &devices[number - first_device];
}

// The image is read at the first use of its drive, and a drive that failed stays not ready.
void load_once(Device& device, int drive_index) {
  if (device.state != ImageState::not_loaded) return;
  device.image = load_image(drive_index);
  device.state = device.image != nullptr ? ImageState::loaded : ImageState::unusable;
}

// The file cut short since it was loaded: the diagnostic line, and the drive is not ready from
// now on.
bool still_intact(Device& device) {
  if (device.state != ImageState::loaded) return false;
  const int error = device.image->source->host_error();
  if (error == 0) return true;
  report_unreadable(device.image->shown_path, error);
  device.state = ImageState::unusable;
  device.image.reset();
  return false;
}

void set_mode(MachineRegisters& registers, Device& device, int drive_index) {
  load_once(device, drive_index);
  if (device.state == ImageState::unusable) return answer(registers, status_not_ready);
  const std::uint8_t mode = low_byte(registers.dx);
  device.mode_set = true;
  device.single_density = (mode & single_density_bit) != 0;
  device.size_code = mode & size_code_bits;
  device.sectors_per_track = low_byte(registers.bx);
  answer(registers, 0);
}

// The sector whose ID is the cylinder, head and record asked with the mode's size code, on that
// physical track. A record beyond the mode's sectors per track is not on such a track.
void read_sector_of_image(MachineRegisters& registers, Device& device) {
  if (device.state != ImageState::loaded || !device.mode_set) return answer(registers, status_not_ready);
  const std::uint8_t record = low_byte(registers.dx);
  const SectorId id = {static_cast<std::uint8_t>(registers.cx), high_byte(registers.dx), record, device.size_code};
  const FoundSector found = registers.cx > 0xFF ? FoundSector{} : find_sector(*device.image, id);
  const DisketteSector* sector = found.sector;
  const bool density_differs =
      sector != nullptr && found.track->density_recorded && sector->single_density != device.single_density;
  if (sector == nullptr || record == 0 || record > device.sectors_per_track || density_differs ||
      sector->data_unavailable)
    return answer_detail(registers, detail_record_not_found);

  // What the image holds, and 00h for what it lacks of the sector.
  const std::size_t length = sector_length(device.size_code);
  const std::size_t held = std::min(sector->data_length, length);
  const bool copied = copy_sector_data(device.image->diskette, *sector, registers.ds_di, held);
  if (!still_intact(device) || !copied) return answer(registers, status_not_ready);
  std::memset(registers.ds_di + held, 0, length - held);
  const std::uint16_t detail = static_cast<std::uint16_t>((sector->deleted_data ? detail_deleted_data : 0) |
                                                          (sector->data_crc_error ? detail_crc_error : 0));
  if (detail != 0) return answer_detail(registers, detail);
  answer(registers, 0);
}

}  // namespace

void disk_bios_interrupt(MachineRegisters& registers) {
  if (replacement != nullptr) return replacement(registers);
  Device* device = device_of(registers);
  if (device == nullptr) return answer(registers, status_drive_number);
  const std::uint8_t function = high_byte(registers.ax);
  if (function == set_drive_mode) return set_mode(registers, *device, static_cast<int>(device - devices.data()));
  if (function == read_sectors) return read_sector_of_image(registers, *device);
  answer_detail(registers, 0);  // no other function is served
}

void forget_diskette_images() { devices = {}; }

void set_image_read_options(const ImageReadOptions& options) { read_options = options; }

const Diskette* loaded_diskette(int drive_index) {
  if (drive_index < 0 || drive_index >= static_cast<int>(device_count)) return nullptr;
  const Device& device = devices[static_cast<std::size_t>(drive_index)];
  return device.state == ImageState::loaded ? &device.image->diskette : nullptr;
}

const Diskette* load_diskette(int drive_index) {
  if (drive_index < 0 || drive_index >= static_cast<int>(device_count)) return nullptr;
  load_once(devices[static_cast<std::size_t>(drive_index)], drive_index);
  return loaded_diskette(drive_index);
}

bool diskette_image_intact(int drive_index) {
  if (drive_index < 0 || drive_index >= static_cast<int>(device_count)) return false;
  return still_intact(devices[static_cast<std::size_t>(drive_index)]);
}

void replace_disk_bios(DiskBiosHandler handler) { replacement = handler; }
