#pragma once
// One data set label: whether its name matches the pattern, and the numbers the transfer needs.

#include <cstdint>

#include "diskette/sector_address.h"

struct DataSetLabel {
  SectorAddress extent_begin;
  SectorAddress end_of_data;
  std::int32_t block_length;
  std::int16_t record_length;
  // Held in 32 bits: a five-digit field (or a quotient of one) can pass 32,767, and a wrapped
  // value would let the last block count more records than a full one.
  std::int32_t last_block_spare_bytes;
  std::int32_t creation_date;  // YYMMDD as one number, 0 when blank
  std::int32_t records_per_block;
  std::int16_t sectors_per_block;
};

enum class LabelVerdict {
  convert,    // the label is filled in
  pass_over,  // the name does not match, or the label gives no lengths
  refuse,     // a length field is negative: no block of such a data set can be read safely
};

LabelVerdict parse_data_set_label(const char* pattern, const char* name, const std::uint8_t* label,
                                  std::int16_t data_sector_size, DataSetLabel& result);
