// The Linux command line as a user meets it: messages in the locale's language and code, the
// manners of a terminal (a pseudo-terminal here) and of a pipe, the natural forms of the line,
// exit codes that say whether the run did what was asked, and standard output as a destination.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/run_folder.h"
#include "tests/support/transcode.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/sample_diskette.h"

namespace {

// The run's environment beside the test support's: the locale alone decides the code.
Environment in_locale(Environment environment) {
  environment.emplace_back("TARVEXIN_CONSOLE", "");
  return environment;
}

// What the line of a data set of plain letters says after its count: AUTO finds every code's
// reading of it the same.
const std::string tie = "  (AUTO: JEF, tie)";

class LinuxFace : public RunFolder {
 protected:
  void SetUp() override {
    DisketteDescription description;
    description.data_sets = {three_lines("TEST", 0), three_lines("OTHER", 1)};
    write_image("disk.imd", build_diskette(description));
    DisketteDescription one;
    one.data_sets = {three_lines("ONLY", 0)};
    write_image("one.imd", build_diskette(one));
    Diskette damaged = build_diskette(one);
    remove_sector(damaged, 1, 0, 1);
    write_image("damaged.imd", damaged);
    ::mkdir((folder / "out").c_str(), 0755);
  }

};

// Failing commands (an option the program does not know, an image a reader finds broken) in the
// C locale, in Japanese and in English, in each code a locale can have; LANGUAGE chooses among
// languages as gettext has it, but never over the C locale.
TEST_F(LinuxFace, AFailureSpeaksTheLocalesLanguageInItsCode) {
  write_file(folder / "cut.imd", read_file(folder / "disk.imd").substr(0, 100));
  const struct {
    std::vector<std::string> arguments;
    std::string english, japanese;
  } failures[] = {
      {{"--bogus", "-i", "disk.imd"},
       "tarvexin: unknown option --bogus (tarvexin --help lists the options)\n",
       "tarvexin: 不明なオプションです : --bogus (オプションの一覧は tarvexin --help)\n"},
      {{"--list", "cut.imd"},
       "tarvexin: the image file cut.imd is broken (offset 91: a track record runs past the end of the file)\n",
       "tarvexin: イメージファイルが壊れています : cut.imd (オフセット 91 : トラックレコードがファイルの終わりを越えています)\n"},
  };
  const struct {
    Environment locale;
    const char* code;  // of the Japanese; nullptr: English
  } rows[] = {
      {{{"LC_ALL", "C"}}, nullptr},
      {{{"LANG", "POSIX"}}, nullptr},
      {{{"LANG", "en_US.UTF-8"}}, nullptr},
      {{{"LANG", "ja_JP.UTF-8"}}, "UTF-8"},
      {{{"LANG", "ja_JP.SJIS"}}, "CP932"},
      {{{"LANG", "ja_JP.eucJP"}}, "EUC-JP"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, "UTF-8"},
      {{{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, nullptr},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, "UTF-8"},
      {{{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, nullptr},
  };
  for (const auto& row : rows)
    for (const auto& failure : failures) {
      SCOPED_TRACE(row.locale.back().first + "=" + row.locale.back().second + " " + failure.arguments.front());
      const ProgramRun failed = run(failure.arguments, in_locale(row.locale));
      EXPECT_EQ(failed.exit_code, 1);
      EXPECT_EQ(failed.standard_error,
                row.code == nullptr ? failure.english : *transcode(row.code, "UTF-8", failure.japanese));
    }
  // The DOS command line keeps the console's code and the system's own texts, whatever the language.
  const ProgramRun dos = run({"x:"}, in_locale({{"LANG", "en_US.UTF-8"}}));
  EXPECT_EQ(dos.standard_error, "転送元ドライブ番号の指定に誤りがあります\n");
}

// In the C locale every message is ASCII: a diskette's katakana name too, as '?'.
TEST_F(LinuxFace, TheCLocaleWritesAsciiOnly) {
  DisketteDescription description;
  description.data_sets = {three_lines("ｶﾅ"_sjis, 0)};
  write_image("kana.imd", build_diskette(description));
  const ProgramRun c = run({"kana.imd", "out"}, in_locale({{"LC_ALL", "C"}}));
  EXPECT_EQ(c.exit_code, 0);
  EXPECT_EQ(c.standard_error, linux_banner("AUTO") + linux_data_set_line("??      ", 3, tie));
  const ProgramRun japanese = run({"kana.imd", "out"}, in_locale({{"LANG", "ja_JP.UTF-8"}}));
  EXPECT_EQ(japanese.standard_error,
            "\n TARVEXIN (IBMﾌｫｰﾏｯﾄ ==> MS-DOS ﾌｧｲﾙｺﾝﾊﾞｰﾀｰ)  (FMR/Panacom-M)  Ver. 2.00\n   (漢字ｺｰﾄﾞ : AUTO)\n\n"
            "            ｶﾅ         レコード数 :     3  (AUTO: JEF、同点)\n");
}

// On a terminal the counter runs and the line is written anew at its end; NO_COLOR and
// TERM=dumb keep every escape sequence off it, as a pipe does (the other tests' runs).
TEST_F(LinuxFace, EscapeSequencesOnlyOnATerminalThatWantsThem) {
  const TerminalRun terminal = run_on_terminal({"-i", "one.imd", "out"}, {}, folder.path());
  EXPECT_EQ(terminal.exit_code, 0);
  const std::string counter = "            ONLY       converting       \x1b[7D(    0)\x1b[7D(    1)\x1b[7D(    2)\x1b[7D(    3)";
  EXPECT_EQ(terminal.screen, linux_banner("AUTO") + counter + "\r            ONLY       records:     3" + tie + "\x1b[K\n");
  for (const auto& manner : {std::pair{"NO_COLOR", "1"}, std::pair{"TERM", "dumb"}}) {
    SCOPED_TRACE(manner.first);
    const TerminalRun plain = run_on_terminal({"-i", "one.imd", "out"}, {{manner.first, manner.second}}, folder.path());
    EXPECT_EQ(plain.screen, linux_banner("AUTO") + linux_data_set_line("ONLY    ", 3, tie));
  }
  // A disk error's reasons are bold on the terminal.
  const TerminalRun damaged = run_on_terminal({"-q", "damaged.imd", "out"}, {}, folder.path());
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_EQ(damaged.screen,
            "tarvexin: sector 01001 (cylinder 1, head 0, record 1) of data set ONLY did not read:\n"
            "\x1b[1m  record not found.\x1b[0m\n");
}

// Decoding a flux capture shows how far it has gone on a terminal, on a line that is wiped once
// the image is read; a pipe and the DOS command line see nothing of it.
TEST_F(LinuxFace, AFluxCaptureShowsItsProgressOnATerminalAlone) {
  DisketteDescription one;
  one.data_sets = {three_lines("ONLY", 0)};
  const std::vector<std::uint8_t> capture = image_of(build_diskette(one), ImageFormat::scp);
  write_file(folder / "capture.scp", std::string(capture.begin(), capture.end()));
  const TerminalRun terminal = run_on_terminal({"capture.scp", "out"}, {}, folder.path());
  EXPECT_EQ(terminal.exit_code, 0);
  const std::size_t of = terminal.screen.find(" of ");
  ASSERT_NE(of, std::string::npos) << terminal.screen;
  const int tracks = std::stoi(terminal.screen.substr(of + 4));
  EXPECT_GT(tracks, 1);
  std::string progress, last;
  for (int track = 1; track <= tracks; ++track) {
    last = "reading the image: track " + std::to_string(track) + " of " + std::to_string(tracks);
    progress += "\r" + last;
  }
  const std::string counter = "            ONLY       converting       \x1b[7D(    0)\x1b[7D(    1)\x1b[7D(    2)\x1b[7D(    3)";
  EXPECT_EQ(terminal.screen, linux_banner("AUTO") + progress + "\r" + std::string(last.size(), ' ') + "\r" + counter +
                                 "\r            ONLY       records:     3" + tie + "\x1b[K\n");
  // Without escape sequences the line is the same: it needs none.
  const TerminalRun plain = run_on_terminal({"capture.scp", "out"}, {{"NO_COLOR", "1"}}, folder.path());
  EXPECT_EQ(plain.screen, linux_banner("AUTO") + progress + "\r" + std::string(last.size(), ' ') + "\r" +
                              linux_data_set_line("ONLY    ", 3, tie));
  const ProgramRun piped = run({"capture.scp", "out"});
  EXPECT_EQ(piped.standard_error, linux_banner("AUTO") + linux_data_set_line("ONLY    ", 3, tie));
  const TerminalRun quiet = run_on_terminal({"-q", "capture.scp", "out"}, {}, folder.path());
  EXPECT_EQ(quiet.screen, "");
  const TerminalRun dos = run_on_terminal({"a:*", "b:"}, {{"TARVEXIN_A", folder / "capture.scp"}, {"TARVEXIN_B", folder / "out"}},
                                          folder.path());
  EXPECT_EQ(dos.screen.find("reading"), std::string::npos) << dos.screen;
}

TEST_F(LinuxFace, TheNaturalFormsNameTheImageAndTheDestination) {
  const std::string converted =
      linux_banner("AUTO") + linux_data_set_line("TEST    ", 3, tie) + linux_data_set_line("OTHER   ", 3, tie);
  const ProgramRun image_and_destination = run({"disk.imd", "out"});
  EXPECT_EQ(image_and_destination.exit_code, 0);
  EXPECT_EQ(image_and_destination.standard_error, converted);
  EXPECT_EQ(read_file(folder / "out/OTHER"), "L1\r\nL2\r\nL3\r\n");
  const ProgramRun with_source = run({"disk.imd", "a:oth*", "out", "/KC=KEIS"});
  EXPECT_EQ(with_source.standard_error, linux_banner("KEIS") + linux_data_set_line("OTHER   ", 3));
  const ProgramRun image_alone = run({"disk.imd"});
  EXPECT_EQ(image_alone.standard_error, converted);
  EXPECT_EQ(read_file(folder / "TEST"), "L1\r\nL2\r\nL3\r\n");

  const ProgramRun listed = run({"--list", "-i", "disk.imd"});
  ASSERT_EQ(listed.exit_code, 0);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--list", "disk.imd"}, {"disk.imd", "--list"}})
    EXPECT_EQ(run(arguments).standard_output, listed.standard_output);
  EXPECT_EQ(run({"--list"}, {{"TARVEXIN_A", folder / "disk.imd"}}).standard_output,
            listed.standard_output.substr(0, 10) + folder / "disk.imd" + listed.standard_output.substr(18));
  const ProgramRun json = run({"--json", "disk.imd"});
  EXPECT_EQ(json.standard_output, run({"--json", "-i", "disk.imd"}).standard_output);
  // A directory is no image: the line stays the DOS one.
  EXPECT_EQ(run({"out"}).standard_error, "転送元ドライブ番号の指定に誤りがあります\n"_sjis);
}

// A data set not written ends the run with 1 on either command line, after the others were
// converted; a pattern that matches nothing says so.
TEST_F(LinuxFace, ExitCodesSayWhetherTheRunDidWhatWasAsked) {
  write_file(folder / "out/TEST", "keep");
  ::chmod((folder / "out/TEST").c_str(), 0444);
  const ProgramRun linux_run = run({"-q", "disk.imd", "out"});
  EXPECT_EQ(linux_run.exit_code, 1);
  EXPECT_EQ(linux_run.standard_error,
            std::string("tarvexin: cannot open the file out/TEST (") + std::strerror(EACCES) + ")\n");
  EXPECT_EQ(read_file(folder / "out/OTHER"), "L1\r\nL2\r\nL3\r\n");
  const ProgramRun dos = run({"a:*", "b:"}, {{"TARVEXIN_A", folder / "disk.imd"}, {"TARVEXIN_B", folder / "out"}});
  EXPECT_EQ(dos.exit_code, 1);
  EXPECT_EQ(dos.standard_error, banner("JEF") + "ファイルがオープン出来ません : "_sjis + "b:TEST     \n" +
                                    data_set_line("OTHER   ", 3));

  const ProgramRun no_match = run({"disk.imd", "a:payrol*", "out"});
  EXPECT_EQ(no_match.exit_code, 1);
  EXPECT_EQ(no_match.standard_error, linux_banner("AUTO") + "tarvexin: no data set matches payrol*\n");
}

// Standard output that cannot take the text is a message and 1; a reader that goes away ends the
// run without a word.
TEST_F(LinuxFace, AFailedWriteToStandardOutputIsAFailure) {
  for (const char* command : {"--json disk.imd", "--list disk.imd", "--help", "--export - disk.imd"}) {
    SCOPED_TRACE(command);
    const ProgramRun full = run_in_bash(std::string(tarvexin_binary()) + " " + command + " > /dev/full", {}, folder.path());
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.standard_error, std::string("tarvexin: cannot write the standard output (") + std::strerror(ENOSPC) + ")\n");
  }
  // The reader ends before the document is written: a listing larger than a pipe holds.
  const ProgramRun broken = run_in_bash(
      std::string("trap '' PIPE; ") + tarvexin_binary() + " --json disk.imd | true; echo \"${PIPESTATUS[0]}\"", {}, folder.path());
  EXPECT_EQ(broken.standard_error, "");
  const ProgramRun killed = run_in_bash(
      std::string("(sleep 0.2; ") + tarvexin_binary() + " --export - disk.imd) | true; echo \"${PIPESTATUS[0]}\"", {},
      folder.path());
  EXPECT_EQ(killed.standard_error, "");
}

TEST_F(LinuxFace, StandardOutputTakesOneDataSetOrTheExport) {
  const ProgramRun one = run({"disk.imd", "a:other", "-"});
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_EQ(one.standard_output, "L1\r\nL2\r\nL3\r\n");
  EXPECT_EQ(one.standard_error, "");
  const ProgramRun several = run({"disk.imd", "-"});
  EXPECT_EQ(several.exit_code, 1);
  EXPECT_EQ(several.standard_error, "tarvexin: * matches 2 data sets, and the standard output takes one\n");
  EXPECT_EQ(several.standard_output, "");

  const ProgramRun exported = run({"--export", "-", "disk.imd"});
  EXPECT_EQ(exported.exit_code, 0);
  ASSERT_EQ(exported.standard_output.rfind("IMD 1.18: ", 0), 0u);
  const TerminalRun refused = run_on_terminal({"--export", "-", "disk.imd"}, {}, folder.path());
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.screen,
            "tarvexin: --export -: the standard output is a terminal; send the image to a file or a pipe\n");
}

TEST_F(LinuxFace, NoClobberKeepsExistingFilesWithALine) {
  write_file(folder / "out/TEST", "mine");
  for (const char* option : {"-n", "--no-clobber"}) {
    SCOPED_TRACE(option);
    std::remove((folder / "out/OTHER").c_str());
    const ProgramRun kept = run({option, "disk.imd", "out"});
    EXPECT_EQ(kept.exit_code, 0);
    EXPECT_EQ(kept.standard_error, linux_banner("AUTO") + "            TEST       kept: the file exists (--no-clobber)\n" +
                                       linux_data_set_line("OTHER   ", 3, tie));
    EXPECT_EQ(read_file(folder / "out/TEST"), "mine");
    EXPECT_EQ(read_file(folder / "out/OTHER"), "L1\r\nL2\r\nL3\r\n");
  }
}

// A second data set of a name goes beside the first, with a line that says so in the locale's
// language.
TEST_F(LinuxFace, ASecondDataSetOfANameSaysWhereItWent) {
  DisketteDescription twice;
  twice.data_sets = {three_lines("TWICE", 0),
                     {label_slot(1), data_set_fields("TWICE", "00240", "0080", "01002", "01003"),
                      text_records({"L1", "L2", "L3"}, 80)}};
  write_image("twice.imd", build_diskette(twice));
  const ProgramRun english = run({"twice.imd", "out"});
  EXPECT_EQ(english.exit_code, 0);
  const std::string line = linux_data_set_line("TWICE   ", 3, tie);
  EXPECT_EQ(english.standard_error, linux_banner("AUTO") + line + line + "TWICE written as TWICE.2\n");
  EXPECT_EQ(read_file(folder / "out/TWICE.2"), "L1\r\nL2\r\nL3\r\n");
  for (const char* destination : {"quiet", "ja"}) ::mkdir((folder / destination).c_str(), 0755);
  EXPECT_EQ(run({"-q", "twice.imd", "quiet"}).standard_error, "");
  EXPECT_EQ(read_file(folder / "quiet/TWICE.2"), "L1\r\nL2\r\nL3\r\n");
  const ProgramRun japanese = run({"twice.imd", "ja"}, in_locale({{"LANG", "ja_JP.UTF-8"}}));
  EXPECT_NE(japanese.standard_error.find("\nTWICE → TWICE.2\n"), std::string::npos) << japanese.standard_error;
}

// A host path is a directory as the host has it, its write bit or not (each file then says
// whether it could be written); a drive's directory keeps the DOS rule of the read-only attribute.
TEST_F(LinuxFace, AReadOnlyHostDirectoryFollowsTheHost) {
  ::mkdir((folder / "out/ro").c_str(), 0555);
  const ProgramRun host = run({"-q", "one.imd", "out/ro"});
  if (::geteuid() == 0) {
    EXPECT_EQ(host.exit_code, 0);
    EXPECT_EQ(host.standard_error, "");
    EXPECT_TRUE(file_exists(folder / "out/ro/ONLY"));
  } else {
    EXPECT_EQ(host.exit_code, 1);
    EXPECT_EQ(host.standard_error, std::string("tarvexin: cannot open the file out/ro/ONLY (") + std::strerror(EACCES) + ")\n");
  }
  const ProgramRun drive = run({"-q", "-i", "one.imd", "a:*", "b:ro"}, {{"TARVEXIN_B", folder / "out"}});
  EXPECT_EQ(drive.exit_code, 1);
  EXPECT_EQ(drive.standard_error, "tarvexin: the destination b:ro is not a directory\n");
  ::chmod((folder / "out/ro").c_str(), 0755);
}

}  // namespace
