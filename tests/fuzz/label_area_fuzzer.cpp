// The volume label and the label area loaded from fuzzed label cylinders (an IMD image of them
// in drive A, a diskette of the type the volume label names), by the rules of the DOS program and
// by those of every type, with salvage and without, and every label slot of the area read as a
// data set label in the geometry it was loaded in and in each of Diskette 2D's. The input is the
// run of label sectors of tests/fuzz/label_cylinders.h after the harms it does to them (CRC
// errors, sectors without data or gone, whole tracks gone) and whether the loading is asked to
// stop. Where the sectors are read in the geometry they were written in, the outcome is known
// from the harms: without salvage the first harmed sector the loading reaches ends it; with
// salvage only a volume label that gives nothing does, and the area lists exactly the harmed
// sectors it reached, each slot holding its sector as read, or nothing where none was read.
#include <atomic>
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

// What the volume label lets through: a data sector size (by the DOS program's rules a size digit
// at position 76; by those of every type a type at position 72 that has sectors of the size
// position 76 names), and at position 65 a blank or a count of 0 to 3, above 0 only with 256-byte
// data sectors.
struct VolumeLabelReading {
  bool accepted;
  std::int16_t data_sector_size;
  std::int16_t label_extension_count;
};

VolumeLabelReading read_volume_label(const std::uint8_t* volume_label, VolumeRules rules) {
  const std::uint8_t size_digit = ebcdic_to_jis8[volume_label[75]];
  const std::uint8_t count_digit = ebcdic_to_jis8[volume_label[64]];
  std::int16_t size = size_digit == '1' ? 256 : size_digit == '2' ? 512 : size_digit == '3' ? 1024 : 0;
  if (rules == VolumeRules::every_type) {
    const auto type = diskette_type_named(static_cast<char>(ebcdic_to_jis8[volume_label[71]]));
    const auto size_code = size_code_named(static_cast<char>(size_digit));
    size = type && size_code && type_geometry(*type, *size_code) ? static_cast<std::int16_t>(128 << *size_code) : 0;
  }
  const int count = count_digit == ' ' ? 0 : count_digit - '0';
  const bool accepted = size != 0 && count >= 0 && count <= 3 && (count == 0 || size == 256);
  return {accepted, size, static_cast<std::int16_t>(count)};
}

// How a label sector reads after the input's harms: as written (a deleted mark reads well), with
// a CRC error (its bytes as written), or not at all.
enum class Reading { good, crc_error, unreadable };

std::vector<Reading> readings_of(const std::vector<LabelSector>& sectors, const std::vector<HarmedSector>& harmed) {
  struct Marks {
    bool crc_error = false, unreadable = false;
  };
  std::vector<Marks> marks(sectors.size());
  for (const HarmedSector& sector : harmed) {
    const LabelSector& at = sectors[sector.index % sectors.size()];
    for (std::size_t i = 0; i < sectors.size(); ++i) {
      const bool same_track = sectors[i].cylinder == at.cylinder && sectors[i].head == at.head;
      if (!same_track || (sector.harm != LabelSectorHarm::missing_track && sectors[i].record != at.record)) continue;
      if (sector.harm == LabelSectorHarm::crc_error || sector.harm == LabelSectorHarm::deleted_crc_error)
        marks[i].crc_error = true;
      else if (sector.harm != LabelSectorHarm::deleted)
        marks[i].unreadable = true;
    }
  }
  std::vector<Reading> readings;
  for (const Marks& sector : marks)
    readings.push_back(sector.unreadable ? Reading::unreadable : sector.crc_error ? Reading::crc_error : Reading::good);
  return readings;
}

int number_of(const LabelSector& at) { return at.cylinder * 1000 + at.head * 100 + at.record; }

// The sectors of the label cylinders the loading reads after the volume label.
bool loaded(const LabelSector& at, int label_extension_count) {
  return at.cylinder <= label_extension_count && !(at.cylinder == 0 && at.head == 0 && at.record == 7);
}

const LabelDamage* damage_noted(const LabelArea& area, int number) {
  for (const LabelDamage& damage : area.damaged)
    if (damage.address.number == number) return &damage;
  return nullptr;
}

// Each label sector stands in its slot, in JIS8; one salvage passed over leaves its slot zero.
void check_slots(Diskette& diskette, const LabelArea& area) {
  for (const LabelSector& at : label_sectors(area.geometry)) {
    if (!loaded(at, area.label_extension_count)) continue;
    const SectorAddress address = sector_address(number_of(at), area.geometry);
    const std::size_t length = sector_length(static_cast<std::uint8_t>(address.size_code));
    std::uint8_t expected[256] = {};
    const LabelDamage* damage = damage_noted(area, address.number);
    if (damage == nullptr || damage->kind != SectorDamage::unreadable)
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

// Every label of every slot the area holds, as the scan meets them, in the area's geometry and
// in Diskette 2D's of each data sector size; the pattern of eight "?" and the name itself as the
// pattern decide alike, and a pattern of another letter in one place passes the label over.
void check_data_set_labels(const LabelArea& area) {
  for (const LabelSector& at : label_sectors(area.geometry)) {
    if (!loaded(at, area.label_extension_count)) continue;
    const SectorAddress address = sector_address(number_of(at), area.geometry);
    for (int half = 0; half < (address.size_code == 0 ? 1 : 2); ++half) {
      const std::uint8_t* label = area.slots.data() + label_area_offset(address) + half * label_size;
      char name[9] = {};
      std::memcpy(name, label + 5, 8);
      char other_name[9] = {};
      std::memcpy(other_name, name, 8);
      char& differing = other_name[(address.number + half) % 8];
      differing = differing == 'A' ? 'B' : 'A';
      DataSetLabel other{};
      require(parse_data_set_label(other_name, name, label, area.geometry, other) == LabelVerdict::pass_over &&
                  other.reason == LabelReason::name_differs,
              "a pattern that differs from the name in one place passes the label over");
      for (const DisketteGeometry& geometry :
           {area.geometry, diskette_2d_geometry(256), diskette_2d_geometry(512), diskette_2d_geometry(1024)}) {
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

// What the input does to the diskette, and how its label sectors (in label_sectors' order for
// the geometry they were written in) read after it.
struct Harms {
  const LabelAreaInput& input;
  std::vector<LabelSector> sectors;
  std::vector<Reading> readings;
};

// The fault or the damage the harms give where the sectors read as written: the first harmed
// sector the loading reaches ends it without salvage (the volume label before the label is
// read); under salvage only a volume label that gives nothing does, and every other one is noted.
void check_harms(const Result<LabelArea, LabelAreaFault>& area, const VolumeLabelReading& volume_label,
                 const Harms& harms, bool salvage) {
  const Reading volume_label_read = harms.readings.front();
  if (volume_label_read == Reading::unreadable || (volume_label_read == Reading::crc_error && !salvage)) {
    require(!area && area.error().kind == LabelAreaFault::Kind::disk_error &&
                area.error().address.number == volume_label_number && area.error().status != 0,
            "a volume label that does not read ends the loading at it");
    return;
  }
  if (!volume_label.accepted) {
    require(!area && area.error().kind != LabelAreaFault::Kind::disk_error &&
                area.error().kind != LabelAreaFault::Kind::stopped,
            "the volume label refuses, no sector fails");
    return;
  }
  if (harms.input.stop) {
    require(!area && area.error().kind == LabelAreaFault::Kind::stopped, "a loading asked to stop stops");
    return;
  }
  std::vector<LabelDamage> expected;
  if (volume_label_read == Reading::crc_error) expected.push_back({{volume_label_number}, SectorDamage::crc_error});
  for (std::size_t i = 0; i < harms.sectors.size(); ++i) {
    if (!loaded(harms.sectors[i], volume_label.label_extension_count) || harms.readings[i] == Reading::good) continue;
    if (!salvage) {
      require(!area && area.error().kind == LabelAreaFault::Kind::disk_error &&
                  area.error().address.number == number_of(harms.sectors[i]) && area.error().status != 0,
              "the first label sector that does not read ends the loading at it");
      return;
    }
    expected.push_back({{number_of(harms.sectors[i])},
                        harms.readings[i] == Reading::crc_error ? SectorDamage::crc_error : SectorDamage::unreadable});
  }
  require(static_cast<bool>(area), "a sound volume label with every sector read or passed over loads");
  require(area->damaged.size() == expected.size(), "salvage notes every harmed label sector it reached");
  for (std::size_t i = 0; i < expected.size(); ++i)
    require(area->damaged[i].address.number == expected[i].address.number && area->damaged[i].kind == expected[i].kind,
            "salvage notes the harmed label sectors in order, each as it read");
}

// Loads the area by the rules and checks it against what the volume label lets through and what
// the harms did.
void check_loading(const Drive& drive, Diskette& diskette, const Harms& harms, VolumeRules rules, bool formatted_as_2d,
                   bool salvage) {
  static std::atomic<bool> stop{true};
  const VolumeLabelReading volume_label = read_volume_label(bytes_at(diskette, {0, 0, 7}).data(), rules);
  const Result<LabelArea, LabelAreaFault> area = load_label_area(drive, rules, harms.input.stop ? &stop : nullptr, salvage);
  // Every label sector of the diskette's type is on the image but those the input harmed, so
  // they alone can fail, unless the DOS program's rules read a diskette of another type.
  const bool sectors_as_read = rules == VolumeRules::every_type || formatted_as_2d;
  if (sectors_as_read) check_harms(area, volume_label, harms, salvage);
  if (!area) {
    const LabelAreaFault::Kind kind = area.error().kind;
    require(kind != LabelAreaFault::Kind::stopped || harms.input.stop, "a loading stops only when asked");
    require(!volume_label.accepted || kind == LabelAreaFault::Kind::disk_error || kind == LabelAreaFault::Kind::stopped,
            "a sound volume label is refused by nothing but a disk error or a stop");
    return;
  }
  require(volume_label.accepted, "the label area is loaded only when the volume label is sound");
  require(salvage || area->damaged.empty(), "damage is noted only under salvage");
  int after = -1;
  for (const LabelDamage& damage : area->damaged) {
    require(damage.address.number > after && damage.kind != SectorDamage::none, "damage noted in diskette order");
    after = damage.address.number;
  }
  require(area->data_sector_size == volume_label.data_sector_size &&
              area->label_extension_count == volume_label.label_extension_count,
          "the data sector size and the extension count are the volume label's");
  require(data_sector_size(area->geometry) == area->data_sector_size, "the geometry has the data sector size");
  require(area->slots.size() ==
              static_cast<std::size_t>((area->label_extension_count + 1) * slots_per_cylinder * slot_size),
          "the label area has a slot for every sector of the label cylinders");
  if (rules == VolumeRules::every_type)
    require(area->type == area->labelled_type &&
                area->geometry == type_geometry(area->type, area->geometry.data.size_code),
            "a diskette formatted as its volume label says is read in its type's geometry");
  check_slots(diskette, *area);
  check_data_set_labels(*area);
}

}  // namespace

// The diskette is read through the IMD image of it, harmed, as a drive reads its image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LabelAreaInput input = label_area_input_of({data, size});
  const LabelCylinderLayout layout = layout_of_label_cylinders(input.run);
  Diskette diskette = diskette_of_label_cylinders(input.run);
  const std::vector<std::uint8_t> image = imd_image(harmed_diskette(diskette, layout.geometry, input.harmed));
  MemoryByteSource source(image);
  Diskette read;
  require(read_imd_image(source, {}, read).verdict == ImageVerdict::read, "the IMD image of the label cylinders reads");
  const Drive drive(read);
  Harms harms{input, label_sectors(layout.geometry), {}};
  harms.readings = readings_of(harms.sectors, input.harmed);
  const bool formatted_as_2d = layout.type == DisketteType::diskette_2d;
  for (const bool salvage : {false, true}) {
    check_loading(drive, diskette, harms, VolumeRules::diskette_2d, formatted_as_2d, salvage);
    check_loading(drive, diskette, harms, VolumeRules::every_type, formatted_as_2d, salvage);
  }
  return 0;
}
