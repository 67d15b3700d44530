/*
 * Builds the volume and data set labels of an exchange diskette, and the data extents they
 * describe, and writes both into sectors. Label fields become a blank-filled JIS8 text, which is
 * turned into EBCDIC only when it is put into a sector, so positions and widths are checked on
 * readable text. The places of labels and extents come from walking sector addresses with
 * advance_address, which takes the geometry and so follows the change of sector size between
 * tracks. The diskette must already be formatted, because put_sector_bytes writes into existing
 * sectors.
 */
#include "tools/exchange_labels.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "convert/code_tables.h"
#include "diskette/sector_address.h"
#include "tools/ebcdic.h"
#include "tools/exchange_diskette.h"

namespace {

// Positions count from 1, as label descriptions do. As many characters are replaced as are put in,
// so the label keeps its length, and a short or empty text leaves the blanks behind it.
void put(std::string& label, int position, int width, const std::string& text) {
  if (static_cast<int>(text.size()) > width)
    throw std::invalid_argument("label field at position " + std::to_string(position) + " is " +
                                std::to_string(width) + " wide: '" + text + "'");
  label.replace(static_cast<std::size_t>(position - 1), text.size(), text);
}

}  // namespace

DataSetLabelFields data_set_fields(std::string name, std::string block_length, std::string record_length,
                                   std::string extent_begin, std::string end_of_data, std::string spare_bytes,
                                   std::string creation_date) {
  DataSetLabelFields fields;
  fields.name = std::move(name);
  fields.block_length = std::move(block_length);
  fields.record_length = std::move(record_length);
  fields.extent_begin = std::move(extent_begin);
  fields.end_of_data = std::move(end_of_data);
  fields.spare_bytes = std::move(spare_bytes);
  fields.creation_date = std::move(creation_date);
  return fields;
}

std::string data_set_label_text(const DataSetLabelFields& fields) {
  std::string label(label_length, ' ');
  put(label, 1, 4, fields.identifier);
  put(label, 6, 8, fields.name);
  put(label, 23, 5, fields.block_length);
  put(label, 29, 5, fields.extent_begin);
  put(label, 35, 5, fields.extent_end);
  put(label, 41, 1, fields.bypass);
  put(label, 43, 1, fields.write_protect);
  put(label, 45, 1, fields.multivolume);
  put(label, 48, 6, fields.creation_date);
  put(label, 54, 4, fields.record_length);
  put(label, 58, 5, fields.spare_bytes);
  put(label, 75, 5, fields.end_of_data);
  return label;
}

std::string volume_label_text(const VolumeLabelFields& fields) {
  std::string label(label_length, ' ');
  put(label, 1, 4, fields.identifier);
  put(label, 5, 6, fields.volume_name);
  put(label, 65, 1, fields.extension_count);
  put(label, 72, 1, fields.surface_indicator);
  put(label, 76, 1, fields.sector_size_code);
  return label;
}

VolumeLabelFields volume_fields(DisketteType type, int data_sector_size, std::string extension_count) {
  // A size the type does not have throws here, before any field is set.
  const std::uint8_t size_code = geometry_of(type, data_sector_size).data.size_code;
  VolumeLabelFields fields;
  fields.extension_count = std::move(extension_count);
  // The size digit is the size code itself, except that code 0 (128 bytes) is a blank: 256 bytes
  // give 1, 1024 give 3.
  fields.sector_size_code = size_code == 0 ? " " : std::string(1, static_cast<char>('0' + size_code));
  fields.surface_indicator = std::string(1, layout_of(type).surface_indicator);
  return fields;
}

std::vector<std::uint8_t> ebcdic_bytes(std::string_view jis8) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(jis8.size());
  // The cast keeps characters from 80h up from becoming negative indexes where char is signed.
  for (const char c : jis8) bytes.push_back(jis8_to_ebcdic[static_cast<std::uint8_t>(c)]);
  return bytes;
}

LabelSlot label_slot(const DisketteGeometry& geometry, int index) {
  SectorAddress address = sector_address(volume_label_number, geometry);
  for (;;) {
    // The walk steps before it counts, so the volume label's own sector is never a slot. On
    // Diskette 2D, records 8 to 26 of head 0 take indexes 0 to 18; index 19 has then dropped to 0
    // at head 1 record 1, its first half.
    advance_address(address, geometry);
    const int labels = address.size_code == 0 ? 1 : 2;
    if (index < labels) return {address.cylinder, address.head, address.record, index};
    index -= labels;
  }
}

LabelSlot label_slot(int index) { return label_slot(diskette_2d_geometry(), index); }

void put_volume_label(Diskette& diskette, const VolumeLabelFields& fields) {
  put_sector_bytes(diskette, 0, 0, 7, ebcdic_bytes(volume_label_text(fields)));
}

void put_data_set_label(Diskette& diskette, LabelSlot slot, const DataSetLabelFields& fields) {
  // Half 1 starts label_length bytes into the sector, so two labels share a sector without
  // touching each other.
  put_sector_bytes(diskette, slot.cylinder, slot.head, slot.record, ebcdic_bytes(data_set_label_text(fields)),
                   static_cast<std::size_t>(slot.half * label_length));
}

int sector_after(const DisketteGeometry& geometry, int first, int count) {
  SectorAddress address = sector_address(first, geometry);
  // A count of 0 gives the first sector itself.
  for (int i = 0; i < count; ++i) advance_address(address, geometry);
  return address.number;
}

int sector_after(int data_sector_size, int first, int count) {
  return sector_after(diskette_2d_geometry(static_cast<std::int16_t>(data_sector_size)), first, count);
}

void put_extent_bytes(Diskette& diskette, const DisketteGeometry& geometry, int first_sector,
                      std::span<const std::uint8_t> bytes) {
  SectorAddress address = sector_address(first_sector, geometry);
  for (std::size_t at = 0; at < bytes.size(); advance_address(address, geometry)) {
    // The length is taken anew for each sector, so an extent may cross tracks of different sector
    // sizes. When the bytes end inside a sector, the rest of it keeps what it held.
    const std::size_t part = std::min(sector_length(static_cast<std::uint8_t>(address.size_code)), bytes.size() - at);
    put_sector_bytes(diskette, address.cylinder, address.head, address.record, bytes.subspan(at, part));
    at += part;
  }
}

void put_extent_bytes(Diskette& diskette, int data_sector_size, int first_sector, std::span<const std::uint8_t> bytes) {
  put_extent_bytes(diskette, diskette_2d_geometry(static_cast<std::int16_t>(data_sector_size)), first_sector, bytes);
}

std::vector<std::uint8_t> blocked_extent(std::span<const std::uint8_t> records, int record_length, int block_length,
                                         int data_sector_size) {
  // Records do not span blocks: 80-byte records in blocks of 256 go 3 to a block, 240 bytes. The
  // block must hold at least one record, since the loop below advances by this number.
  const auto per_block = static_cast<std::size_t>(block_length / record_length) * static_cast<std::size_t>(record_length);
  // A block starts on a sector boundary, so its length is rounded up: a block of 300 bytes takes
  // 512 in sectors of 256.
  const auto block_bytes = static_cast<std::size_t>((block_length + data_sector_size - 1) / data_sector_size) *
                           static_cast<std::size_t>(data_sector_size);
  std::vector<std::uint8_t> extent;
  for (std::size_t at = 0; at < records.size(); at += per_block) {
    const std::size_t part = std::min(per_block, records.size() - at);
    extent.insert(extent.end(), records.begin() + static_cast<std::ptrdiff_t>(at),
                  records.begin() + static_cast<std::ptrdiff_t>(at + part));
    // Fills the unused end of the block and of its last sector in one go. A last block with fewer
    // records is padded to the same full size.
    extent.resize(extent.size() + block_bytes - part, 0x40);
  }
  return extent;
}
