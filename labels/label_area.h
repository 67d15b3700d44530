#pragma once
// The volume label and the label area: the label cylinders read once into memory, in JIS8.

#include <cstdint>

// Reads and checks the volume label, loads the label cylinders into the label area (its location
// goes into the conversion settings) and yields the data sector size and label extension count.
// Returns 0; every failure ends the process.
int load_label_area(int drive_index, std::int16_t& data_sector_size, std::int16_t& label_extension_count);
