/*
 * Checks the EBCDIC, lead byte and Shift_JIS conversions in three ways: by values written out at
 * the edges of ranges, by counts over every index that show duplicates and gaps, and by a
 * comparison with iconv over all 16-bit codes. The lead row table is indexed by JIS8 bytes, so a
 * test that starts from EBCDIC goes through ebcdic_to_jis8 first. A zero from the lead row table
 * or from jis_to_shift_jis means that there is no row or no character.
 */
#include "convert/code_tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Every value as a result exactly once: no two EBCDIC bytes may give the same JIS8 byte.
TEST(CodeTables, EbcdicToJis8IsABijection) {
  std::array<int, 256> times{};
  for (int b = 0; b < 256; ++b) ++times[ebcdic_to_jis8[b]];
  for (int v = 0; v < 256; ++v) EXPECT_EQ(times[v], 1) << "JIS8 " << std::hex << v;
}

TEST(CodeTables, EbcdicToJis8PlacesBlankLettersDigitsAndKatakana) {
  const std::pair<int, int> single[] = {{0x00, 0x00}, {0x40, 0x20}, {0xC1, 0x41}, {0xF9, 0x39},
                                        {0x15, 0x0A}, {0x3F, 0x1A}, {0xFF, 0xFF}};
  for (const auto& [ebcdic, jis8] : single) EXPECT_EQ(ebcdic_to_jis8[ebcdic], jis8) << std::hex << ebcdic;

  // Each run of EBCDIC bytes gives consecutive JIS8 bytes starting at the second value.
  struct Run {
    int first, last, jis8_first;
  };
  // The alphabet has gaps in EBCDIC, so it takes three runs. In the last, 0xE9 is seven past 0xE2
  // and must give 'S' + 7 = 'Z'.
  const Run capitals_and_digits[] = {{0xC1, 0xC9, 'A'}, {0xD1, 0xD9, 'J'}, {0xE2, 0xE9, 'S'}, {0xF0, 0xF9, '0'}};
  for (const Run& run : capitals_and_digits)
    for (int b = run.first; b <= run.last; ++b)
      EXPECT_EQ(ebcdic_to_jis8[b], run.jis8_first + b - run.first) << std::hex << b;

  // Half-width katakana 0xA1 to 0xDF and the small letters, each set in order of its EBCDIC bytes.
  const std::pair<int, int> katakana_runs[] = {{0x41, 0x49}, {0x51, 0x56}, {0x58, 0x58}, {0x81, 0x8A}, {0x8C, 0x9A},
                                               {0x9D, 0x9F}, {0xA2, 0xAA}, {0xAC, 0xAF}, {0xBA, 0xBF}};
  // The counter runs on from one run to the next, so the order of the runs matters: the first has
  // nine bytes, and 0x51 must therefore give 0xA1 + 9 = 0xAA.
  int katakana = 0xA1;
  for (const auto& [first, last] : katakana_runs)
    for (int b = first; b <= last; ++b) EXPECT_EQ(ebcdic_to_jis8[b], katakana++) << std::hex << b;
  // The runs together hold 63 bytes, as many as 0xA1 to 0xDF; a run left out or too long shows
  // here.
  EXPECT_EQ(katakana, 0xE0);
  const std::pair<int, int> small_letter_runs[] = {{0x57, 0x57}, {0x59, 0x59}, {0x62, 0x69}, {0x70, 0x78},
                                                   {0x80, 0x80}, {0x8B, 0x8B}, {0x9B, 0x9C}, {0xA0, 0xA0},
                                                   {0xAB, 0xAB}, {0xB0, 0xB0}};
  // Counted on in the same way: 0x57 is 'a', 0x59 is 'b', and 0x62 to 0x69 are 'c' to 'j'.
  int letter = 'a';
  for (const auto& [first, last] : small_letter_runs)
    for (int b = first; b <= last; ++b) EXPECT_EQ(ebcdic_to_jis8[b], letter++) << std::hex << b;
  EXPECT_EQ(letter, 'z' + 1);
}

TEST(CodeTables, InternalLeadRowsAtTheEdgesOfTheirRanges) {
  // Values on both sides of each range's ends, where an off-by-one would show. The ranges hold 29,
  // 1, 32 and 32 lead bytes, 94 in all, for rows 0x21 to 0x7E.
  const std::pair<int, int> table[] = {{0x00, 0},    {0x5F, 0},    {0x60, 0x21}, {0x7C, 0x3D}, {0x7D, 0},
                                       {0x7E, 0x3E}, {0x7F, 0},    {0x80, 0x3F}, {0x9F, 0x5E}, {0xA0, 0},
                                       {0xDF, 0},    {0xE0, 0x5F}, {0xFF, 0x7E}};
  for (const auto& [jis8, row] : table) EXPECT_EQ(internal_lead_to_jis_row[jis8], row) << std::hex << jis8;
}

TEST(CodeTables, InternalLeadRowsAreEachRowOnceAndBelongToTheKnownEbcdicBytes) {
  std::array<int, 256> times{};
  for (int v = 0; v < 256; ++v) ++times[internal_lead_to_jis_row[v]];
  // The 94 rows leave 162 bytes that lead nothing. Together with the loop below this rules out any
  // value beyond the rows.
  EXPECT_EQ(times[0], 256 - 94);
  for (int row = 0x21; row <= 0x7E; ++row) EXPECT_EQ(times[row], 1) << std::hex << row;

  const std::pair<int, int> lead_ebcdic_runs[] = {
      {0x04, 0x04}, {0x06, 0x06}, {0x08, 0x0A}, {0x14, 0x14}, {0x17, 0x17}, {0x1A, 0x1B}, {0x20, 0x25},
      {0x28, 0x2C}, {0x30, 0x31}, {0x33, 0x36}, {0x38, 0x3B}, {0x3E, 0x3E}, {0x57, 0x57}, {0x59, 0x59},
      {0x62, 0x6A}, {0x70, 0x79}, {0x80, 0x80}, {0x8B, 0x8B}, {0x9B, 0x9C}, {0xA0, 0xA1}, {0xAB, 0xAB},
      {0xB0, 0xB0}, {0xB2, 0xB9}, {0xC0, 0xC0}, {0xCA, 0xCF}, {0xDA, 0xDF}, {0xE1, 0xE1}, {0xEA, 0xEF},
      {0xFA, 0xFF}};
  std::array<bool, 256> listed{};
  // std::fill stops before its end, so the + 1 takes in the last byte; for 0xFF that is exactly
  // listed.end().
  for (const auto& [first, last] : lead_ebcdic_runs) std::fill(listed.begin() + first, listed.begin() + last + 1, true);
  // Checked both ways: a listed byte must lead a row and an unlisted one must not. The runs hold
  // 94 bytes, one for each row.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(internal_lead_to_jis_row[ebcdic_to_jis8[b]] != 0, listed[b]) << "EBCDIC " << std::hex << b;
  EXPECT_EQ(internal_lead_to_jis_row[ebcdic_to_jis8[0x79]], 0x21);
  EXPECT_EQ(internal_lead_to_jis_row[ebcdic_to_jis8[0xFF]], 0x7E);
}

TEST(CodeTables, JisToShiftJisAtTheEdgesOfRowsAndCells) {
  // Cell 0x5F gives trail byte 0x7E and cell 0x60 gives 0x80, as 0x7F is left out. Row 0x22 shares
  // lead byte 0x81 with row 0x21, starting at 0x9F. After row 0x5E the lead byte jumps from 0x9F
  // to 0xE0, past the half-width katakana. 0xA1A1, with its high bits set, is no JIS code here and
  // gives 0.
  const std::pair<std::uint16_t, std::uint16_t> table[] = {
      {0x2121, 0x8140}, {0x215F, 0x817E}, {0x2160, 0x8180}, {0x2221, 0x819F}, {0x3021, 0x889F},
      {0x5E7E, 0x9FFC}, {0x5F21, 0xE040}, {0x7E7E, 0xEFFC}, {0x2020, 0},      {0x2120, 0},
      {0x217F, 0},      {0x7F21, 0},      {0x0000, 0},      {0x8021, 0},      {0xA1A1, 0},
      {0xFFFF, 0}};
  for (const auto& [jis, sjis] : table) EXPECT_EQ(jis_to_shift_jis(jis), sjis) << std::hex << jis;
}

// The Shift_JIS bytes glibc gives for one EUC-JP character, or nothing when it does not know it.
std::string shift_jis_by_iconv(iconv_t converter, int row, int cell) {
  // EUC-JP is the JIS code with both high bits set: 0x3021 becomes B0 A1.
  char euc[2] = {static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
  char sjis[8];
  char* in = euc;
  char* out = sjis;
  std::size_t in_left = sizeof euc;
  std::size_t out_left = sizeof sjis;
  // Puts the converter back in its initial state, so that nothing from an earlier character, a
  // failed one included, carries over.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) return {};
  // iconv has moved out past what it wrote, so the string ends there.
  return std::string(sjis, out);
}

TEST(CodeTables, JisToShiftJisAgreesWithIconvOnEveryRowAndCell) {
  iconv_t converter = iconv_open("SHIFT_JIS", "EUC-JP");
  // ASSERT leaves the test at once, so a converter that could not be opened is never used.
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  int known = 0;
  for (int code = 0; code < 0x10000; ++code) {
    const int row = code >> 8;
    const int cell = code & 0xFF;
    const std::uint16_t sjis = jis_to_shift_jis(static_cast<std::uint16_t>(code));
    // Outside the 94 by 94 square every code must give 0, also those with a valid row and a bad
    // cell.
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) {
      EXPECT_EQ(sjis, 0) << std::hex << code;
      continue;
    }
    // Asked of unassigned cells too, before iconv is consulted: the mapping covers the whole
    // square, whether or not a character stands there.
    EXPECT_NE(sjis, 0) << std::hex << code;
    const std::string expected = shift_jis_by_iconv(converter, row, cell);
    if (expected.empty()) continue;
    ++known;
    const std::string got = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
    EXPECT_EQ(got, expected) << std::hex << code;
  }
  iconv_close(converter);
  // JIS X 0208 assigns 6879 characters; far fewer means the comparison hardly ran.
  EXPECT_GE(known, 6800);
}

TEST(CodeTables, TranslateToJis8ChangesExactlyTheFirstLengthBytes) {
  std::uint8_t buffer[512];
  // Byte i holds i modulo 256, so translating the first 256 must reproduce the table itself, and
  // the second half shows any write past the length.
  for (int i = 0; i < 512; ++i) buffer[i] = static_cast<std::uint8_t>(i);
  std::uint8_t original[512];
  std::memcpy(original, buffer, sizeof buffer);

  // A length of zero or below must leave the buffer untouched.
  translate_to_jis8(buffer, 0);
  translate_to_jis8(buffer, -1);
  EXPECT_EQ(std::memcmp(buffer, original, sizeof buffer), 0);

  translate_to_jis8(buffer, 256);
  EXPECT_EQ(std::memcmp(buffer, ebcdic_to_jis8, 256), 0);
  EXPECT_EQ(std::memcmp(buffer + 256, original + 256, 256), 0);
}

}  // namespace
