// --report end to end through the built program: beside a listing, a conversion and an export,
// each of which does what it does without it; the map the library and the page's writer make of
// the image; the run's header; every refusal, each leaving the run's other work as it is and no
// file behind; an old report replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/report_page.h"
#include "tests/support/conversion_run.h"
#include "tests/support/program_run.h"
#include "tests/support/temporary_directory.h"
#include "tools/exchange_diskette.h"
#include "tools/sample_diskette.h"

namespace {

std::string svg_of(const std::string& image_path, bool every_revolution) {
  const auto image = tarvexin::open_image(image_path, {.every_revolution = every_revolution});
  EXPECT_TRUE(image);
  const auto map = tarvexin::sector_map(*image);
  EXPECT_TRUE(map);
  return report_svg(*map, english_words);
}

std::string date_line(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char line[96];
  std::snprintf(line, sizeof line, "<dt>Date of the run</dt><dd>%04d-%02d-%02d %02d:%02d</dd>\n", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return line;
}

class Report : public ::testing::Test {
 protected:
  ConversionRun conversion_;
  const std::vector<std::uint8_t> image_ = image_of(worn_sample_diskette(1), ImageFormat::imd);
};

// Each work of the Linux command line gives the same output and files with a report beside it;
// the report is the map the library makes of the image (every revolution of a flux image decoded
// for a listing or an export, as those read it), or the page with the run's date and version.
TEST_F(Report, BesideAListingAConversionOrAnExportTheWorkIsUnchanged) {
  const struct {
    std::vector<std::string> work;
    ImageFormat format;
    const char* report;
    bool every_revolution;
  } runs[] = {
      {{"--list", "a:"}, ImageFormat::imd, "map.svg", true},
      {{"--json", "a:"}, ImageFormat::scp, "MAP.SVG", true},
      {{"--export", "copy.imd", "a:"}, ImageFormat::imd, "page.html", true},
      {{"a:*", "b:", "--code=JEF"}, ImageFormat::scp, "page.htm", false},
      {{"a:jef*", "b:", "--code=JEF"}, ImageFormat::imd, "map.svg", false},
  };
  const Diskette diskette = worn_sample_diskette(1);
  for (const auto& run : runs) {
    SCOPED_TRACE(run.work.front() + " " + run.report);
    ConversionRun without, with;
    const ProgramRun plain = without.run(diskette, run.work, run.format);
    std::vector<std::string> arguments = run.work;
    const std::string report = with.output_path(run.report);
    arguments.push_back("--report=" + report);
    const std::time_t before = std::time(nullptr);
    const ProgramRun reported = with.run(diskette, arguments, run.format);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(reported.exit_code, plain.exit_code);
    // The listings name the images, in folders of their own.
    const std::string image = with.image_path();
    std::string listed = plain.standard_output;
    for (std::size_t at; (at = listed.find(without.image_path())) != std::string::npos;)
      listed.replace(at, without.image_path().size(), image);
    EXPECT_EQ(reported.standard_output, listed);
    EXPECT_EQ(reported.standard_error, plain.standard_error);
    std::vector<std::string> files = without.output_names();
    files.push_back(run.report);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(with.output_names(), files);
    for (const std::string& name : without.output_names()) {
      if (name == "copy.imd") continue;  // the export is dated
      EXPECT_EQ(with.output(name), without.output(name)) << name;
    }

    const std::string written = with.output(run.report);
    const std::string svg = svg_of(with.image_path(), run.every_revolution);
    if (std::string(run.report).ends_with(".svg") || std::string(run.report).ends_with(".SVG")) {
      EXPECT_EQ(written, svg);
      continue;
    }
    EXPECT_TRUE(written.starts_with("<!DOCTYPE html>\n")) << written.substr(0, 100);
    EXPECT_NE(written.find(svg.substr(svg.find("<g font-family"))), std::string::npos);  // the same map
    EXPECT_TRUE(written.find(date_line(before)) != std::string::npos || written.find(date_line(after)) != std::string::npos);
    EXPECT_NE(written.find(std::string("<dt>tarvexin version</dt><dd>") + tarvexin::version() + "</dd>"),
              std::string::npos);
    EXPECT_NE(written.find("<dt>Image</dt><dd>" + with.image_path() + " (" + format_name(run.format)), std::string::npos);
  }
}

// The page tables every data set whatever the run asked of the diskette: the listing of a run
// that listed every one is the page's own, a narrower listing or an export lists again.
TEST_F(Report, ThePageTablesEveryDataSetWhateverTheRunListed) {
  const auto page_of = [&](std::vector<std::string> work) {
    work.push_back("--report=" + conversion_.output_path("page.html"));
    const ProgramRun run = conversion_.run(worn_sample_diskette(1), work);
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    std::string page = conversion_.output("page.html");
    const std::size_t date = page.find("<dt>Date of the run</dt>");
    EXPECT_NE(date, std::string::npos);
    if (date != std::string::npos) page.erase(date, page.find('\n', date) - date);
    return page;
  };
  const std::string every = page_of({"--list", "a:"});
  EXPECT_NE(every.find("<h2>Data sets</h2>"), std::string::npos);
  EXPECT_EQ(page_of({"--list", "a:jef*"}), every);
  EXPECT_EQ(page_of({"--json", "a:"}), every);
  EXPECT_EQ(page_of({"--export", conversion_.output_path("copy.imd"), "a:"}), every);
}

// Beside a salvage of two reads the report draws each sector from the read that gives it and
// tables the damaged records; the run's screen and exit code are as without it.
TEST_F(Report, BesideASalvageOfTwoReadsTheMapHoldsBoth) {
  TemporaryDirectory folder;
  for (const int read : {1, 2}) {
    const std::vector<std::uint8_t> image = image_of(worn_sample_diskette(read), ImageFormat::imd);
    write_file(folder / ("read-" + std::to_string(read) + ".imd"), std::string(image.begin(), image.end()));
  }
  std::filesystem::create_directory(folder / "plain");
  std::filesystem::create_directory(folder / "reported");
  const std::vector<std::string> work = {"--salvage", "-i", "read-1.imd", "-i", "read-2.imd", "a:*"};
  std::vector<std::string> plain_arguments = work, arguments = work;
  plain_arguments.push_back("plain");
  arguments.insert(arguments.end(), {"reported", "--report=page.html"});
  const ProgramRun plain = run_tarvexin(plain_arguments, {}, folder.path());
  const ProgramRun run = run_tarvexin(arguments, {}, folder.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.exit_code, plain.exit_code);
  std::string screen = plain.standard_error;
  for (std::size_t at; (at = screen.find("plain")) != std::string::npos;) screen.replace(at, 5, "reported");
  EXPECT_EQ(run.standard_error, screen);
  EXPECT_EQ(names_in(folder / "reported"), names_in(folder / "plain"));
  const std::string page = read_file(folder / "page.html");
  EXPECT_NE(page.find("<dt>Image 1</dt><dd>read-1.imd (IMD)</dd>\n<dt>Image 2</dt><dd>read-2.imd (IMD)</dd>"),
            std::string::npos);
  EXPECT_NE(page.find("data-cylinder=\"1\" data-head=\"0\" data-record=\"5\" data-status=\"good\" data-source=\"1\""),
            std::string::npos);
  EXPECT_NE(page.find("data-cylinder=\"1\" data-head=\"1\" data-record=\"20\" data-status=\"conflict\" data-source=\"0\""),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"text\">23&#8211;25 (01020 unreadable)</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"text\">11&#8211;13 (01108 CRC error)</td>"), std::string::npos);
}

// The page speaks the locale's language, in UTF-8 whatever the console's code; the C locale's is
// English.
TEST_F(Report, ThePageIsInTheUsersLanguage) {
  const struct {
    Environment locale;
    const char* language;
    std::vector<std::string> words;
  } runs[] = {
      {{{"LANG", "C"}}, "en", {"<h2>Sector map</h2>", ">good</text>", "<th>Damaged records</th>", "<td class=\"text\">convert</td>"}},
      {{{"LANG", "ja_JP.eucJP"}}, "ja", {"<h2>セクタマップ</h2>", ">正常</text>", "<th>損傷したレコード</th>", "<td class=\"text\">変換</td>"}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, "ja", {"<h2>セクタマップ</h2>", "<dt>実行日時</dt>"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.locale.back().second);
    Environment environment = run.locale;
    environment.emplace_back("TARVEXIN_CONSOLE", "");
    const ProgramRun listed =
        conversion_.run(worn_sample_diskette(1), {"--list", "a:", "--report=" + conversion_.output_path("page.html")},
                        ImageFormat::imd, environment);
    EXPECT_EQ(listed.exit_code, 0) << listed.standard_error;
    const std::string page = conversion_.output("page.html");
    EXPECT_NE(page.find(std::string("<html lang=\"") + run.language + "\">"), std::string::npos);
    for (const std::string& word : run.words) EXPECT_NE(page.find(word), std::string::npos) << word;
  }
}

// A report that cannot be written is said and makes the run end with 1; the run's own work is
// done all the same, and nothing is left where the report would go.
TEST_F(Report, AReportThatCannotBeWrittenIsSaidAndTheRunEndsWith1) {
  const Diskette diskette = worn_sample_diskette(1);
  ConversionRun plain_run;
  std::string listing = plain_run.run(diskette, {"--list", "a:"}).standard_output;
  listing.replace(listing.find(plain_run.image_path()), plain_run.image_path().size(), conversion_.image_path());
  std::filesystem::create_directory(conversion_.output_path("folder.html"));
  ASSERT_EQ(::mkfifo(conversion_.output_path("pipe.svg").c_str(), 0600), 0);
  const struct {
    std::string report;
    std::string message;
    bool listed;
  } refusals[] = {
      {"page.txt", "tarvexin: --report takes a file whose name ends in .html or .svg, not " + conversion_.output_path("page.txt") + "\n", false},
      {"page", "tarvexin: --report takes a file whose name ends in .html or .svg, not " + conversion_.output_path("page") + "\n", false},
      {"folder.html", "tarvexin: --report: cannot write " + conversion_.output_path("folder.html") + " (Is a directory)\n", true},
      {"pipe.svg", "tarvexin: --report: cannot write " + conversion_.output_path("pipe.svg") + " (not a regular file)\n", true},
      {"none/page.svg", "tarvexin: --report: cannot write " + conversion_.output_path("none/page.svg") + " (No such file or directory)\n", true},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.report);
    const ProgramRun run = conversion_.run(diskette, {"--list", "a:", "--report=" + conversion_.output_path(refusal.report)});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, refusal.message);
    EXPECT_EQ(run.standard_output, refusal.listed ? listing : "");
    EXPECT_EQ(names_in(conversion_.output_path(".")), (std::vector<std::string>{"folder.html", "pipe.svg"}));
  }
}

// The image itself is never replaced by its report, named as given or by another path.
TEST_F(Report, TheImageIsNeverItsReport) {
  TemporaryDirectory folder;
  const std::string image = folder / "disk.svg";
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(image_.data()),
                                                static_cast<std::streamsize>(image_.size()));
  std::filesystem::create_symlink(image, folder / "link.svg");
  for (const std::string& report : {image, folder / "link.svg", folder / "./disk.svg"}) {
    const ProgramRun run = run_tarvexin({"--list", "-i", image, "--report=" + report});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.standard_error, "tarvexin: --report: " + report + " is the source image\n");
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(read_file(image), std::string(image_.begin(), image_.end()));
  }
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"disk.svg", "link.svg"}));
}

// An old report is replaced whole and keeps its mode; no temporary file stays beside it.
TEST_F(Report, AnOldReportIsReplacedWholeKeepingItsMode) {
  const std::string report = conversion_.output_path("page.html");
  std::ofstream(report) << "an old report";
  ::chmod(report.c_str(), 0640);
  const ProgramRun run = conversion_.run(worn_sample_diskette(1), {"--list", "a:", "--report=" + report});
  EXPECT_EQ(run.exit_code, 0) << run.standard_error;
  EXPECT_TRUE(read_file(report).starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(read_file(report).ends_with("</html>\n"));
  struct stat status {};
  ASSERT_EQ(::stat(report.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(conversion_.output_path(".")), std::vector<std::string>{"page.html"});
}

// A diskette whose labels cannot be read has a page of its map alone; its listing fails as
// before, its report is written.
TEST_F(Report, ADisketteWithoutLabelsHasItsMapAlone) {
  Diskette diskette = worn_sample_diskette(1);
  remove_sector(diskette, 0, 0, 7);
  ConversionRun plain_run;
  const ProgramRun plain = plain_run.run(diskette, {"--list", "a:"});
  const ProgramRun run = conversion_.run(diskette, {"--list", "a:", "--report=" + conversion_.output_path("page.html")});
  EXPECT_EQ(run.exit_code, plain.exit_code);
  EXPECT_EQ(run.standard_error, plain.standard_error);
  const std::string page = conversion_.output("page.html");
  EXPECT_NE(page.find("<p>The labels could not be read: each track as the image holds it.</p>"), std::string::npos);
  EXPECT_EQ(page.find("<h2>Data sets</h2>"), std::string::npos);
  EXPECT_NE(page.find("data-cylinder=\"76\" data-head=\"1\" data-record=\"26\" data-status=\"good\""), std::string::npos);
}

}  // namespace
