#include "tests/support/record_text_reference.h"

#include <cstddef>

#include "convert/code_tables.h"

std::vector<std::uint8_t> line_by_the_rules(KanjiCode code, bool keep_trailing_spaces, bool omit_line_end,
                                            std::span<const std::uint8_t> record) {
  using enum KanjiCode;
  std::vector<std::uint8_t> line(record.size() + 2, 0);
  std::size_t length = 0;
  auto output = [&](std::uint8_t value) { line[length++] = value; };
  auto output_pair = [&](int jis) {
    const std::uint16_t sjis = jis_to_shift_jis(static_cast<std::uint16_t>(jis));
    output(static_cast<std::uint8_t>(sjis >> 8));
    output(static_cast<std::uint8_t>(sjis & 0xFF));
  };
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
      if (pending_row >= 0) {
        output_pair(pending_row * 256 + v);
        pending_row = -1;
      } else if (internal_lead_to_jis_row[v] != 0) {
        pending_row = internal_lead_to_jis_row[v];
      } else {
        output(v);
      }
    } else if (kanji_mode) {
      if (pending_byte < 0) {
        pending_byte = code == EJSE ? ebcdic_to_jis8[b] : b;
      } else {
        const int p = pending_byte;
        if (code == JEF && p == 0x40 && b == 0x40)
          output_pair(0x2121);
        else if (code == EJSE)
          output_pair(p * 256 + ebcdic_to_jis8[b]);
        else
          output_pair((p & 0x7F) * 256 + (b & 0x7F));
        pending_byte = -1;
      }
    } else {
      output(ebcdic_to_jis8[b]);
    }
  }
  line[length] = 0;
  if (!keep_trailing_spaces)
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(length) - 1; at > 0 && line[at] == 0x20; --at) line[at] = 0;
  std::size_t end = 0;
  while (line[end] != 0) ++end;
  if (!omit_line_end) {
    line[end] = 0x0A;
    line[end + 1] = 0;
    ++end;
  }
  line.resize(end);
  return line;
}
