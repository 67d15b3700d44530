// The host text writer against the converter: Japanese text written in each host code reads back
// as the same text, so sample diskettes and fixtures hold what they say they hold.
#include "tools/host_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "convert/record_text.h"

namespace {

std::string utf8_of_cp932(const std::string& sjis) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  std::string out(sjis.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(sjis.data());
  std::size_t in_left = sjis.size(), out_left = out.size();
  char* out_next = out.data();
  const std::size_t result = iconv(converter, &in, &in_left, &out_next, &out_left);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return "(not Shift_JIS)";
  out.resize(out.size() - out_left);
  return out;
}

TEST(HostText, TextInEachKanjiCodeReadsBackThroughTheConverter) {
  const std::vector<std::string> lines = {
      "0001 ﾔﾏﾀﾞ ﾀﾛｳ     山田　太郎   東京都千代田区丸の内一丁目",
      "請求書  ｾｲｷｭｳｼｮ  金額 12,345円",
      "漢字",
      "ABC ｱｲｳ 123",
  };
  for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL}) {
    conversion_settings = ConversionSettings{};
    conversion_settings.kanji_code = code;
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::to_string(static_cast<int>(code)) + ": " + line);
      std::vector<std::uint8_t> record = host_text(line, code);
      record.resize(120, 0x40);
      std::vector<std::uint8_t> converted(record.size() + 2);
      convert_record_text(record.data(), static_cast<std::int16_t>(record.size()), converted.data());
      EXPECT_EQ(utf8_of_cp932(reinterpret_cast<const char*>(converted.data())), line + "\n");
    }
  }
}

TEST(HostText, InternalCannotHoldSingleByteCharactersThatReadAsLeadBytes) {
  EXPECT_THROW(host_text("abc", KanjiCode::INTERNAL), std::invalid_argument);
  EXPECT_NO_THROW(host_text("abc", KanjiCode::JEF));
  EXPECT_THROW(host_text("x", KanjiCode::BINARY), std::invalid_argument);
}

}  // namespace
