#pragma once
// One fixed-length text record becomes one line: single-byte EBCDIC to JIS8, the double-byte
// kanji of the host code to Shift_JIS, shift codes dropped; a double-byte code that names no
// JIS X 0208 character becomes the geta mark. With utf8_text the same line is written in UTF-8.
// The kanji code, the /S and /S1 flags and utf8_text come from conversion_settings.

#include <cstddef>
#include <cstdint>

// The bytes a line buffer needs for records of record_length bytes: the text, the line end and
// the terminator.
std::size_t line_buffer_size(std::int32_t record_length);

// line has room for line_buffer_size(record_length) bytes and holds the line, zero-terminated,
// on return; every 0x0A in it is a line end. Nothing carries over from one record to the next.
void convert_record_text(const std::uint8_t* record, std::int16_t record_length, std::uint8_t* line);
