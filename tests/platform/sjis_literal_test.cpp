/*
 * Holds the table behind the _sjis literals against the C library's own conversion. Each code
 * point is spelled in UTF-8, converted by iconv and compared with the two bytes of its entry; a
 * few literals are then compared as whole strings.
 */
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// Twice the input is room enough, as a CP932 character takes at most two bytes; what iconv leaves
// unused is cut off.
std::string utf8_to_cp932(const std::string& utf8) {
  iconv_t converter = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size(), out_left = out.size();
  char* out_next = out.data();
  const std::size_t result = iconv(converter, &in, &in_left, &out_next, &out_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return "(no conversion)";
  out.resize(out.size() - out_left);
  return out;
}

// For U+0080 to U+FFFF, in two or three bytes: U+8868 gives E8 A1 A8.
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
    // Strictly less, so a code point entered twice fails too.
    EXPECT_LT(previous, entry.code_point) << "the table must stay sorted";
    previous = entry.code_point;
    const std::string expected = utf8_to_cp932(utf8_of(entry.code_point));
    EXPECT_EQ(expected, std::string({static_cast<char>(entry.sjis >> 8), static_cast<char>(entry.sjis & 0xFF)}))
        << "U+" << std::hex << static_cast<unsigned>(entry.code_point);
  }
}

TEST(SjisLiteral, LiteralsBecomeTheirShiftJisBytes) {
  EXPECT_EQ(std::string("A\\b ~\n\x1b[0m"_sjis), "A\\b ~\n\x1b[0m");  // ASCII, the backslash included
  EXPECT_EQ(std::string("ﾌｧｲﾙ"_sjis), "\xCC\xA7\xB2\xD9");              // half-width katakana: one byte each
  EXPECT_EQ(std::string("表示"_sjis), "\x95\x5C\x8E\xA6");              // a trail byte of 5Ch stays as it is
  EXPECT_EQ(std::string("中断します\n"_sjis), utf8_to_cp932("中断します\n"));
}

}  // namespace
