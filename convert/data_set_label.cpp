/*
 * Turns the text fields of one label into the numbers a transfer runs on, with a verdict and its
 * reason. The name is compared first, and a mismatch returns before any field is read. The lengths
 * are then checked for sign and zero before anything is divided by them. A verdict other than
 * convert leaves the counts per block as the caller had them.
 */
#include "convert/data_set_label.h"

#include "base/exchange_labels.h"

namespace {

// Blanks and tabs skipped, one sign, digits up to the first non-digit; 0 without digits.
std::int32_t read_decimal_field(const std::uint8_t* field, int width) {
  int i = 0;
  while (i < width && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < width && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int32_t value = 0;
  // A blank between digits ends the number: "12 34" gives 12.
  for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
}

std::int32_t read_field(const std::uint8_t* label, LabelField field) {
  return read_decimal_field(label + field.offset, field.width);
}

SectorAddress read_address(const std::uint8_t* label, LabelField field, const DisketteGeometry& geometry) {
  return sector_address(read_field(label, field), geometry);
}

bool name_matches(const char* pattern, const char* name) {
  for (int i = 0; i < data_set_name_width; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

}  // namespace

LabelVerdict parse_data_set_label(const char* pattern, const char* name, const std::uint8_t* label,
                                  const DisketteGeometry& geometry, DataSetLabel& result) {
  if (!name_matches(pattern, name)) {
    result.reason = LabelReason::name_differs;
    return LabelVerdict::pass_over;
  }

  result.extent_begin = read_address(label, extent_begin_field, geometry);
  result.extent_end = read_address(label, extent_end_field, geometry);
  result.end_of_data = read_address(label, end_of_data_field, geometry);
  result.block_length = read_field(label, block_length_field);
  // Four characters hold at most 9,999, so the narrowing loses nothing.
  result.record_length = static_cast<std::int16_t>(read_field(label, record_length_field));
  result.last_block_spare_bytes = read_field(label, spare_bytes_field);
  result.creation_date = read_field(label, creation_date_field);

  if (result.block_length < 0 || result.record_length < 0 || result.last_block_spare_bytes < 0) {
    result.reason = LabelReason::negative_field;
    return LabelVerdict::refuse;
  }
  if (result.record_length == 0) {
    if (result.block_length == 0) {
      result.reason = LabelReason::no_lengths;
      return LabelVerdict::pass_over;
    }
    // A block length above the widest record field is one record of more than 9,999 bytes.
    if (result.block_length > 32767) {
      result.reason = LabelReason::record_over_32767;
      return LabelVerdict::refuse;
    }
    result.record_length = static_cast<std::int16_t>(result.block_length);
  }
  const std::int16_t sector_size = data_sector_size(geometry);
  // The record length is above 0 by now. Only whole records count: a block of 1,000 bytes with
  // records of 300 gives 3, and a block shorter than one record gives 0.
  result.records_per_block = result.block_length / result.record_length;
  // Rounded up, as a block's tail takes a sector of its own: 300 bytes in sectors of 128 give 427
  // / 128 = 3. A block length of 0 still gives 1.
  result.sectors_per_block =
      result.block_length <= sector_size
          ? 1
          : static_cast<std::int16_t>((result.block_length + sector_size - 1) / sector_size);
  result.reason = LabelReason::none;
  return LabelVerdict::convert;
}
