#include "driver/screens.h"

#include "platform/console.h"
#include "base/sjis_literal.h"

namespace {

const char* const usage_screen[] = {
    "\n"_sjis,
    "ＴＡＲＶＥＸＩＮ    IBMﾌｫｰﾏｯﾄ ==> MS-DOS  (FMR/Panacom-M)  Ver. 2.00\n"_sjis,
    "   tarvexin for Linux: IMD, D88 and raw images of IBM exchange diskettes\n\n"_sjis,
    "使用方法\n"_sjis,
    "   tarvexin <source> [<dest.>][/A][/Sx][/KC=xxx]\n"_sjis,
    "   tarvexin  /H\n"_sjis,
    "      source : 転送元ファイル名(ﾜｲﾙﾄﾞｶｰﾄﾞ可)      必須\n"_sjis,
    "               ファイル名にはドライブ番号の指定が必要です\n"_sjis,
    "      dest.  : 転送先ドライブ（ディレクトリ）名\n"_sjis,
    "               省略時カレントドライブ・カレントディレクトリ\n"_sjis,
    "      /A     : 同名のMS-DOSﾌｧｲﾙが指定されたﾃﾞｨﾚｸﾄﾘに存在するとき、\n"_sjis,
    "               そのﾌｧｲﾙに追加(APPEND)して変換する\n"_sjis,
    "      /Sx    : ﾃｷｽﾄﾌｧｲﾙの行末のSPACEを削除せずに変換する\n"_sjis,
    "               x=0 : 行末にCR/LFを付加する\n"_sjis,
    "               x=1 : 行末にCR/LFを付加しない\n"_sjis,
    "               xが省略されたときx=0とみなす\n"_sjis,
    "      /KC=xxx: 転送元ファイルの漢字コード指定\n"_sjis,
    "               xxx は JEF､KEIS､EJSE､INTERNAL､BINARY の何れか\n"_sjis,
    "               省略時は環境変数 \"KC\" にｾｯﾄされているｺｰﾄﾞが用いられる\n"_sjis,
    "      /H     : 各パラメータの指定例の表示\n"_sjis,
};

const char* const example_screen[] = {
    "\n"_sjis,
    "ＴＡＲＶＥＸＩＮ    IBMﾌｫｰﾏｯﾄ ==> MS-DOS  (FMR/Panacom-M)  Ver. 2.00\n"_sjis,
    "   tarvexin for Linux: IMD, D88 and raw images of IBM exchange diskettes\n\n"_sjis,
    "パラメータ指定例\n"_sjis,
    "   tarvexin a:   b:    または\n"_sjis,
    "   tarvexin a:*  b: \n"_sjis,
    "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してBﾄﾞﾗｲﾌﾞへ格納\n\n"_sjis,
    "   tarvexin a:*  B: /A\n"_sjis,
    "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してBﾄﾞﾗｲﾌﾞに格納\n"_sjis,
    "      Bﾄﾞﾗｲﾌﾞに同名のMS-DOSﾌｧｲﾙが存在するときAPPENDする\n\n"_sjis,
    "   tarvexin a:*  /A /KC=INTERNAL\n"_sjis,
    "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘに格納\n"_sjis,
    "      ｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘに同名のMS-DOSﾌｧｲﾙが存在するときAPPENDする\n"_sjis,
    "      漢字ｺｰﾄﾞはINTERNAL=>ｼﾌﾄJISの変換を行う\n\n"_sjis,
    "   tarvexin a:testdata b:\\data\n"_sjis,
    "      Aﾄﾞﾗｲﾌﾞのﾌｧｲﾙ\"TESTDATA\"を変換してBﾄﾞﾗｲﾌﾞのﾃﾞｨﾚｸﾄﾘ\\DATAに格納\n"_sjis,
};

}  // namespace

void show_usage() {
  for (const char* text : usage_screen) write_console(text);
}

void show_examples() {
  for (const char* text : example_screen) write_console(text);
}
