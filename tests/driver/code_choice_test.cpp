// Which code a run converts in: --code or /KC=, then KC, then JEF on the DOS command line and
// AUTO on the Linux one, which finds the code of each data set from its records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tools/sample_diskette.h"

namespace {

// The data set name serves both as the source of the reference run and as the output file
// compared; the code goes into /KC= and into the text sought in the AUTO run's standard error.
struct OwnCode {
  const char* data_set;
  const char* code;
};
constexpr OwnCode sample_codes[] = {
    {"JEFTEXT", "JEF"}, {"KEISTEXT", "KEIS"}, {"EJSETEXT", "EJSE"}, {"INTTEXT", "INTERNAL"}, {"BINDATA", "BINARY"},
};

// Every data set of the sample diskette, converted with AUTO, is the file its own code makes;
// its line names the code.
TEST(CodeChoice, AutoConvertsEachDataSetOfTheSampleInItsOwnCode) {
  // This run outlives the loop because each pass reads another of its output files.
  ConversionRun automatic;
  const ProgramRun run = automatic.run(sample_diskette(256), {"-i", automatic.image_path(), "a:*", "b:"});
  ASSERT_EQ(run.exit_code, 0) << run.standard_error;
  // Position 0 means the banner opens the output; one found further on would fail.
  EXPECT_EQ(run.standard_error.find(linux_banner("AUTO")), 0u);
  for (const OwnCode& own : sample_codes) {
    SCOPED_TRACE(own.data_set);
    ConversionRun given;
    // /KC= sets one code for the whole run, so each reference run names a single data set:
    // a:KEISTEXT goes with /KC=KEIS.
    const ProgramRun reference =
        given.run(sample_diskette(256), {std::string("a:") + own.data_set, "b:", std::string("/KC=") + own.code});
    ASSERT_EQ(reference.exit_code, 0);
    EXPECT_EQ(automatic.output(own.data_set), given.output(own.data_set));
    // For JEFTEXT the text sought is "  (AUTO: JEF)" with its line end, so the code must close the
    // line.
    EXPECT_NE(run.standard_error.find(std::string("  (AUTO: ") + own.code + ")\n"), std::string::npos);
  }
}

struct Row {
  const char* what;
  // The first option also decides which banner the test expects: the Linux one if it starts with
  // "--", otherwise, or with no option, the DOS one.
  std::vector<std::string> options;  // after a:jeftext b:
  Environment environment;
  const char* banner_code;  // the code the banner names
};

TEST(CodeChoice, TheOptionThenKcThenTheDefaultOfTheCommandLine) {
  const Row table[] = {
      {"the DOS command line: JEF", {}, {}, "JEF"},
      {"the DOS command line: KC", {}, {{"KC", "keis"}}, "KEIS"},
      {"the DOS command line: /KC= over KC", {"/KC=EJSE"}, {{"KC", "KEIS"}}, "EJSE"},
      {"the DOS command line knows no AUTO", {"/KC=AUTO"}, {}, "JEF"},
      {"the Linux command line: AUTO", {"--utf8"}, {}, "AUTO"},
      {"the Linux command line: KC over AUTO", {"--utf8"}, {{"KC", "KEIS"}}, "KEIS"},
      {"the Linux command line: /KC= over KC", {"--utf8", "/KC=INTERNAL"}, {{"KC", "KEIS"}}, "INTERNAL"},
      {"--code over KC", {"--code=binary"}, {{"KC", "KEIS"}}, "BINARY"},
      {"--code AUTO", {"--code", "Auto"}, {{"KC", "KEIS"}}, "AUTO"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    ConversionRun conversion;
    std::vector<std::string> arguments = {"a:jeftext", "b:"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    const ProgramRun run = conversion.run(sample_diskette(256), arguments, ImageFormat::imd, row.environment);
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    // The empty() test comes first because front() on an empty vector is undefined. /KC=EJSE gives
    // false here, --utf8 gives true.
    const bool linux_face = !row.options.empty() && row.options.front().starts_with("--");
    const std::string shown = linux_face ? linux_banner(row.banner_code) : banner(row.banner_code);
    EXPECT_EQ(run.standard_error.find(shown), 0u) << run.standard_error;
  }
}

TEST(CodeChoice, ACodeOfNoHostAndTwoWaysOfGivingOneAreRefused) {
  // Both runs share this object, so the one look at output_names at the end covers the two of
  // them.
  ConversionRun conversion;
  const Diskette sample = sample_diskette(256);
  const ProgramRun unknown = conversion.run(sample, {"a:*", "b:", "--code=SJIS"});
  EXPECT_EQ(unknown.exit_code, 1);
  // The whole standard error is compared, so no banner may precede the refusal.
  EXPECT_EQ(unknown.standard_error, "tarvexin: --code takes JEF, KEIS, EJSE, INTERNAL, BINARY or AUTO, not SJIS\n");
  const ProgramRun both = conversion.run(sample, {"a:*", "b:", "/kc=JEF", "--code", "KEIS"});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_EQ(both.standard_error, "tarvexin: --code and /KC= cannot be used together\n");
  EXPECT_TRUE(conversion.output_names().empty());
}

}  // namespace
