#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "tests/support/program_run.h"
#include "tests/support/transcode.h"

namespace {

TEST(Console, Utf8SettingTranscodesTheSameScreenThatSjisPassesThrough) {
  const ProgramRun sjis = run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", "sjis"}});
  const ProgramRun utf8 = run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", "utf8"}});
  EXPECT_NE(sjis.standard_error, utf8.standard_error);
  EXPECT_EQ(utf8.standard_error, transcode("UTF-8", "CP932", sjis.standard_error));
  EXPECT_NE(utf8.standard_error.find("パラメータ指定例\n   tarvexin a:   b:    または\n"), std::string::npos);
  EXPECT_NE(utf8.standard_error.find("ﾃﾞｨﾚｸﾄﾘ\\DATAに格納\n"), std::string::npos);
}

TEST(Console, WithoutTheSettingTheLocaleDecides) {
  const ProgramRun sjis = run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", "sjis"}});
  const ProgramRun utf8 = run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", "utf8"}});
  EXPECT_EQ(run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", ""}, {"LANG", "C.UTF-8"}}).standard_error, utf8.standard_error);
  EXPECT_EQ(run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", ""}, {"LANG", "C"}}).standard_error, sjis.standard_error);
  EXPECT_EQ(run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", ""}, {"LC_ALL", "C.UTF-8"}}).standard_error, utf8.standard_error);
}

TEST(Console, ScreenTextShowsControlBytesAsCatDoes) {
  const struct {
    std::string text;
    std::string shown;
  } rows[] = {
      {"PLAIN 12", "PLAIN 12"},
      {"\x1b[2J", "^[[2J"},
      {"A\x07\x7f", "A^G^?"},
      {"\x9b\x80\x9f", "M-^[M-^@M-^_"},
      {"\xb6\xc5\xa0\xe0\xff", "\xb6\xc5\xa0\xe0\xff"},  // half-width katakana and the bytes above stay
  };
  for (const auto& row : rows) EXPECT_EQ(screen_text(row.text), row.shown) << row.shown;
}

}  // namespace
