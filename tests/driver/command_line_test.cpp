/*
 * Runs the command line parser in-process over a table of argument lists and checks the settings
 * it fills or the way it stops. Each row pairs the arguments and an optional KC with an expected
 * outcome, which small helper functions build. The fixture first maps drive letters through
 * environment variables, since the parser's answer depends on what a drive is mapped to. For each
 * row the test then sets or clears KC, builds an argv, calls the parser and compares only the
 * fields that matter for the expected kind.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/temporary_directory.h"

namespace {

// What the parser does with one command line.
struct Outcome {
  // Selects which of the fields below count: settings uses the conversion fields, ends uses the
  // exit code and message, no_argument uses neither.
  enum Kind { settings, no_argument, ends } kind = settings;
  // ends: the exit code and the exact standard error ("*examples*": the example screen)
  int exit_code = 0;
  // Held in Shift-JIS, because it is compared with the fault's shift_jis() text and not with its
  // UTF-8 form.
  std::string message;
  // settings: the conversion settings it filled
  tarvexin::KanjiCode kanji_code = tarvexin::KanjiCode::JEF;
  // Counted from 0 for drive A, so b: gives 1 and p:, the last letter accepted, gives 15.
  int drive = 0;
  // Must hold at least eight characters for a settings row, since the check reads exactly eight: a
  // short name is written with its blanks, as in "TEST    ".
  const char* pattern = "";
  bool append = false, keep_trailing_spaces = false, omit_line_end = false;
};

struct Case {
  std::vector<std::string> arguments;
  // No value means KC is unset; an empty string means KC is set but empty. The table tries both.
  std::optional<std::string> kc;
  Outcome expected;
};

// The defaults describe a plain run from drive A with no flags, so a row spells out only what
// differs. The drive comes last because few rows need it.
Outcome goes_on(tarvexin::KanjiCode code, const char* pattern, bool append = false, bool keep = false, bool omit = false,
                int drive = 0) {
  return Outcome{Outcome::settings, 0, "", code, drive, pattern, append, keep, omit};
}
Outcome ends(int exit_code, const char* message) {
  Outcome outcome{Outcome::ends, 0, ""};
  outcome.exit_code = exit_code;
  outcome.message = message;
  return outcome;
}
// Initialized at run time, before the tests start. The table that copies it is built on the first
// call of cases(), by which time it is ready.
const Outcome no_argument = [] {
  Outcome outcome{Outcome::no_argument, 0, ""};
  return outcome;
}();

const char* const drive_number_error = "転送元ドライブ番号の指定に誤りがあります\n"_sjis;
const char* const option_error = "オプションパラメータの記述に誤りがあります\n"_sjis;
const char* const too_many = "パラメータの指定に誤りがあります\n"_sjis;
const char* const not_a_floppy = "転送元ドライブが１ＭＢフロッピーではありません\n"_sjis;

const std::vector<Case>& cases() {
  using K = tarvexin::KanjiCode;
  // Rows often pin a limit from both sides: five arguments pass and a sixth is refused, p: passes
  // and q: does not. An unknown code leaves the earlier choice standing, so /KC=SJIS with KC=KEIS
  // still gives KEIS.
  static const std::vector<Case> table = {
      // no argument: the driver shows the usage screen, whatever KC holds
      {{}, std::nullopt, no_argument},
      {{}, "KEIS", no_argument},
      // the example screen comes before every other test (its text is checked elsewhere)
      {{"/h"}, std::nullopt, ends(0, "*examples*")},
      {{"/H", "a:*", "b:"}, std::nullopt, ends(0, "*examples*")},
      {{"/H", "1", "2", "3", "4", "5", "6"}, std::nullopt, ends(0, "*examples*")},
      {{"/HELP"}, std::nullopt, ends(1, drive_number_error)},
      // drive letters
      {{"p:*"}, std::nullopt, goes_on(K::JEF, "????????", false, false, false, 15)},
      {{"P:*"}, std::nullopt, goes_on(K::JEF, "????????", false, false, false, 15)},
      {{"q:*"}, std::nullopt, ends(1, drive_number_error)},
      {{"1:*"}, std::nullopt, ends(1, drive_number_error)},
      {{"a"}, std::nullopt, ends(1, drive_number_error)},
      {{""}, std::nullopt, ends(1, drive_number_error)},
      {{"c:*"}, std::nullopt, ends(1, not_a_floppy)},  // mapped to a directory
      {{"d:*"}, std::nullopt, ends(1, not_a_floppy)},  // not mapped
      {{"b:x"}, std::nullopt, goes_on(K::JEF, "X       ", false, false, false, 1)},
      // name patterns
      {{"a:"}, std::nullopt, goes_on(K::JEF, "????????")},
      {{"a:*"}, std::nullopt, goes_on(K::JEF, "????????")},
      {{"a:test"}, std::nullopt, goes_on(K::JEF, "TEST    ")},
      {{"a:te*"}, std::nullopt, goes_on(K::JEF, "TE??????")},
      {{"a:te*xy"}, std::nullopt, goes_on(K::JEF, "TE??????")},
      {{"a:T?st"}, std::nullopt, goes_on(K::JEF, "T?ST    ")},
      {{"a:abcdefghij"}, std::nullopt, goes_on(K::JEF, "ABCDEFGH")},
      {{"a:\xB1z"}, std::nullopt, goes_on(K::JEF, "\xB1Z      ")},  // only a to z are upper-cased
      // argument count and places
      {{"a:*", "b:", "/A", "/S1", "/KC=KEIS"}, std::nullopt, goes_on(K::KEIS, "????????", true, true, true)},
      {{"a:*", "b:", "/A", "/S1", "/KC=KEIS", "/A"}, std::nullopt, ends(1, too_many)},
      {{"a:*", "/A", "b:"}, std::nullopt, ends(1, option_error)},
      {{"a:*", "/A"}, std::nullopt, goes_on(K::JEF, "????????", true)},
      {{"a:*", "b:", "/H"}, std::nullopt, goes_on(K::JEF, "????????")},
      {{"a:*", "b:", ""}, std::nullopt, ends(1, option_error)},
      // the kanji code: JEF, then KC, then each /KC= in order
      {{"a:*"}, "keis", goes_on(K::KEIS, "????????")},
      {{"a:*"}, "binary", goes_on(K::BINARY, "????????")},
      {{"a:*"}, "SJIS", goes_on(K::JEF, "????????")},
      {{"a:*"}, "KEIS ", goes_on(K::JEF, "????????")},
      {{"a:*"}, "", goes_on(K::JEF, "????????")},
      {{"a:*", "/KC=JEF"}, "INTERNAL", goes_on(K::JEF, "????????")},
      {{"a:*"}, "INTERNAL", goes_on(K::INTERNAL, "????????")},
      {{"a:*", "/KC=JEF", "/KC=EJSE"}, std::nullopt, goes_on(K::EJSE, "????????")},
      {{"a:*", "/kc=binary"}, std::nullopt, goes_on(K::BINARY, "????????")},
      {{"a:*", "/KC=SJIS"}, "KEIS", goes_on(K::KEIS, "????????")},
      {{"a:*", "/KC="}, std::nullopt, goes_on(K::JEF, "????????")},
      {{"a:*", "/KC=INTERNALX"}, std::nullopt, goes_on(K::JEF, "????????")},
      // the flags are only ever set
      {{"a:*", "/s"}, std::nullopt, goes_on(K::JEF, "????????", false, true, false)},
      {{"a:*", "/S0x"}, std::nullopt, goes_on(K::JEF, "????????", false, true, false)},
      {{"a:*", "/S1x"}, std::nullopt, goes_on(K::JEF, "????????", false, true, true)},
      {{"a:*", "/S1", "/S0"}, std::nullopt, goes_on(K::JEF, "????????", false, true, true)},
      {{"a:*", "/S2"}, std::nullopt, ends(1, option_error)},
      {{"a:*", "/Sx"}, std::nullopt, ends(1, option_error)},
      {{"a:*", "/a"}, std::nullopt, goes_on(K::JEF, "????????", true)},
      {{"a:*", "/Axyz"}, std::nullopt, goes_on(K::JEF, "????????", true)},
      {{"a:*", "/", "/X", "/H"}, std::nullopt, goes_on(K::JEF, "????????")},
      // second, a '/' with another after it is a host-path destination, not an option
      {{"a:*", "/archive/out"}, std::nullopt, goes_on(K::JEF, "????????")},
      {{"a:*", "/srv/out", "/A"}, std::nullopt, goes_on(K::JEF, "????????", true)},
      {{"a:*", "b:", "/a/b"}, std::nullopt, goes_on(K::JEF, "????????", true)},  // third: an option
  };
  return table;
}

// Quotes each argument so that an empty one or a trailing blank shows in a failure trace, as in
// tarvexin 'a:*' with KC='KEIS '.
std::string describe(const Case& c) {
  std::string text = "tarvexin";
  for (const std::string& argument : c.arguments) text += " '" + argument + "'";
  return text + (c.kc ? " with KC='" + *c.kc + "'" : " without KC");
}

// The mappings live in the environment of the test process, so what SetUp and the test body set
// must be removed again afterwards.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(folder / "disk.img", "not read here");
    // P is mapped as well so that the rows for the highest letter get past the drive check and
    // reach the settings.
    for (const char* variable : {"TARVEXIN_A", "TARVEXIN_B", "TARVEXIN_P"}) ::setenv(variable, (folder / "disk.img").c_str(), 1);
    ::setenv("TARVEXIN_C", folder.path().c_str(), 1);
    ::unsetenv("TARVEXIN_D");
  }
  void TearDown() override {
    // KC is in this list because the test body sets it; the last row's value would otherwise stay
    // for later tests.
    for (const char* variable : {"TARVEXIN_A", "TARVEXIN_B", "TARVEXIN_C", "TARVEXIN_P", "KC"}) ::unsetenv(variable);
  }
  TemporaryDirectory folder;
};

TEST_F(CommandLine, EachCaseGivesItsSettingsOrItsMessageAndExitCode) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(describe(c));
    if (c.kc)
      ::setenv("KC", c.kc->c_str(), 1);
    else
      ::unsetenv("KC");
    tarvexin::ConversionSettings settings;
    settings.append = true;  // the parser clears what a run before left
    // The parser expects the program name at index 0, which the rows leave out.
    std::vector<std::string> words{"tarvexin"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // The pointers refer to the strings inside words, so they are taken only once words is
    // complete; adding a string later could move them.
    for (std::string& word : words) argv.push_back(word.data());
    // Ends the array as a real argv ends; the count passed below is words.size(), which leaves
    // this entry out.
    argv.push_back(nullptr);

    const CommandLineReading reading = parse_command_line(static_cast<int>(words.size()), argv.data(), {}, settings);

    using Kind = CommandLineReading::Kind;
    if (c.expected.kind == Outcome::settings) {
      // An assertion, not an expectation, because the settings mean nothing for another kind; a
      // failure here ends the test with the remaining rows untried.
      ASSERT_EQ(reading.kind, Kind::run) << (reading.kind == Kind::fault ? reading.fault.utf8 : "");
      EXPECT_EQ(settings.kanji_code, c.expected.kanji_code);
      EXPECT_EQ(settings.source_drive, c.expected.drive);
      EXPECT_EQ(std::string(settings.name_pattern, 9), std::string(c.expected.pattern, 8) + '\0');
      EXPECT_EQ(settings.append, c.expected.append);
      EXPECT_EQ(settings.keep_trailing_spaces, c.expected.keep_trailing_spaces);
      EXPECT_EQ(settings.omit_line_end, c.expected.omit_line_end);
    } else if (c.expected.kind == Outcome::no_argument) {
      EXPECT_EQ(reading.kind, Kind::usage);
    } else if (c.expected.message == "*examples*") {
      EXPECT_EQ(reading.kind, Kind::examples);  // the driver ends with 0 after the example screen
    } else {
      // The fault is read only after this has held.
      ASSERT_EQ(reading.kind, Kind::fault);  // the driver ends with 1 after the message
      EXPECT_EQ(c.expected.exit_code, 1);
      EXPECT_STREQ(reading.fault.shift_jis(), c.expected.message.c_str());
    }
  }
}

}  // namespace
