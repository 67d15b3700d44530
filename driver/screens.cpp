/*
 * Puts constant texts out through the Console it is given and keeps no state, so no call depends
 * on an earlier one. The two DOS screens share a title and then write a table of strings piece by
 * piece, without asking which face the console has; the banner does ask and picks its wording by
 * the answer. The help text and the version line go another way: each is built as one string,
 * handed to standard output in a single call, and the result of that call goes back to the caller.
 */
#include "driver/screens.h"

#include <string>

#include "tarvexin/tarvexin.h"

namespace {

// Both screens begin so; the version is the one the banner shows.
constexpr SystemText screen_title = "\nＴＡＲＶＥＸＩＮ    IBMﾌｫｰﾏｯﾄ ==> MS-DOS  (FMR/Panacom-M)  "_text;
// The host's own line: every image format it reads, and where its options are told.
constexpr SystemText attribution = "   tarvexin for Linux: IMD TD0 EDSK D88 raw SCP HFE KryoFlux; tarvexin --help\n\n"_text;

// Each piece is written as it stands and carries its own line end. Descriptions start after 15
// columns (6 blanks, 7 for the name, a colon and a blank), and the lines that continue them are
// indented by 15 blanks, so a name longer than /KC=xxx would break the alignment.
constexpr SystemText usage_screen[] = {
    "使用方法\n"_text,
    "   tarvexin <source> [<dest.>][/A][/Sx][/KC=xxx]\n"_text,
    "   tarvexin  /H\n"_text,
    "      source : 転送元ファイル名(ﾜｲﾙﾄﾞｶｰﾄﾞ可)      必須\n"_text,
    "               ファイル名にはドライブ番号の指定が必要です\n"_text,
    "      dest.  : 転送先ドライブ（ディレクトリ）名\n"_text,
    "               省略時カレントドライブ・カレントディレクトリ\n"_text,
    "      /A     : 同名のMS-DOSﾌｧｲﾙが指定されたﾃﾞｨﾚｸﾄﾘに存在するとき、\n"_text,
    "               そのﾌｧｲﾙに追加(APPEND)して変換する\n"_text,
    "      /Sx    : ﾃｷｽﾄﾌｧｲﾙの行末のSPACEを削除せずに変換する\n"_text,
    "               x=0 : 行末にCR/LFを付加する\n"_text,
    "               x=1 : 行末にCR/LFを付加しない\n"_text,
    "               xが省略されたときx=0とみなす\n"_text,
    "      /KC=xxx: 転送元ファイルの漢字コード指定\n"_text,
    "               xxx は JEF､KEIS､EJSE､INTERNAL､BINARY の何れか\n"_text,
    "               省略時は環境変数 \"KC\" にｾｯﾄされているｺｰﾄﾞが用いられる\n"_text,
    "      /H     : 各パラメータの指定例の表示\n"_text,
};

// A second line end after a description makes the blank line between examples; the last one has
// none. The first two commands share a description because a drive alone means the same as a:*. A
// doubled backslash here is a single one on the screen.
constexpr SystemText example_screen[] = {
    "パラメータ指定例\n"_text,
    "   tarvexin a:   b:    または\n"_text,
    "   tarvexin a:*  b: \n"_text,
    "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してBﾄﾞﾗｲﾌﾞへ格納\n\n"_text,
    "   tarvexin a:*  B: /A\n"_text,
    "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してBﾄﾞﾗｲﾌﾞに格納\n"_text,
    "      Bﾄﾞﾗｲﾌﾞに同名のMS-DOSﾌｧｲﾙが存在するときAPPENDする\n\n"_text,
    "   tarvexin a:*  /A /KC=INTERNAL\n"_text,
    "      Aﾄﾞﾗｲﾌﾞの全てのﾌｧｲﾙを変換してｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘに格納\n"_text,
    "      ｶﾚﾝﾄﾃﾞｨﾚｸﾄﾘに同名のMS-DOSﾌｧｲﾙが存在するときAPPENDする\n"_text,
    "      漢字ｺｰﾄﾞはINTERNAL=>ｼﾌﾄJISの変換を行う\n\n"_text,
    "   tarvexin a:testdata b:\\data\n"_text,
    "      Aﾄﾞﾗｲﾌﾞのﾌｧｲﾙ\"TESTDATA\"を変換してBﾄﾞﾗｲﾌﾞのﾃﾞｨﾚｸﾄﾘ\\DATAに格納\n"_text,
};

// ASCII alone, so the bytes are the same in Shift_JIS and UTF-8. Nothing here is derived from the
// code that reads the command line: an option, a default or an exit status that changes there has
// to be changed here by hand. Under Options, descriptions continue after 20 blanks.
const char* const help_text[] = {
    "Usage: tarvexin [OPTION]... IMAGE [DEST]\n",
    "       tarvexin [OPTION]... SOURCE [DEST] [/A] [/Sx] [/KC=code]\n",
    "       tarvexin -i IMAGE [-i IMAGE]... [OPTION]... [SOURCE] [DEST] [/A] [/Sx] [/KC=code]\n",
    "       tarvexin --list [--json] [IMAGE | -i IMAGE... [SOURCE]]\n",
    "       tarvexin --export FILE.imd [IMAGE | -i IMAGE... [SOURCE]]\n",
    "       tarvexin --batch=DIR [-j N] [--force] [--sort-manifest] [OPTION]... IMAGE...\n",
    "Copy the data sets of an IBM exchange diskette image into files, list them, or export\n",
    "the diskette as an ImageDisk file.\n",
    "\n",
    "SOURCE is a drive letter, a colon and a data set name of up to 8 characters, with * and ?\n",
    "as wildcards: a:* is every data set of drive A.  DEST is a drive (b:) or a directory\n",
    "(out, out/, ../out, /tmp/out); the current directory when omitted.  With a drive letter\n",
    "(b:\\data) the directory name follows the DOS rules: 8 characters, a dot and 3.  DEST -\n",
    "is the standard output, for a SOURCE that matches one data set.  IMAGE alone in first\n",
    "place (an existing file) stands for -i IMAGE a:*.\n",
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
    "                    with no SOURCE the source is a:*; given again, another image of the\n",
    "                    same diskette: each sector read from the first that holds it well\n",
    "  -l, --list        list the data sets, their labels and damage instead of converting\n",
    "      --json        the listing as one JSON document (implies --list)\n",
    "      --code=CODE   the kanji code: JEF, KEIS, EJSE, INTERNAL, BINARY or AUTO (each data\n",
    "                    set's code found from its records; the default with these options)\n",
    "      --utf8        write text data sets as UTF-8 with LF line ends\n",
    "      --export=FILE write the diskette of any image as an ImageDisk (IMD) file, labels\n",
    "                    or not, instead of converting; FILE is replaced only when complete;\n",
    "                    - is the standard output (not a terminal)\n",
    "  -n, --no-clobber  keep a file that exists: its data set is passed over\n",
    "      --salvage     go on past sectors that do not read: records over a CRC error as\n",
    "                    read, those over a sector that gives nothing as the geta mark\n",
    "                    (BINARY: 00h), each run of them shown after its data set\n",
    "      --damage-report=FILE  what the conversion found damaged, as one JSON document\n",
    "      --report=FILE write a report of the diskette beside the run's work: FILE.html a\n",
    "                    page with the sector map, the data sets and the damage, FILE.svg the\n",
    "                    sector map alone; FILE is replaced only when complete\n",
    "      --batch=DIR   convert every data set of each IMAGE given (a folder is walked for\n",
    "                    image files, and a KryoFlux set is one image) into a folder of\n",
    "                    its own, DIR/NAME: the image's file name without its extension (-2, -3\n",
    "                    for a name taken twice), each image's line in DIR/manifest.jsonl;\n",
    "                    an image the manifest has done with the same bytes is passed over\n",
    "  -j, --jobs=N      with --batch: N images at a time (default: one per processor)\n",
    "      --force       with --batch: convert the images done before again\n",
    "      --sort-manifest\n",
    "                    with --batch: end with each image's last line alone, by path\n",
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
    "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG   the language of the messages (English, Japanese)\n",
    "  NO_COLOR, TERM=dumb        no highlighting and no running counter on a terminal\n",
    "\n",
    "Exit status: 0 after a complete conversion, listing or export (a listing also when no\n",
    "data set matched); 1 after an error (command line, image, drive, destination, volume\n",
    "label, disk error, a data set not opened or written, a failed write to the standard\n",
    "output, a SOURCE that matches no data set), after the usage screen and after Ctrl-C;\n",
    "2 after a complete conversion with --salvage that found damage (a record or a label\n",
    "sector). A batch ends with 1 when an image failed (once every other image is done), 2\n",
    "when one was damaged and none failed.\n",
    "\n",
    "Examples:\n",
    "  tarvexin payroll.imd out                   convert every data set into out/\n",
    "  tarvexin -i payroll.imd a:* out            the same\n",
    "  tarvexin -i payroll.imd a:sal* out /KC=KEIS\n",
    "  tarvexin --list -i payroll.imd             list the data sets\n",
    "  tarvexin --json -i payroll.imd > payroll.json\n",
    "  tarvexin --list -i payroll.imd --report=payroll.html   the listing and a report page\n",
    "  tarvexin --utf8 -i payroll.imd a:* out     text files in UTF-8\n",
    "  tarvexin --export payroll.imd -i payroll.td0   a Teledisk image as ImageDisk\n",
    "  tarvexin --salvage -i read1.imd -i read2.scp a:* out --damage-report=damage.json\n",
    "  tarvexin --batch=archive boxes/            every image below boxes/ into archive/\n",
    "  TARVEXIN_A=payroll.imd TARVEXIN_B=out tarvexin a:* b:    the DOS form\n",
    "\n",
    "See tarvexin(1) for the listing's columns and JSON members, the export, the report and the\n",
    "batch's manifest.\n",
};

// The title stops after two blanks without a line end, so the version lands on the same line, as
// in "(FMR/Panacom-M)  Ver. 2.00"; the order of the four writes makes the layout.
void show_title(Console& console) {
  console.write(screen_title);
  // The same constant serves both wordings of the banner, so one change reaches them all.
  console.write(PlainText{banner_version});
  console.write("\n"_text);
  // Ends in two line ends, which leaves a blank line above the table the caller writes next.
  console.write(attribution);
}

}  // namespace

// The table is Japanese and has no English form here, so the language of the messages does not
// change this screen.
void show_usage(Console& console) {
  show_title(console);
  for (SystemText text : usage_screen) console.write(text);
}

void show_examples(Console& console) {
  show_title(console);
  for (SystemText text : example_screen) console.write(text);
}

// A failed write is told by the return value alone; nothing is shown about it here, so the caller
// has to look at it.
bool show_help(Console& console) {
  std::string text;
  // Joined first, so that one call and one result cover the whole text; line by line, a failure in
  // the middle would have to be remembered.
  for (const char* line : help_text) text += line;
  return console.write_standard_output(text);
}

// The version is the library's own, not banner_version, so this line and the banner can show
// different numbers.
bool show_version(Console& console) {
  // Starting from a std::string makes each + join text; two plain character pointers could not be
  // added.
  return console.write_standard_output(std::string("tarvexin ") + tarvexin::version() + "\n");
}

// kanji_code_name is shown as given: JEF makes the line "   (kanji code: JEF)". In both wordings
// the title has no line end, the version follows it, and the line end at the start of the format
// closes that line, so the three calls must keep their order.
void show_banner(Console& console, const char* kanji_code_name) {
  if (console.linux_face()) {
    console.write(english("\n TARVEXIN (IBM format ==> MS-DOS file converter)  (FMR/Panacom-M)  "));
    console.write(PlainText{banner_version});
    console.format(english("\n   (kanji code: %s)\n\n"), {PlainText{kanji_code_name}});
    // Without this return the Japanese banner would follow the English one.
    return;
  }
  // The same three steps as above, so a change to the layout has to be made in both places.
  console.write("\n TARVEXIN (IBMﾌｫｰﾏｯﾄ ==> MS-DOS ﾌｧｲﾙｺﾝﾊﾞｰﾀｰ)  (FMR/Panacom-M)  "_text);
  console.write(PlainText{banner_version});
  console.format("\n   (漢字ｺｰﾄﾞ : %s)\n\n"_text, {PlainText{kanji_code_name}});
}
