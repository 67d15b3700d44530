#include "convert/record_text.h"

#include <bit>
#include <cstring>

#include "base/jis8.h"
#include "convert/code_tables.h"
#include "convert/record_text_paths.h"

namespace {

static_assert(std::endian::native == std::endian::little, "a word holds the first of its bytes in its low byte");

constexpr std::uint64_t every_byte(std::uint8_t b) { return 0x0101010101010101u * b; }
constexpr std::uint64_t high_bits = every_byte(0x80);

// The high bit of each zero byte of x; bytes after the first zero byte may be marked falsely.
constexpr std::uint64_t zero_bytes(std::uint64_t x) { return (x - every_byte(1)) & ~x & high_bits; }

std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// The JIS8 bytes of every pair of EBCDIC bytes, the first in the low byte: half the lookups of
// a word at the price of 128 KiB, which is most of the speed of plain text.
struct PairsToJis8 {
  std::uint16_t of[65536];
};

constexpr PairsToJis8 make_pairs_to_jis8() {
  PairsToJis8 pairs{};
  for (int i = 0; i < 65536; ++i)
    pairs.of[i] = static_cast<std::uint16_t>(ebcdic_to_jis8[i >> 8] << 8 | ebcdic_to_jis8[i & 0xFF]);
  return pairs;
}

constexpr PairsToJis8 pairs_to_jis8 = make_pairs_to_jis8();

// Forced inline: GCC keeps it out of line otherwise, one call per word of text.
[[gnu::always_inline]] inline std::uint64_t translate_word(std::uint64_t word) {
  auto at = [word](int shift) { return std::uint64_t{pairs_to_jis8.of[(word >> shift) & 0xFFFF]} << shift; };
  return at(0) | at(16) | at(32) | at(48);
}

// A byte at which plain single-byte text has to stop: outside kanji mode and with no escape
// armed nothing else changes the state.
template <KanjiCode code>
bool is_stop(std::uint8_t b) {
  if constexpr (code == KanjiCode::JEF) return b == jef_kanji_on || b == jef_kanji_off;
  if constexpr (code == KanjiCode::KEIS) return b == keis_escape;
  if constexpr (code == KanjiCode::EJSE) return b == ejse_escape;
  return internal_lead_rows.of[b] != 0;
}

// Marks the bytes of a word that may be stops; the first mark is a stop except under INTERNAL,
// where all lead bytes but no blank, digit, capital or katakana have a JIS8 value of the form
// 011xxxxx, 100xxxxx or 111xxxxx, and the few others of that form are sorted out one by one.
template <KanjiCode code>
std::uint64_t stop_marks(std::uint64_t word, std::uint64_t jis8) {
  if constexpr (code == KanjiCode::JEF) return zero_bytes((word | every_byte(1)) ^ every_byte(jef_kanji_off));
  if constexpr (code == KanjiCode::KEIS) return zero_bytes(word ^ every_byte(keis_escape));
  if constexpr (code == KanjiCode::EJSE) return zero_bytes(word ^ every_byte(ejse_escape));
  const std::uint64_t bit6 = jis8 << 1;  // each byte's bit 6 and bit 5 moved to its bit 7
  const std::uint64_t bit5 = jis8 << 2;
  return ((bit6 & bit5) | (jis8 & ~bit6 & ~bit5)) & high_bits;
}

// The first stop among the bytes from..7 of the word at in, or 8. No byte before from is a stop,
// so no false mark comes before the first true one.
template <KanjiCode code>
std::size_t first_stop(const std::uint8_t* in, std::uint64_t marks, std::size_t from) {
  marks &= ~std::uint64_t{0} << (8 * from);
  if (marks == 0) return 8;
  auto k = static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  if constexpr (code != KanjiCode::INTERNAL) return k;
  for (; k < 8; ++k)
    if (is_stop<code>(in[k])) return k;
  return 8;
}

// Translates single-byte text from in to out until the first stop byte or left bytes; returns
// how many it took. A word goes to out before it is known to be all text: out never runs ahead
// of in, so it stays inside the line, and what follows a stop overwrites it. The last word ends
// at left and may go over bytes already done, which only gives them their values again.
template <KanjiCode code>
std::size_t copy_text_run(const std::uint8_t* in, std::size_t left, std::uint8_t* out) {
  if (left < 8) {
    std::size_t count = 0;
    for (; count < left && !is_stop<code>(in[count]); ++count) out[count] = ebcdic_to_jis8[in[count]];
    return count;
  }
  for (std::size_t count = 0;; count += 8) {
    const std::size_t at = count < left - 8 ? count : left - 8;
    const std::uint64_t word = load_word(in + at);
    const std::uint64_t jis8 = translate_word(word);
    std::memcpy(out + at, &jis8, 8);
    const std::size_t stop = first_stop<code>(in + at, stop_marks<code>(word, jis8), count - at);
    if (stop < 8) return at + stop;
    if (at + 8 == left) return left;
  }
}

// A double-byte character by its JIS X 0208 row and cell as the halves tables give them.
struct Jis {
  std::uint8_t row;
  std::uint8_t cell;
};

template <KanjiCode code>
Jis pair_jis(std::uint8_t first, std::uint8_t second) {
  const ByteTable& halves = code == KanjiCode::EJSE ? jis8_halves : high_halves;
  return {halves.of[first], halves.of[second]};
}

struct Step {
  std::size_t taken;  // record bytes
  std::size_t given;  // line bytes
};

// How a line puts its characters out. The state machine below is the same for both forms.

// The Shift_JIS code of every row and cell, the geta mark where they name no character.
struct ShiftJisCodes {
  std::uint16_t of[128][128];
};

constexpr ShiftJisCodes make_shift_jis_or_geta() {
  ShiftJisCodes codes{};
  for (int row = 0; row < 128; ++row)
    for (int cell = 0; cell < 128; ++cell)
      codes.of[row][cell] = shift_jis_table.of[row][cell] != 0 ? shift_jis_table.of[row][cell] : geta_mark_shift_jis;
  codes.of[blank_half][blank_half] = jis_to_shift_jis(0x2121);
  return codes;
}

constexpr ShiftJisCodes shift_jis_or_geta = make_shift_jis_or_geta();

// The record's own form: JIS8 and Shift_JIS, one line byte at most for every record byte, so
// that line and record can keep step.
struct ShiftJisLine {
  static constexpr std::size_t widest = 1;

  static std::size_t put_jis8(std::uint8_t v, std::uint8_t* out) {
    out[0] = v;
    return 1;
  }

  static std::size_t put_kanji(Jis code, std::uint8_t* out) {
    const std::uint16_t sjis = shift_jis_or_geta.of[code.row][code.cell];
    out[0] = static_cast<std::uint8_t>(sjis >> 8);
    out[1] = static_cast<std::uint8_t>(sjis);
    return 2;
  }

  template <KanjiCode code>
  static Step text_run(const std::uint8_t* in, std::size_t left, std::uint8_t* out) {
    const std::size_t count = copy_text_run<code>(in, left, out);
    return {count, count};
  }
};

// The packed UTF-8 of each JIS8 value.
struct Utf8OfJis8 {
  std::uint32_t of[256];
};

constexpr Utf8OfJis8 make_utf8_of_jis8() {
  Utf8OfJis8 codes{};
  for (int b = 0; b < 256; ++b) codes.of[b] = packed_utf8(jis8_character(static_cast<std::uint8_t>(b)));
  return codes;
}

constexpr Utf8OfJis8 utf8_of_jis8 = make_utf8_of_jis8();

// UTF-8: up to three line bytes for a record byte (a katakana byte, a kanji of two bytes). The
// line grows at most three times as fast as the record is taken, so a store of four bytes, or
// of eight with eight record bytes left, stays inside three times the record and two bytes.
struct Utf8Line {
  static constexpr std::size_t widest = 3;

  static std::size_t put(std::uint32_t packed, std::uint8_t* out) {
    std::memcpy(out, &packed, 4);
    return packed >> 24;
  }

  static std::size_t put_jis8(std::uint8_t v, std::uint8_t* out) { return put(utf8_of_jis8.of[v], out); }

  static std::size_t put_kanji(Jis code, std::uint8_t* out) { return put(utf8_codes.pair(code.row, code.cell), out); }

  // A word of text below 80h goes out as it is; any other, and the word with a stop, byte by byte.
  template <KanjiCode code>
  static Step text_run(const std::uint8_t* in, std::size_t left, std::uint8_t* out) {
    std::size_t taken = 0;
    std::size_t given = 0;
    for (; left - taken >= 8; taken += 8) {
      const std::uint64_t word = load_word(in + taken);
      const std::uint64_t jis8 = translate_word(word);
      const std::size_t stop = first_stop<code>(in + taken, stop_marks<code>(word, jis8), 0);
      if (stop == 8 && (jis8 & high_bits) == 0) {
        std::memcpy(out + given, &jis8, 8);
        given += 8;
        continue;
      }
      for (std::size_t k = 0; k < stop; ++k) given += put(utf8_codes.byte(in[taken + k]), out + given);
      if (stop < 8) return {taken + stop, given};
    }
    for (; taken < left && !is_stop<code>(in[taken]); ++taken) given += put(utf8_codes.byte(in[taken]), out + given);
    return {taken, given};
  }
};

// In kanji mode with no escape armed and nothing pending: converts whole pairs until a stop
// byte or fewer than two bytes are left. Four pairs at a time go to out before the stop is
// looked for, as in copy_text_run.
template <KanjiCode code, class Line>
Step convert_kanji_run(const std::uint8_t* in, std::size_t left, std::uint8_t* out) {
  std::size_t count = 0;
  std::size_t given = 0;
  for (; left - count >= 8; count += 8) {
    const std::uint8_t* pairs = in + count;
    const std::size_t first = given + Line::put_kanji(pair_jis<code>(pairs[0], pairs[1]), out + given);
    const std::size_t second = first + Line::put_kanji(pair_jis<code>(pairs[2], pairs[3]), out + first);
    const std::size_t third = second + Line::put_kanji(pair_jis<code>(pairs[4], pairs[5]), out + second);
    const std::size_t fourth = third + Line::put_kanji(pair_jis<code>(pairs[6], pairs[7]), out + third);
    if (const std::uint64_t marks = stop_marks<code>(load_word(pairs), 0)) {
      const auto whole_pairs = static_cast<std::size_t>(std::countr_zero(marks)) / 16;
      const std::size_t ends[] = {given, first, second, third};
      return {count + whole_pairs * 2, ends[whole_pairs]};
    }
    given = fourth;
  }
  for (; left - count >= 2 && !is_stop<code>(in[count]) && !is_stop<code>(in[count + 1]); count += 2)
    given += Line::put_kanji(pair_jis<code>(in[count], in[count + 1]), out + given);
  return {count, given};
}

bool is_escaped_shift(std::uint8_t b) { return is_escaped_shift_to_kanji(b) || is_escaped_shift_to_text(b); }

void take_escaped_shift(std::uint8_t b, ShiftState& state) {
  state.escape_armed = false;
  state.kanji_mode = is_escaped_shift_to_kanji(b);
}

// One byte of JEF, KEIS or EJSE by the full rules, first match wins; returns how many bytes it gave.
template <KanjiCode code, class Line>
std::size_t take_byte(std::uint8_t b, ShiftState& state, std::uint8_t* out) {
  if (code == KanjiCode::JEF && (b == jef_kanji_on || b == jef_kanji_off)) {
    state.kanji_mode = b == jef_kanji_on;
  } else if ((code == KanjiCode::KEIS && b == keis_escape) || (code == KanjiCode::EJSE && b == ejse_escape)) {
    state.escape_armed = true;
  } else if (state.escape_armed && is_escaped_shift(b)) {
    take_escaped_shift(b, state);
  } else if (!state.kanji_mode) {
    return Line::put_jis8(ebcdic_to_jis8[b], out);
  } else if (state.pending < 0) {
    state.pending = b;
  } else {
    const std::size_t given = Line::put_kanji(pair_jis<code>(static_cast<std::uint8_t>(state.pending), b), out);
    state.pending = -1;
    return given;
  }
  return 0;
}

// Converts up to text_length, and on to length only if kanji mode is on there: in single-byte
// text the blanks that follow would only become blanks at the end of the line.
template <KanjiCode code, class Line>
Converted convert_shifted(const std::uint8_t* record, std::size_t length, std::size_t text_length,
                          std::uint8_t* line, const Resume& from) {
  ShiftState state = from.state;
  std::size_t in = from.taken;
  std::size_t out = from.given;
  for (std::size_t end = from.past_text ? length : text_length;; end = length) {
    while (in < end) {
      if (!state.escape_armed) {
        Step run{0, 0};
        if (!state.kanji_mode)
          run = Line::template text_run<code>(record + in, end - in, line + out);
        else if (state.pending < 0)
          run = convert_kanji_run<code, Line>(record + in, end - in, line + out);
        in += run.taken;
        out += run.given;
        if (in == end) break;
      }
      // An escape and its shift byte, as they nearly always come, in one step; the stop byte of
      // KEIS and EJSE is their escape.
      if (code != KanjiCode::JEF && is_stop<code>(record[in]) && end - in >= 2 && is_escaped_shift(record[in + 1])) {
        take_escaped_shift(record[in + 1], state);
        in += 2;
        continue;
      }
      out += take_byte<code, Line>(record[in++], state, line + out);
    }
    if (!state.kanji_mode || end == length) return {in, out, false};
  }
}

// A lead byte takes the next byte as its cell whatever that is, a blank after text_length too;
// a lead byte at the end is dropped.
template <class Line>
Converted convert_internal(const std::uint8_t* record, std::size_t length, std::size_t text_length,
                           std::uint8_t* line, const Resume& from) {
  std::size_t at = from.taken;
  std::size_t out = from.given;
  while (at < text_length) {
    const Step run = Line::template text_run<KanjiCode::INTERNAL>(record + at, text_length - at, line + out);
    at += run.taken;
    out += run.given;
    for (std::uint8_t row; at < text_length && (row = internal_lead_rows.of[record[at]]) != 0; at += 2) {
      if (length - at < 2) return {length, out, false};
      out += Line::put_kanji({row, jis8_halves.of[record[at + 1]]}, line + out);
    }
  }
  return {at, out, false};
}

template <class Line>
Converted convert_text(KanjiCode code, const std::uint8_t* record, std::size_t length, std::size_t text_length,
                       std::uint8_t* line, const Resume& from = {}) {
  switch (code) {
    case KanjiCode::JEF: return convert_shifted<KanjiCode::JEF, Line>(record, length, text_length, line, from);
    case KanjiCode::KEIS: return convert_shifted<KanjiCode::KEIS, Line>(record, length, text_length, line, from);
    case KanjiCode::EJSE: return convert_shifted<KanjiCode::EJSE, Line>(record, length, text_length, line, from);
    case KanjiCode::INTERNAL: return convert_internal<Line>(record, length, text_length, line, from);
    default: return {length, 0, true};  // binary records are copied, never converted
  }
}

// Where the EBCDIC blanks at the end of the record begin.
std::size_t without_trailing_blanks(const std::uint8_t* record, std::size_t length) {
  for (; length >= 8; length -= 8)
    if (const std::uint64_t others = load_word(record + length - 8) ^ every_byte(0x40))
      return length - static_cast<std::size_t>(std::countl_zero(others)) / 8;
  while (length > 0 && record[length - 1] == 0x40) --length;
  return length;
}

}  // namespace

Converted convert_portable_from(KanjiCode code, bool utf8, const std::uint8_t* record, std::size_t length,
                                std::size_t text_length, std::uint8_t* line, const Resume& from) {
  return utf8 ? convert_text<Utf8Line>(code, record, length, text_length, line, from)
              : convert_text<ShiftJisLine>(code, record, length, text_length, line, from);
}

bool record_text_path_runs_here(RecordTextPath path) {
  return path == RecordTextPath::portable || (path == RecordTextPath::avx512 && avx512_record_text_runs_here());
}

RecordTextPath best_record_text_path() {
  return avx512_record_text_runs_here() ? RecordTextPath::avx512 : RecordTextPath::portable;
}

std::size_t line_buffer_size(std::int32_t record_length, const RecordTextForm& form) {
  const std::size_t widest = form.utf8 ? Utf8Line::widest : ShiftJisLine::widest;
  return widest * static_cast<std::size_t>(record_length) + 2;
}

std::size_t convert_record_text(const std::uint8_t* record, std::int16_t record_length, std::uint8_t* line,
                                const RecordTextForm& form) {
  const auto length = static_cast<std::size_t>(record_length);
  if (form.path == RecordTextPath::avx512 && avx512_record_text_runs_here())
    return convert_record_text_avx512(record, length, line, form);
  const bool strip = !form.keep_trailing_spaces;
  const std::size_t text_length = strip ? without_trailing_blanks(record, length) : length;
  const Converted converted = convert_portable_from(form.code, form.utf8, record, length, text_length, line, {});
  return finish_line(line, converted, length, strip, form.omit_line_end);
}
