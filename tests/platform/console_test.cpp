#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

std::string cp932_to_utf8(const std::string& sjis) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  std::string out(sjis.size() * 3, '\0');
  char* in = const_cast<char*>(sjis.data());
  std::size_t in_left = sjis.size(), out_left = out.size();
  char* out_next = out.data();
  EXPECT_NE(iconv(converter, &in, &in_left, &out_next, &out_left), static_cast<std::size_t>(-1));
  iconv_close(converter);
  out.resize(out.size() - out_left);
  return out;
}

TEST(Console, Utf8SettingTranscodesTheSameScreenThatSjisPassesThrough) {
  const ProgramRun sjis = run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", "sjis"}});
  const ProgramRun utf8 = run_tarvexin({"/h"}, {{"TARVEXIN_CONSOLE", "utf8"}});
  EXPECT_NE(sjis.standard_error, utf8.standard_error);
  EXPECT_EQ(utf8.standard_error, cp932_to_utf8(sjis.standard_error));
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

}  // namespace
