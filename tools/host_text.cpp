/*
 * Turns UTF-8 text, or characters already split into JIS8 bytes and JIS X 0208 codes, into the
 * bytes of a host record. host_text goes through EUC-JP, where the value of a byte tells a kanji
 * from a single-byte character, and hands the result to host_bytes. That walks the characters
 * once, remembering whether it is inside kanji, and writes a shift wherever this changes. No state
 * is kept from one call to the next.
 */
#include "tools/host_text.h"

#include <iconv.h>

#include <array>
#include <stdexcept>
#include <string>

#include "convert/code_tables.h"
#include "tools/ebcdic.h"

namespace {

// The JIS8 value whose INTERNAL lead byte stands for a JIS X 0208 row.
constexpr std::array<std::uint8_t, 128> lead_of_row = [] {
  // Built at compile time, so a row of 128 or more in the table stops the build instead of writing
  // past the array.
  std::array<std::uint8_t, 128> leads{};
  for (int v = 0; v < 256; ++v)
    if (internal_lead_to_jis_row[v] != 0) leads[internal_lead_to_jis_row[v]] = static_cast<std::uint8_t>(v);
  return leads;
}();

// The text in EUC-JP, where JIS X 0208 is two bytes of 0xA1 and up, and half-width katakana
// follow 0x8E.
std::string euc_jp_of(std::string_view utf8) {
  iconv_t converter = iconv_open("EUC-JP", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no UTF-8 to EUC-JP converter");
  // Room enough for the whole result: ASCII stays one byte, and a kanji or half-width katakana
  // shrinks from three bytes to two.
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size(), out_left = out.size();
  char* out_next = out.data();
  const std::size_t result = iconv(converter, &in, &in_left, &out_next, &out_left);
  // Closed before the result is looked at, so that the throw below does not leak the converter.
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) throw std::invalid_argument("text outside JIS X 0201 and 0208");
  out.resize(out.size() - out_left);
  return out;
}

void shift(KanjiCode code, bool into_kanji, std::vector<std::uint8_t>& out) {
  switch (code) {
    case KanjiCode::JEF: out.push_back(into_kanji ? 0x28 : 0x29); break;
    case KanjiCode::KEIS: out.insert(out.end(), {0x0A, static_cast<std::uint8_t>(into_kanji ? 0x42 : 0x41)}); break;
    case KanjiCode::EJSE: out.insert(out.end(), {0x1A, static_cast<std::uint8_t>(into_kanji ? 0x70 : 0x71)}); break;
    default: break;  // INTERNAL has no shifts
  }
}

// The code 3021h becomes B0 A1 in JEF and KEIS. EJSE instead puts 30h and 21h through the EBCDIC
// table as if they were characters, and INTERNAL does so with the row's lead byte and the cell.
void put_kanji(KanjiCode code, std::uint8_t row, std::uint8_t cell, std::vector<std::uint8_t>& out) {
  switch (code) {
    case KanjiCode::JEF:
    case KanjiCode::KEIS: out.insert(out.end(), {static_cast<std::uint8_t>(row | 0x80), static_cast<std::uint8_t>(cell | 0x80)}); break;
    case KanjiCode::EJSE: out.insert(out.end(), {jis8_to_ebcdic[row], jis8_to_ebcdic[cell]}); break;
    default: out.insert(out.end(), {jis8_to_ebcdic[lead_of_row[row]], jis8_to_ebcdic[cell]}); break;
  }
}

}  // namespace

std::vector<std::uint8_t> host_bytes(std::span<const HostCharacter> text, KanjiCode code) {
  if (code == KanjiCode::BINARY) throw std::invalid_argument("BINARY records hold no text");
  std::vector<std::uint8_t> out;
  bool kanji = false;
  for (const HostCharacter c : text) {
    const bool double_byte = c >= first_double_byte;
    // Shifts enclose a run, not each kanji: A, 3021h, 3022h, B in JEF gives A, 28, B0 A1, B0 A2,
    // 29, B.
    if (double_byte != kanji) {
      shift(code, double_byte, out);
      kanji = double_byte;
    }
    if (double_byte) {
      put_kanji(code, static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c & 0xFF), out);
      continue;
    }
    if (code == KanjiCode::INTERNAL && internal_lead_to_jis_row[c] != 0)
      throw std::invalid_argument(std::string("INTERNAL text cannot hold the character ") + static_cast<char>(c));
    out.push_back(jis8_to_ebcdic[c]);
  }
  // Text that ends in kanji is shifted back, so whatever follows it in the record reads as single
  // bytes.
  if (kanji) shift(code, false, out);
  return out;
}

std::vector<std::uint8_t> host_text(std::string_view utf8, KanjiCode code) {
  if (code == KanjiCode::BINARY) throw std::invalid_argument("BINARY records hold no text");
  const std::string euc = euc_jp_of(utf8);
  std::vector<HostCharacter> text;
  for (std::size_t i = 0; i < euc.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(euc[i]);
    // C6 FC becomes 467Ch, and 8E B1 becomes the single JIS8 byte B1h. Both cases take the second
    // byte with ++i, so the loop does not see it again.
    if (byte >= 0xA1 && i + 1 < euc.size())
      text.push_back(static_cast<HostCharacter>((byte & 0x7F) << 8 | (static_cast<std::uint8_t>(euc[++i]) & 0x7F)));
    else  // JIS X 0201: ASCII as it is, half-width katakana after 8Eh
      text.push_back(byte == 0x8E && i + 1 < euc.size() ? static_cast<std::uint8_t>(euc[++i]) : byte);
  }
  return host_bytes(text, code);
}
