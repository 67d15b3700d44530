// The host text writer against the converter: Japanese text written in each host code reads back
// as the same text, so sample diskettes and fixtures hold what they say they hold.
#include "tools/host_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "convert/record_text.h"
#include "tests/support/transcode.h"

namespace {

TEST(HostText, TextInEachKanjiCodeReadsBackThroughTheConverter) {
  const std::vector<std::string> lines = {
      "0001 ﾔﾏﾀﾞ ﾀﾛｳ     山田　太郎   東京都千代田区丸の内一丁目",
      "請求書  ｾｲｷｭｳｼｮ  金額 12,345円",
      "漢字",
      "ABC ｱｲｳ 123",
  };
  for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL}) {
    const RecordTextForm form{.code = code};
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::to_string(static_cast<int>(code)) + ": " + line);
      std::vector<std::uint8_t> record = host_text(line, code);
      record.resize(120, 0x40);
      std::vector<std::uint8_t> converted(record.size() + 2);
      convert_record_text(record.data(), static_cast<std::int16_t>(record.size()), converted.data(), form);
      EXPECT_EQ(transcode("UTF-8", "CP932", reinterpret_cast<const char*>(converted.data())), line + "\n");
    }
  }
}

TEST(HostText, InternalCannotHoldSingleByteCharactersThatReadAsLeadBytes) {
  EXPECT_THROW(host_text("abc", KanjiCode::INTERNAL), std::invalid_argument);
  EXPECT_NO_THROW(host_text("abc", KanjiCode::JEF));
  EXPECT_THROW(host_text("x", KanjiCode::BINARY), std::invalid_argument);
}

}  // namespace
