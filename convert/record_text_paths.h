#pragma once
// What the forms of the record conversion share: the portable one (record_text.cpp) and those
// for particular processors beside it. The bytes that shift and escape, the halves of a
// double-byte character by record byte, and where a conversion stands when one form hands the
// rest of a record to another.

#include <cstddef>
#include <cstdint>

#include "base/jis8.h"
#include "base/utf8.h"
#include "convert/code_tables.h"
#include "convert/record_text.h"

inline constexpr std::uint8_t jef_kanji_on = 0x28;
inline constexpr std::uint8_t jef_kanji_off = 0x29;
inline constexpr std::uint8_t keis_escape = 0x0A;
inline constexpr std::uint8_t ejse_escape = 0x1A;

// After the escape of KEIS or EJSE, either code's pair of shift bytes switches kanji mode.
constexpr bool is_escaped_shift_to_kanji(std::uint8_t b) { return b == 0x42 || b == 0x70; }
constexpr bool is_escaped_shift_to_text(std::uint8_t b) { return b == 0x41 || b == 0x71; }

struct ByteTable {
  std::uint8_t of[256];
};

// The row that each record byte begins under INTERNAL, or 0: internal_lead_to_jis_row read
// through the byte's JIS8 value in one lookup.
constexpr ByteTable make_lead_rows() {
  ByteTable rows{};
  for (int b = 0; b < 256; ++b) rows.of[b] = internal_lead_to_jis_row[ebcdic_to_jis8[b]];
  return rows;
}

inline constexpr ByteTable internal_lead_rows = make_lead_rows();

// A row or a cell of a double-byte character by its record byte, below 7Fh; a value outside 21h
// to 7Eh is none. The blank of JEF and KEIS, 40h 40h, is the one pair of 7Fh, which no byte
// gives otherwise: a pair takes two lookups whatever it is, with no test of its own.
inline constexpr std::uint8_t blank_half = 0x7F;

// EJSE looks both halves up through JIS8, INTERNAL its cell.
constexpr ByteTable make_jis8_halves() {
  ByteTable halves{};
  for (int b = 0; b < 256; ++b) halves.of[b] = ebcdic_to_jis8[b] < 0x7F ? ebcdic_to_jis8[b] : 0;
  return halves;
}

// JEF and KEIS: only bytes from A1h on are halves, with their high bit set; below them lie the
// hosts' extension kanji, which masking would turn into other characters.
constexpr ByteTable make_high_halves() {
  ByteTable halves{};
  for (int b = 0xA1; b <= 0xFE; ++b) halves.of[b] = static_cast<std::uint8_t>(b & 0x7F);
  halves.of[0x40] = blank_half;
  return halves;
}

inline constexpr ByteTable jis8_halves = make_jis8_halves();
inline constexpr ByteTable high_halves = make_high_halves();

constexpr bool is_double_byte_half(std::uint8_t half) { return half >= 0x21 && half <= 0x7E; }

// The UTF-8 bytes of a character, the first in the low byte, and their count in the top byte:
// one four-byte store puts them out, and what it writes past them is overwritten or past the line.
constexpr std::uint32_t packed_utf8(char16_t character) {
  char bytes[longest_utf8_of_bmp] = {};
  const std::size_t length = put_utf8(character, bytes);
  std::uint32_t packed = static_cast<std::uint32_t>(length) << 24;
  for (std::size_t i = 0; i < length; ++i) packed |= std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
  return packed;
}

// The packed UTF-8 of every record byte as single-byte text, then of every row and cell as the
// halves tables give them: CP932's character for their Shift_JIS code, the geta mark where the
// code names no character and where CP932 gives none, the ideographic blank for the blank's
// halves. One table, so that a block's characters of both kinds are looked up at once.
struct Utf8Codes {
  static constexpr std::size_t first_pair = 256;
  std::uint32_t of[first_pair + 128 * 128];

  constexpr std::uint32_t byte(std::uint8_t b) const { return of[b]; }
  constexpr std::uint32_t pair(std::uint8_t row, std::uint8_t cell) const { return of[first_pair + row * 128u + cell]; }
};

constexpr Utf8Codes make_utf8_codes() {
  Utf8Codes codes{};
  for (int b = 0; b < 256; ++b) codes.of[b] = packed_utf8(jis8_character(ebcdic_to_jis8[b]));
  for (int row = 0; row < 128; ++row) {
    for (int cell = 0; cell < 128; ++cell) {
      const bool named = is_double_byte_half(static_cast<std::uint8_t>(row)) &&
                         is_double_byte_half(static_cast<std::uint8_t>(cell));
      const char16_t character = named ? cp932_character_of_jis[row - 0x21][cell - 0x21] : 0;
      codes.of[Utf8Codes::first_pair + row * 128 + cell] = packed_utf8(character != 0 ? character : geta_mark_unicode);
    }
  }
  codes.of[Utf8Codes::first_pair + blank_half * 128 + blank_half] = packed_utf8(cp932_character_of_jis[0][0]);
  return codes;
}

inline constexpr Utf8Codes utf8_codes = make_utf8_codes();

struct ShiftState {
  bool kanji_mode = false;
  bool escape_armed = false;
  int pending = -1;  // the record byte waiting for its second, or -1
};

struct Converted {
  std::size_t record_bytes;  // less than the record when its last blanks were left out
  std::size_t line_bytes;
  bool zero_free;  // known to hold no zero byte, which would end the line early
};

// Where a conversion of a record stands: the record bytes taken, the line bytes given, the shift
// state, and whether it has gone on past the text into the blanks at the end (kanji mode was on
// where the text ended).
struct Resume {
  std::size_t taken = 0;
  std::size_t given = 0;
  ShiftState state;
  bool past_text = false;
};

// The portable conversion into Shift_JIS or UTF-8 from that point on, for the rest of the
// record: the record's length, where its text ends, and the line.
Converted convert_portable_from(KanjiCode code, bool utf8, const std::uint8_t* record, std::size_t length,
                                std::size_t text_length, std::uint8_t* line, const Resume& from);

// The line made of a conversion's bytes, as convert_record_text returns it: blanks at its end
// removed unless they are kept, the terminator, the line end unless it is omitted. Internal
// linkage, so that each form's file keeps its own copy, built for its own processor.
static inline std::size_t finish_line(std::uint8_t* line, const Converted& converted, std::size_t length,
                                      bool strip, bool omit_line_end) {
  // The text fits in line_buffer_size less the two bytes of the line end and the terminator.
  std::size_t line_length = converted.line_bytes;
  if (strip) {
    // The first byte stays, so a record of blanks gives a line of one blank, also when the
    // blanks were left out unconverted.
    if (line_length == 0 && converted.record_bytes < length) line[line_length++] = 0x20;
    while (line_length > 1 && line[line_length - 1] == 0x20) --line_length;
  }
  line[line_length] = 0;
  // A zero byte has already ended the line before its end.
  std::uint8_t* line_end = converted.zero_free ? line + line_length
                                               : static_cast<std::uint8_t*>(__builtin_memchr(line, 0, line_length + 1));
  if (omit_line_end) return static_cast<std::size_t>(line_end - line);
  line_end[0] = '\n';
  line_end[1] = 0;
  return static_cast<std::size_t>(line_end - line) + 1;
}

// convert_record_text with AVX-512 (record_text_avx512.cpp), only where the processor has it
// (avx512_record_text_runs_here).
std::size_t convert_record_text_avx512(const std::uint8_t* record, std::size_t length, std::uint8_t* line,
                                       const RecordTextForm& form);
bool avx512_record_text_runs_here();
