#include "driver/screens.h"

#include <string>

#include "driver/version.h"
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

const char* const help_text[] = {
    "Usage: tarvexin [OPTION]... SOURCE [DEST] [/A] [/Sx] [/KC=code]\n",
    "       tarvexin -i IMAGE [OPTION]... [SOURCE [DEST] [/A] [/Sx] [/KC=code]]\n",
    "       tarvexin --list [--json] [-i IMAGE] [SOURCE]\n",
    "       tarvexin --export FILE.imd [-i IMAGE] [SOURCE]\n",
    "Copy the data sets of an IBM exchange diskette image into files, list them, or export\n",
    "the diskette as an ImageDisk file.\n",
    "\n",
    "SOURCE is a drive letter, a colon and a data set name of up to 8 characters, with * and ?\n",
    "as wildcards: a:* is every data set of drive A.  DEST is a drive (b:) or a directory\n",
    "(out, out/, ../out, /tmp/out); the current directory when omitted.  With a drive letter\n",
    "(b:\\data) the directory name follows the DOS rules: 8 characters, a dot and 3.\n",
    "\n",
    "DOS options (after SOURCE and DEST):\n",
    "  /A           append to an existing file of the same name\n",
    "  /S, /S0      keep the trailing blanks of text lines\n",
    "  /S1          keep the trailing blanks and write no line ends\n",
    "  /KC=code     the kanji code of the data: JEF, KEIS, EJSE, INTERNAL or BINARY\n",
    "  /H           (in first place) examples of the DOS parameters, in Japanese\n",
    "\n",
    "Options (anywhere on the line):\n",
    "  -i, --image=FILE  the diskette image in the source's drive, over TARVEXIN_x;\n",
    "                    with no SOURCE the source is a:*\n",
    "  -l, --list        list the data sets, their labels and damage instead of converting\n",
    "      --json        the listing as one JSON document (implies --list)\n",
    "      --utf8        write text data sets as UTF-8 with LF line ends\n",
    "      --export=FILE write the diskette of any image as an ImageDisk (IMD) file, labels\n",
    "                    or not, instead of converting; FILE is replaced only when complete\n",
    "  -q, --quiet       show only failure messages\n",
    "  -h, --help        show this text and exit\n",
    "      --version     show the version and exit\n",
    "      --            what follows are DOS arguments only\n",
    "\n",
    "Environment:\n",
    "  TARVEXIN_A ... TARVEXIN_Z  the host path of a drive: a diskette image (IMD, TD0, EDSK,\n",
    "                             D88, raw, SCP, HFE, a KryoFlux stream file) or a directory\n",
    "  KC                         the default kanji code (JEF when unset)\n",
    "  TARVEXIN_CONSOLE           sjis or utf8: the code of the messages (unset: the locale's)\n",
    "\n",
    "Exit status: 0 after a complete conversion, listing or export (also when no data set\n",
    "matched); 1 after an error (command line, image, drive, destination, volume label, disk\n",
    "error, a failed write), after the usage screen and after Ctrl-C.\n",
    "\n",
    "Examples:\n",
    "  tarvexin -i payroll.imd a:* out            convert every data set into out/\n",
    "  tarvexin -i payroll.imd a:sal* out /KC=KEIS\n",
    "  tarvexin --list -i payroll.imd             list the data sets\n",
    "  tarvexin --json -i payroll.imd > payroll.json\n",
    "  tarvexin --utf8 -i payroll.imd a:* out     text files in UTF-8\n",
    "  tarvexin --export payroll.imd -i payroll.td0   a Teledisk image as ImageDisk\n",
    "  TARVEXIN_A=payroll.imd TARVEXIN_B=out tarvexin a:* b:    the DOS form\n",
    "\n",
    "See tarvexin(1) for the listing's columns and JSON members, and for the export.\n",
};

}  // namespace

void show_help() {
  std::string text;
  for (const char* line : help_text) text += line;
  write_standard_output(text.c_str());
}

void show_version() { write_standard_output((std::string("tarvexin ") + tarvexin_version + "\n").c_str()); }

void show_usage() {
  for (const char* text : usage_screen) write_console(text);
}

void show_examples() {
  for (const char* text : example_screen) write_console(text);
}
