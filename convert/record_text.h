#pragma once
// One fixed-length text record becomes one line: single-byte EBCDIC to JIS8, the double-byte
// kanji of the host code to Shift_JIS, shift codes dropped; a double-byte code that names no
// JIS X 0208 character becomes the geta mark. In the UTF-8 form the same line is written in UTF-8.

#include <cstddef>
#include <cstdint>

#include "convert/conversion_settings.h"

// The ways the conversion can run: the portable one, and one of AVX-512 instructions (VBMI and
// VBMI2) on processors that have them. A conversion takes the best this
// processor runs unless its form names another; tests and benchmarks name each in turn, and a
// path that does not run here is taken as the portable one.
enum class RecordTextPath { portable, avx512 };
inline constexpr RecordTextPath record_text_paths[] = {RecordTextPath::portable, RecordTextPath::avx512};
bool record_text_path_runs_here(RecordTextPath path);
RecordTextPath best_record_text_path();

// How the lines of one data set are made: its kanji code (a text code), /S, /S1, and Shift_JIS
// with CR LF or UTF-8 with LF.
struct RecordTextForm {
  KanjiCode code = KanjiCode::JEF;
  bool keep_trailing_spaces = false;  // /S
  bool omit_line_end = false;         // /S1
  bool utf8 = false;
  RecordTextPath path = best_record_text_path();
};

// The bytes a line buffer needs for records of record_length bytes: the text, the line end and
// the terminator.
std::size_t line_buffer_size(std::int32_t record_length, const RecordTextForm& form);

// line has room for line_buffer_size(record_length, form) bytes and holds the line,
// zero-terminated, on return; every 0x0A in it is a line end. Returns the length of the line,
// before its terminator. Nothing carries over from one record to the next.
std::size_t convert_record_text(const std::uint8_t* record, std::int16_t record_length, std::uint8_t* line,
                                const RecordTextForm& form);
