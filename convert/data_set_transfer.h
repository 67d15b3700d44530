#pragma once
// One data set of the diskette into one file of the destination.

#include <cstdint>

// Matches and reads the label; for a data set to convert, writes its records to the file named
// after it (created, truncated or appended), shows the running count and dates the file from
// the label. A file that cannot be opened is reported and passed over; a shortage of memory, a
// failed write and a disk error end the process.
void convert_data_set(int drive_index, const char* pattern, const char* destination_prefix, const char* name,
                      const std::uint8_t* label, std::int16_t data_sector_size);

// Dates the output file from the label's YYMMDD, at 00:00:02.
void stamp_file_date(const char* destination_prefix, const char* name, std::int32_t date);
