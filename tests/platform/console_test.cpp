#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/sjis_literal.h"
#include "platform/console.h"
#include "tests/support/captured_console.h"
#include "tests/support/conversion_run.h"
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

// A path the host gave (an image, a destination) is the host's text: on a UTF-8 console it comes
// out as written, not read as Shift_JIS; a Shift_JIS console shows its bytes as given.
TEST(Console, HostPathsInMessagesComeOutAsGiven) {
  ConversionRun conversion;
  const std::string missing_image = conversion.output_path("ディスク.imd");
  const std::string reason = std::string(" (") + std::strerror(ENOENT) + ")\n";
  const ProgramRun sjis = run_tarvexin({"a:*"}, {{"TARVEXIN_A", missing_image}});
  const ProgramRun utf8 = run_tarvexin({"a:*"}, {{"TARVEXIN_A", missing_image}, {"TARVEXIN_CONSOLE", "utf8"}});
  const std::string not_ready = "\n\x1b[1mドライブの準備が出来ていません.\n\x1b[0m";
  EXPECT_EQ(sjis.standard_error, banner("JEF") + "イメージファイルを読めません : "_sjis + missing_image + reason +
                                     *transcode("CP932", "UTF-8", not_ready));
  EXPECT_EQ(utf8.standard_error,
            *transcode("UTF-8", "CP932", banner("JEF")) + "イメージファイルを読めません : " + missing_image + reason + not_ready);

  DisketteDescription description;
  // no file name: the open message names the output path
  description.data_sets = {{label_slot(0), data_set_fields("A/B", "00080", "0080", "01001", "01002"), {}}};
  ::mkdir(conversion.output_path("出力").c_str(), 0755);
  const ProgramRun open = conversion.run(build_diskette(description), {"a:*", "出力"}, ImageFormat::imd,
                                         {{"TARVEXIN_CONSOLE", "utf8"}});
  EXPECT_EQ(open.exit_code, 1);
  EXPECT_EQ(open.standard_error,
            *transcode("UTF-8", "CP932", banner("JEF")) + "ファイルがオープン出来ません : 出力/A/B      \n");
}

// Host text is sent as the host gave it but for SO and SI, which would switch a terminal's
// character set; a message's width counts a text's Shift_JIS bytes whatever the console's code.
TEST(Console, HostTextKeepsItsBytesButSoAndSiAndWidthsCountShiftJisBytes) {
  const CapturedRun run = capture_run([](Console& console) {
    console.format("[%s]\n"_text, {HostText{"a\x0e" "b\x0f" "c"}});
    console.write_standard_output("/x\n");
  });
  EXPECT_EQ(run.standard_error, "[a^Nb^Oc]\n");
  EXPECT_EQ(run.standard_output, "/x\n");

  const std::string name = "ｱｲ漢"_sjis;  // four Shift_JIS bytes, three characters
  const CapturedRun utf8 = capture_run([&](Console&) {
    Console console(ConsoleCode::utf8);
    console.format("(%6s)(%3d)(%lu)\n"_text, {ShiftJisText{name}, 7, 9ul});
  });
  EXPECT_EQ(utf8.standard_error, "(  ｱｲ漢)(  7)(9)\n");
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
