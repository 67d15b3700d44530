/*
 * Runs the program and compares the whole text it writes to standard error with Shift JIS copies
 * of its two help screens. Both tests go through expect_screen, which matches title and body byte
 * for byte but leaves the wording of the attribution line open. Each run must also leave standard
 * output empty and end with the exit code of its screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/sjis_literal.h"
#include "tests/support/program_run.h"

namespace {

const std::string title = "\nＴＡＲＶＥＸＩＮ    IBMﾌｫｰﾏｯﾄ ==> MS-DOS  (FMR/Panacom-M)  Ver. 2.00\n"_sjis;

// The std::string in front makes each + a string concatenation; ASCII-only lines need no _sjis.
const std::string usage_body =
    std::string("使用方法\n"_sjis) +
    "   tarvexin <source> [<dest.>][/A][/Sx][/KC=xxx]\n"
    "   tarvexin  /H\n" +
    "      source : 転送元ファイル名(ﾜｲﾙﾄﾞｶｰﾄﾞ可)      必須\n"_sjis +
    "               ファイル名にはドライブ番号の指定が必要です\n"_sjis +
    "      dest.  : 転送先ドライブ（ディレクトリ）名\n"_sjis +
    "               省略時カレントドライブ・カレントディレクトリ\n"_sjis +
    "      /A     : 同名のMS-DOSﾌｧｲﾙが指定されたﾃﾞｨﾚｸﾄﾘに存在するとき、\n"_sjis +
    "               そのﾌｧｲﾙに追加(APPEND)して変換する\n"_sjis +
    "      /Sx    : ﾃｷｽﾄﾌｧｲﾙの行末のSPACEを削除せずに変換する\n"_sjis +
    "               x=0 : 行末にCR/LFを付加する\n"_sjis +
    "               x=1 : 行末にCR/LFを付加しない\n"_sjis +
    "               xが省略されたときx=0とみなす\n"_sjis +
    "      /KC=xxx: 転送元ファイルの漢字コード指定\n"_sjis +
    "               xxx は JEF､KEIS､EJSE､INTERNAL､BINARY の何れか\n"_sjis +
    "               省略時は環境変数 \"KC\" にｾｯﾄされているｺｰﾄﾞが用いられる\n"_sjis +
    "      /H     : 各パラメータの指定例の表示\n"_sjis;

const std::string example_body =
    std::string("パラメータ指定例\n"_sjis) + "   tarvexin a:   b:    " + "または\n"_sjis +
    "   tarvexin a:*  b: \n" + "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してBﾄﾞﾗｲﾌﾞへ格納\n\n"_sjis +
    "   tarvexin a:*  B: /A\n" + "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してBﾄﾞﾗｲﾌﾞに格納\n"_sjis +
    "      Bﾄﾞﾗｲﾌﾞに同名のMS-DOSﾌｧｲﾙが存在するときAPPENDする\n\n"_sjis + "   tarvexin a:*  /A /KC=INTERNAL\n" +
    "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘに格納\n"_sjis +
    "      ｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘに同名のMS-DOSﾌｧｲﾙが存在するときAPPENDする\n"_sjis +
    "      漢字ｺｰﾄﾞはINTERNAL=>ｼﾌﾄJISの変換を行う\n\n"_sjis + "   tarvexin a:testdata b:\\data\n" +
    "      Aﾄﾞﾗｲﾌﾞのﾌｧｲﾙ\"TESTDATA\"を変換してBﾄﾞﾗｲﾌﾞのﾃﾞｨﾚｸﾄﾘ\\DATAに格納\n"_sjis;

// A screen is the title, one attribution line of the program's choosing, an empty line, the body.
void expect_screen(const std::string& written, const std::string& body) {
  // A failed ASSERT leaves only this helper, so the calling test goes on with its next case.
  ASSERT_EQ(written.substr(0, title.size()), title);
  // The search starts behind the title and takes the first empty line, because example_body has
  // empty lines of its own.
  const std::size_t attribution_end = written.find("\n\n", title.size());
  ASSERT_NE(attribution_end, std::string::npos);
  EXPECT_EQ(written.substr(title.size(), attribution_end - title.size()).find('\n'), std::string::npos);
  // The +2 steps over both line ends; comparing through to the end makes any extra output fail.
  EXPECT_EQ(written.substr(attribution_end + 2), body);
}

TEST(Screens, NoArgumentShowsTheUsageScreenOnStandardErrorAndEndsWithOne) {
  // An empty, a known and an unknown KC must all give the same screen and exit code.
  for (const char* kc : {"", "KEIS", "nonsense"}) {
    const ProgramRun run = run_tarvexin({}, {{"KC", kc}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_output, "");
    expect_screen(run.standard_error, usage_body);
  }
}

TEST(Screens, SlashHFirstShowsTheExampleScreenWhateverFollowsAndEndsWithZero) {
  for (const auto& arguments : {std::vector<std::string>{"/h"}, {"/H", "a:*", "b:"}, {"/H", "x", "/S9"}}) {
    const ProgramRun run = run_tarvexin(arguments);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.standard_output, "");
    expect_screen(run.standard_error, example_body);
  }
}

}  // namespace
