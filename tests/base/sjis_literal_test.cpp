/*
 * Compares the table and the _sjis literals with what glibc's code page 932 makes of the same
 * characters. The table test turns each code point into UTF-8 and has it converted, so no expected
 * bytes are kept by hand.
 */
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/transcode.h"

namespace {

// Holds for code points from 0x80 to 0xFFFF, in two or three bytes: U+8868 becomes E8 A1 A8.
std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
  return out;
}

TEST(SjisLiteral, EveryTableEntryIsWhatGlibcGivesForCodePage932) {
  char32_t previous = 0;
  for (const sjis_literal::Mapping& entry : sjis_literal::full_width_table) {
    // Strictly less, so a duplicate code point fails as well as one out of order.
    EXPECT_LT(previous, entry.code_point) << "the table must stay sorted";
    previous = entry.code_point;
    // The text put in for a failed conversion is longer than two bytes, so it can match no entry.
    const std::string expected = transcode("CP932", "UTF-8", utf8_of(entry.code_point)).value_or("(no conversion)");
    EXPECT_EQ(expected, std::string({static_cast<char>(entry.sjis >> 8), static_cast<char>(entry.sjis & 0xFF)}))
        << "U+" << std::hex << static_cast<unsigned>(entry.code_point);
  }
}

TEST(SjisLiteral, LiteralsBecomeTheirShiftJisBytes) {
  EXPECT_EQ(std::string("A\\b ~\n\x1b[0m"_sjis), "A\\b ~\n\x1b[0m");  // ASCII, the backslash included
  EXPECT_EQ(std::string("ﾌｧｲﾙ"_sjis), "\xCC\xA7\xB2\xD9");              // half-width katakana: one byte each
  EXPECT_EQ(std::string("表示"_sjis), "\x95\x5C\x8E\xA6");              // a trail byte of 5Ch stays as it is
  EXPECT_EQ(std::string("中断します\n"_sjis), transcode("CP932", "UTF-8", "中断します\n"));
}

}  // namespace
