#pragma once
// One data set label: whether its name matches the pattern, and the numbers the transfer needs.

#include <cstdint>

#include "diskette/sector_address.h"

// Where a field stands in the 128-byte label (offset from 0) and how wide it is.
struct LabelField {
  int offset;
  int width;
};
inline constexpr LabelField block_length_field{22, 5};
inline constexpr LabelField extent_begin_field{28, 5};
inline constexpr LabelField extent_end_field{34, 5};
inline constexpr LabelField creation_date_field{47, 6};
inline constexpr LabelField record_length_field{53, 4};
inline constexpr LabelField spare_bytes_field{57, 5};
inline constexpr LabelField end_of_data_field{74, 5};

// Why a label is passed over or refused: the transfer goes by the verdict alone, the listing
// says why.
enum class LabelReason : std::uint8_t {
  none,                 // converted
  name_differs,         // passed over: the name does not match the pattern
  no_lengths,           // passed over: block and record length both 0
  negative_field,       // refused: a block, record or spare byte field is negative
  record_over_32767,    // refused: no record length, and a block longer than the widest record
};

struct DataSetLabel {
  SectorAddress extent_begin;
  SectorAddress extent_end;  // the last sector of the extent: no read goes by it (a map draws it)
  SectorAddress end_of_data;
  std::int32_t block_length;
  std::int16_t record_length;
  // Held in 32 bits: a five-digit field (or a quotient of one) can pass 32,767, and a wrapped
  // value would let the last block count more records than a full one.
  std::int32_t last_block_spare_bytes;
  std::int32_t creation_date;  // YYMMDD as one number, 0 when blank
  std::int32_t records_per_block;
  std::int16_t sectors_per_block;
  LabelReason reason;
};

enum class LabelVerdict {
  convert,    // the label is filled in
  pass_over,  // the name does not match, or the label gives no lengths
  refuse,     // a length field is negative: no block of such a data set can be read safely
};

// The data sector size (and the addresses) come from the diskette's geometry.
LabelVerdict parse_data_set_label(const char* pattern, const char* name, const std::uint8_t* label,
                                  const DisketteGeometry& geometry, DataSetLabel& result);

// How the transfer reads a data set: whole blocks from the extent begin, none at all when the
// end of data is the extent begin, and the block after which the address has reached the end of
// data is the last. A block holds records_per_block records, the last one fewer by its spare
// bytes; a count of 0 or less writes nothing.
constexpr bool data_set_is_empty(const DataSetLabel& label) {
  return label.end_of_data.number == label.extent_begin.number;
}
constexpr bool is_last_block(const DataSetLabel& label, const SectorAddress& after_block) {
  return after_block.number >= label.end_of_data.number;
}
constexpr std::int32_t records_in_block(const DataSetLabel& label, bool last_block) {
  return label.records_per_block - (last_block ? label.last_block_spare_bytes / label.record_length : 0);
}
