// The volume label and the label area loaded from fuzzed label cylinders (an IMD image of them
// in drive A), and every label slot of the area read as a data set label with each data sector
// size. The input is the run of label sectors of tests/fuzz/label_cylinders.h.
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/code_tables.h"
#include "convert/data_set_label.h"
#include "diskette/sector_address.h"
#include "labels/label_area.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/label_cylinders.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"

namespace {

constexpr int label_size = 128;
constexpr int slot_size = 256;
constexpr int slots_per_cylinder = 52;

std::vector<std::uint8_t> bytes_at(Diskette& diskette, const LabelSector& at) {
  const DisketteSector& sector = sector_at(diskette, at.cylinder, at.head, at.record);
  return sector_bytes(diskette, sector, sector.data_length);
}

// What the volume label lets through: a size digit at position 76, and at position 65 a blank or
// a count of 0 to 3, above 0 only with 256-byte data sectors.
struct VolumeLabelReading {
  bool accepted;
  std::int16_t data_sector_size;
  std::int16_t label_extension_count;
};

VolumeLabelReading read_volume_label(const std::uint8_t* volume_label) {
  const std::uint8_t size_digit = ebcdic_to_jis8[volume_label[75]];
  const std::uint8_t count_digit = ebcdic_to_jis8[volume_label[64]];
  const std::int16_t size = size_digit == '1' ? 256 : size_digit == '2' ? 512 : size_digit == '3' ? 1024 : 0;
  const int count = count_digit == ' ' ? 0 : count_digit - '0';
  const bool accepted = size != 0 && count >= 0 && count <= 3 && (count == 0 || size == 256);
  return {accepted, size, static_cast<std::int16_t>(count)};
}

// Each label sector stands in its slot, in JIS8.
void check_slots(Diskette& diskette, const LabelArea& area) {
  for (const LabelSector& at : label_sectors()) {
    if (at.cylinder > area.label_extension_count || (at.cylinder == 0 && at.head == 0 && at.record == 7)) continue;
    const SectorAddress address = sector_address(at.cylinder * 1000 + at.head * 100 + at.record, area.geometry);
    const std::size_t length = at.cylinder == 0 && at.head == 0 ? 128 : 256;
    std::uint8_t expected[256];
    std::memcpy(expected, bytes_at(diskette, at).data(), length);
    translate_to_jis8(expected, static_cast<std::int32_t>(length));
    require(std::memcmp(area.slots.data() + label_area_offset(address), expected, length) == 0,
            "the label sector " + std::to_string(address.number) + " stands in its slot in JIS8");
  }
}

bool same_address(const SectorAddress& a, const SectorAddress& b) {
  return a.number == b.number && a.cylinder == b.cylinder && a.head == b.head && a.record == b.record &&
         a.size_code == b.size_code;
}

bool same_label(const DataSetLabel& a, const DataSetLabel& b) {
  return same_address(a.extent_begin, b.extent_begin) && same_address(a.end_of_data, b.end_of_data) &&
         a.block_length == b.block_length && a.record_length == b.record_length &&
         a.last_block_spare_bytes == b.last_block_spare_bytes && a.creation_date == b.creation_date &&
         a.records_per_block == b.records_per_block && a.sectors_per_block == b.sectors_per_block;
}

// The records of a block lie within the sectors read for it, and the last block never counts
// more records than a full one.
void check_label(const DataSetLabel& label, const DisketteGeometry& geometry) {
  const std::int16_t size = data_sector_size(geometry);
  require(label.record_length > 0 && label.block_length >= 0 && label.last_block_spare_bytes >= 0 &&
              label.records_per_block >= 0 && label.sectors_per_block >= 1,
          "a converted label has lengths and counts that are not negative");
  const std::int64_t records_bytes = std::int64_t{label.records_per_block} * label.record_length;
  require(records_bytes <= label.block_length &&
              label.block_length <= std::int64_t{label.sectors_per_block} * size,
          "records per block x record length <= block length <= sectors per block x data sector size");
  for (const SectorAddress* address : {&label.extent_begin, &label.end_of_data}) {
    require(same_address(sector_address(address->number, geometry), *address),
            "a label's sector address is that of its number");
  }
}

// Every label of every slot the area holds, as the scan meets them, with each data sector size;
// the pattern of eight "?" and the name itself as the pattern decide alike.
void check_data_set_labels(const LabelArea& area) {
  for (int cylinder = 0; cylinder <= area.label_extension_count; ++cylinder) {
    for (int slot = 0; slot < slots_per_cylinder; ++slot) {
      const bool one_label = cylinder == 0 && slot < 26;
      if (one_label && slot < 7) continue;  // records 1 to 7 of cylinder 0 head 0 hold no label
      for (int half = 0; half < (one_label ? 1 : 2); ++half) {
        const std::uint8_t* label = area.slots.data() + (cylinder * slots_per_cylinder + slot) * slot_size +
                                    half * label_size;
        char name[9] = {};
        std::memcpy(name, label + 5, 8);
        for (std::int16_t size : {256, 512, 1024}) {
          const DisketteGeometry geometry = diskette_2d_geometry(size);
          DataSetLabel any{}, named{};
          const LabelVerdict verdict = parse_data_set_label("????????", name, label, geometry, any);
          require(parse_data_set_label(name, name, label, geometry, named) == verdict,
                  "a name matches itself as the pattern");
          if (verdict != LabelVerdict::convert) continue;
          require(same_label(any, named), "the pattern does not change the label's numbers");
          check_label(any, geometry);
        }
      }
    }
  }
}

}  // namespace

// The diskette is read through the IMD image of it, as a drive reads its image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Diskette diskette = diskette_of_label_cylinders({data, size});
  const std::vector<std::uint8_t> image = imd_image(diskette);
  MemoryByteSource source(image);
  Diskette read;
  require(read_imd_image(source, {}, read).verdict == ImageVerdict::read, "the IMD image of the label cylinders reads");
  const Drive drive(read);

  const VolumeLabelReading volume_label = read_volume_label(bytes_at(diskette, {0, 0, 7}).data());
  const Result<LabelArea, LabelAreaFault> area = load_label_area(drive);
  // Every label sector is on the image, so nothing but the volume label can stop the loading.
  require(area.ok() == volume_label.accepted, "the label area is loaded exactly when the volume label is sound");
  if (!area) {
    require(area.error().kind != LabelAreaFault::Kind::disk_error, "the volume label refuses, no sector fails");
    return 0;
  }
  require(area->data_sector_size == volume_label.data_sector_size &&
              area->label_extension_count == volume_label.label_extension_count,
          "the data sector size and the extension count are the volume label's");
  require(area->slots.size() ==
              static_cast<std::size_t>((area->label_extension_count + 1) * slots_per_cylinder * slot_size),
          "the label area has a slot for every sector of the label cylinders");
  check_slots(diskette, *area);
  check_data_set_labels(*area);
  return 0;
}
