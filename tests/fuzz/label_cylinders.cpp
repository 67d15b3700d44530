#include "tests/fuzz/label_cylinders.h"

#include <algorithm>

#include "tools/exchange_diskette.h"

namespace {

constexpr int label_cylinders = 4;  // cylinder 0 and at most three extension cylinders

std::span<std::uint8_t> bytes_of(Diskette& diskette, const LabelSector& at) {
  const DisketteSector& sector = sector_at(diskette, at.cylinder, at.head, at.record);
  return {diskette.data.data() + sector.data_offset, sector.data_length};
}

}  // namespace

std::vector<LabelSector> label_sectors() {
  std::vector<LabelSector> sectors;
  for (int record = 7; record <= 26; ++record) sectors.push_back({0, 0, record});
  for (int cylinder = 0; cylinder < label_cylinders; ++cylinder)
    for (int head = cylinder == 0 ? 1 : 0; head < 2; ++head)
      for (int record = 1; record <= 26; ++record) sectors.push_back({cylinder, head, record});
  return sectors;
}

Diskette diskette_of_label_cylinders(std::span<const std::uint8_t> bytes) {
  Diskette diskette = formatted_exchange_diskette(256, label_cylinders);
  for (const LabelSector& at : label_sectors()) {
    if (bytes.empty()) break;
    const std::span<std::uint8_t> sector = bytes_of(diskette, at);
    const std::size_t part = std::min(sector.size(), bytes.size());
    std::copy_n(bytes.begin(), part, sector.begin());
    bytes = bytes.subspan(part);
  }
  return diskette;
}

std::vector<std::uint8_t> label_cylinders_of(Diskette diskette) {
  std::vector<std::uint8_t> bytes;
  for (const LabelSector& at : label_sectors()) {
    const std::span<std::uint8_t> sector = bytes_of(diskette, at);
    bytes.insert(bytes.end(), sector.begin(), sector.end());
  }
  while (!bytes.empty() && bytes.back() == ebcdic_blank) bytes.pop_back();
  return bytes;
}
