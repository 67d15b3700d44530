/*
 * Converts a record to a line of text one byte at a time, as a plain model to compare against.
 * put_characters walks the record, follows the shifts between single-byte and double-byte text,
 * and hands each character to an output type. ShiftJisOutput appends the codes as they are, while
 * Utf8Output converts them first. line_by_the_rules then trims the line, cuts it at its first zero
 * byte and adds the line end.
 */
#include "tests/support/record_text_reference.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "convert/code_tables.h"
#include "tests/support/transcode.h"

namespace {

// Stands in for a double-byte code that has no Shift_JIS counterpart.
constexpr std::uint16_t geta_mark = 0x81AC;  // 〓

// The characters of a line, put out as Shift_JIS bytes.
struct ShiftJisOutput {
  std::vector<std::uint8_t>& line;
  void single(std::uint8_t v) { line.push_back(v); }
  void double_byte(std::uint16_t sjis) {
    line.push_back(static_cast<std::uint8_t>(sjis >> 8));
    line.push_back(static_cast<std::uint8_t>(sjis & 0xFF));
  }
};

// The same characters as UTF-8, each through glibc's CP932 converter by itself: a katakana byte
// and a double-byte code as CP932 reads them, U+3013 where it reads none, U+FFFD for the other
// single bytes from 80h.
struct Utf8Output {
  std::vector<std::uint8_t>& line;

  void append(const std::string& bytes) { line.insert(line.end(), bytes.begin(), bytes.end()); }

  // Results are kept by code, the replacement for an unreadable one included. Single bytes and
  // double-byte codes share the map, as codes up to FFh are taken as one byte. References stay
  // valid, since a std::map does not move its entries.
  static const std::string& cp932(std::uint16_t code, const char* unread) {
    static std::map<std::uint16_t, std::string> known;
    if (const auto found = known.find(code); found != known.end()) return found->second;
    std::string sjis;
    if (code > 0xFF) sjis += static_cast<char>(code >> 8);
    sjis += static_cast<char>(code & 0xFF);
    return known[code] = transcode("UTF-8", "CP932", sjis).value_or(unread);
  }

  void single(std::uint8_t v) {
    if (v < 0x80)
      line.push_back(v);
    else
      append(v >= 0xA1 && v <= 0xDF ? cp932(v, "") : "\uFFFD");
  }
  void double_byte(std::uint16_t sjis) { append(cp932(sjis, "\u3013")); }
};

// The shift codes are tested before the text, so they take effect even between the two bytes of a
// pair; the first byte then waits until double-byte text resumes. An armed escape stays armed over
// other bytes until one of its second bytes comes. A first byte still waiting when the record ends
// puts out nothing.
template <class Output>
void put_characters(KanjiCode code, std::span<const std::uint8_t> record, Output output) {
  using enum KanjiCode;
  auto output_pair = [&](int jis) {
    const std::uint16_t sjis = jis_to_shift_jis(static_cast<std::uint16_t>(jis));
    output.double_byte(sjis != 0 ? sjis : geta_mark);
  };
  auto jis_half = [](std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; };
  bool kanji_mode = false;
  bool escape_armed = false;
  int pending_byte = -1;
  int pending_row = -1;
  for (std::uint8_t b : record) {
    if (code == JEF && b == 0x28) {
      kanji_mode = true;
    } else if (code == JEF && b == 0x29) {
      kanji_mode = false;
    } else if (code == KEIS && b == 0x0A) {
      escape_armed = true;
    } else if (escape_armed && b == 0x42) {
      escape_armed = false;
      kanji_mode = true;
    } else if (escape_armed && b == 0x41) {
      escape_armed = false;
      kanji_mode = false;
    } else if (code == EJSE && b == 0x1A) {
      escape_armed = true;
    } else if (escape_armed && b == 0x70) {
      escape_armed = false;
      kanji_mode = true;
    } else if (escape_armed && b == 0x71) {
      escape_armed = false;
      kanji_mode = false;
    } else if (code == INTERNAL) {
      const std::uint8_t v = ebcdic_to_jis8[b];
      // The earlier lead byte gave the JIS row, and this byte, already translated, is the cell,
      // whatever it would mean by itself.
      if (pending_row >= 0) {
        output_pair(pending_row * 256 + v);
        pending_row = -1;
      } else if (internal_lead_to_jis_row[v] != 0) {
        pending_row = internal_lead_to_jis_row[v];
      } else {
        output.single(v);
      }
    } else if (kanji_mode) {
      if (pending_byte < 0) {
        // EJSE pairs are JIS codes written in EBCDIC, so both bytes are translated before they are
        // joined; JEF and KEIS bytes are kept raw.
        pending_byte = code == EJSE ? ebcdic_to_jis8[b] : b;
      } else {
        // For JEF and KEIS, dropping the high bits gives the JIS code: B0h A1h becomes 3021h.
        const int p = pending_byte;
        if (code == EJSE)
          output_pair(p * 256 + ebcdic_to_jis8[b]);
        else if (p == 0x40 && b == 0x40)
          output_pair(0x2121);  // JEF's and KEIS's double-byte blank
        else if (jis_half(static_cast<std::uint8_t>(p)) && jis_half(b))
          output_pair((p & 0x7F) * 256 + (b & 0x7F));
        else
          output_pair(0);  // extension and user-defined codes, and no code at all
        pending_byte = -1;
      }
    } else {
      output.single(ebcdic_to_jis8[b]);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> line_by_the_rules(KanjiCode code, bool keep_trailing_spaces, bool omit_line_end,
                                            std::span<const std::uint8_t> record, LineForm form) {
  std::vector<std::uint8_t> line;
  if (form == LineForm::utf8)
    put_characters(code, record, Utf8Output{line});
  else
    put_characters(code, record, ShiftJisOutput{line});
  // The length is taken before the zero is added, so trimming starts at the last character. It
  // stops short of the first byte: three spaces leave one. The index is signed because an empty
  // line starts it at -1.
  const std::size_t length = line.size();
  line.push_back(0);
  if (!keep_trailing_spaces)
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(length) - 1; at > 0 && line[at] == 0x20; --at) line[at] = 0;
  // The zero added above ends this search at the latest. A zero from the record ends it sooner:
  // 41h 00h 42h leaves 41h.
  std::size_t end = 0;
  while (line[end] != 0) ++end;
  line.resize(end);
  if (!omit_line_end) line.push_back(0x0A);
  return line;
}
