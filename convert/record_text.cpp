#include "convert/record_text.h"

#include <cstring>

#include "convert/code_tables.h"
#include "driver/conversion_settings.h"

namespace {

constexpr std::uint8_t jef_kanji_on = 0x28;
constexpr std::uint8_t jef_kanji_off = 0x29;
constexpr std::uint8_t keis_escape = 0x0A;
constexpr std::uint8_t ejse_escape = 0x1A;

// Per kanji code, the record bytes at which a run of plain text has to stop: the shift bytes
// of JEF, the escape byte of KEIS or EJSE, and under INTERNAL the lead bytes, whose entry is
// their row. Outside kanji mode and with no escape armed no other byte changes the state.
struct StopTables {
  std::uint8_t of[5][256];
};

constexpr StopTables make_stop_tables() {
  StopTables tables{};
  tables.of[static_cast<int>(KanjiCode::JEF)][jef_kanji_on] = 1;
  tables.of[static_cast<int>(KanjiCode::JEF)][jef_kanji_off] = 1;
  tables.of[static_cast<int>(KanjiCode::KEIS)][keis_escape] = 1;
  tables.of[static_cast<int>(KanjiCode::EJSE)][ejse_escape] = 1;
  for (int b = 0; b < 256; ++b)
    tables.of[static_cast<int>(KanjiCode::INTERNAL)][b] = internal_lead_to_jis_row[ebcdic_to_jis8[b]];
  return tables;
}

constexpr StopTables stop_tables = make_stop_tables();

// Translates plain single-byte text until the first byte marked in stop or the end, eight bytes
// at a time while it can; returns where it stopped.
const std::uint8_t* copy_text_run(const std::uint8_t* in, const std::uint8_t* end, const std::uint8_t* stop,
                                  std::uint8_t*& out) {
  while (end - in >= 8) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, in, 8);
    if (stop[bytes[0]] | stop[bytes[1]] | stop[bytes[2]] | stop[bytes[3]] | stop[bytes[4]] | stop[bytes[5]] |
        stop[bytes[6]] | stop[bytes[7]])
      break;
    for (std::uint8_t& byte : bytes) byte = ebcdic_to_jis8[byte];
    std::memcpy(out, bytes, 8);
    in += 8;
    out += 8;
  }
  while (in < end && !stop[*in]) *out++ = ebcdic_to_jis8[*in++];
  return in;
}

void put_shift_jis(std::uint16_t jis_code, std::uint8_t*& out) {
  const std::uint16_t sjis = jis_to_shift_jis(jis_code);
  out[0] = static_cast<std::uint8_t>(sjis >> 8);
  out[1] = static_cast<std::uint8_t>(sjis);
  out += 2;
}

// The JIS X 0208 code of a double-byte character from its two record bytes.
std::uint16_t pair_code(KanjiCode code, std::uint8_t first, std::uint8_t second) {
  switch (code) {
    case KanjiCode::JEF:
      if (first == 0x40 && second == 0x40) return 0x2121;  // the double-byte blank
      [[fallthrough]];
    case KanjiCode::KEIS:
      return static_cast<std::uint16_t>((first & 0x7F) << 8 | (second & 0x7F));
    default:
      return static_cast<std::uint16_t>(ebcdic_to_jis8[first] << 8 | ebcdic_to_jis8[second]);
  }
}

// In kanji mode with no escape armed and nothing pending: converts whole pairs until a stop
// byte, or until fewer than two bytes are left.
const std::uint8_t* convert_kanji_run(const std::uint8_t* in, const std::uint8_t* end, const std::uint8_t* stop,
                                      KanjiCode code, std::uint8_t*& out) {
  while (end - in >= 2 && !(stop[in[0]] | stop[in[1]])) {
    put_shift_jis(pair_code(code, in[0], in[1]), out);
    in += 2;
  }
  return in;
}

struct ShiftState {
  bool kanji_mode = false;
  bool escape_armed = false;
  int pending = -1;  // the record byte waiting for its second, or -1
};

// One byte of JEF, KEIS or EJSE by the full rules, first match wins.
void take_byte(std::uint8_t b, KanjiCode code, ShiftState& state, std::uint8_t*& out) {
  if (code == KanjiCode::JEF && (b == jef_kanji_on || b == jef_kanji_off)) {
    state.kanji_mode = b == jef_kanji_on;
  } else if ((code == KanjiCode::KEIS && b == keis_escape) || (code == KanjiCode::EJSE && b == ejse_escape)) {
    state.escape_armed = true;
  } else if (state.escape_armed && (b == 0x42 || b == 0x70 || b == 0x41 || b == 0x71)) {
    state.escape_armed = false;
    state.kanji_mode = b == 0x42 || b == 0x70;
  } else if (!state.kanji_mode) {
    *out++ = ebcdic_to_jis8[b];
  } else if (state.pending < 0) {
    state.pending = b;
  } else {
    put_shift_jis(pair_code(code, static_cast<std::uint8_t>(state.pending), b), out);
    state.pending = -1;
  }
}

std::uint8_t* convert_shifted(const std::uint8_t* in, const std::uint8_t* end, KanjiCode code, std::uint8_t* out) {
  const std::uint8_t* stop = stop_tables.of[static_cast<int>(code)];
  ShiftState state;
  while (in < end) {
    if (!state.escape_armed) {
      if (!state.kanji_mode)
        in = copy_text_run(in, end, stop, out);
      else if (state.pending < 0)
        in = convert_kanji_run(in, end, stop, code, out);
      if (in == end) break;
    }
    take_byte(*in++, code, state, out);
  }
  return out;
}

// A lead byte takes the next byte as its cell whatever that byte is; a lead byte at the end is dropped.
std::uint8_t* convert_internal(const std::uint8_t* in, const std::uint8_t* end, std::uint8_t* out) {
  const std::uint8_t* row_of = stop_tables.of[static_cast<int>(KanjiCode::INTERNAL)];
  for (;;) {
    in = copy_text_run(in, end, row_of, out);
    if (end - in < 2) return out;
    put_shift_jis(static_cast<std::uint16_t>(row_of[in[0]] << 8 | ebcdic_to_jis8[in[1]]), out);
    in += 2;
  }
}

}  // namespace

void convert_record_text(const std::uint8_t* record, std::int16_t record_length, std::uint8_t* line) {
  const KanjiCode code = conversion_settings.kanji_code;
  const std::uint8_t* end = record + record_length;
  std::uint8_t* out = code == KanjiCode::INTERNAL ? convert_internal(record, end, line)
                                                  : convert_shifted(record, end, code, line);
  // Each byte gives at most one byte, so the text fits in record_length and leaves two bytes for
  // the line end and the terminator.
  std::size_t length = static_cast<std::size_t>(out - line);
  line[length] = 0;
  if (!conversion_settings.keep_trailing_spaces) {
    // The first byte stays, so a record of blanks gives a line of one blank.
    while (length > 1 && line[length - 1] == 0x20) --length;
    line[length] = 0;
  }
  if (!conversion_settings.omit_line_end) {
    // An invalid double-byte code or a zero byte has already ended the line before its end.
    auto* line_end = static_cast<std::uint8_t*>(std::memchr(line, 0, length + 1));
    line_end[0] = '\n';
    line_end[1] = 0;
  }
}
