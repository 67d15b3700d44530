#pragma once
// The walk over the data set labels of the label area, in diskette order.

#include <cstdint>

// Hands every data set label ("HDR") of the label area to the data set conversion. Returns 0.
int scan_data_sets(int drive_index, const char* pattern, const char* destination_prefix,
                   std::int16_t data_sector_size, std::int16_t label_extension_count);
