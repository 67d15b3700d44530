#pragma once
// One fixed-length text record becomes one line: single-byte EBCDIC to JIS8, the double-byte
// kanji of the host code to Shift_JIS, shift codes dropped. The kanji code and the /S and /S1
// flags come from conversion_settings.

#include <cstdint>

// line has room for record_length + 2 bytes and holds the line, zero-terminated, on return;
// every 0x0A in it is a line end. Nothing carries over from one record to the next.
void convert_record_text(const std::uint8_t* record, std::int16_t record_length, std::uint8_t* line);
