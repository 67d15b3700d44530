// Ctrl-C in the middle of a conversion: a real SIGINT reaches the running converter, which ends
// within a record with its message and exit code 1, the records written so far kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"

namespace {

TEST(KeyboardInterrupt, ARunningConversionEndsWithItsMessageAndKeepsTheRecordsWritten) {
  // 20,480 one-byte records; the counters fill the pipe the test stops reading, so the converter
  // is still at work when the signal comes.
  DataSetLabelFields fields;
  fields.name = "MANY";
  fields.block_length = "01024";
  fields.record_length = "0001";
  fields.extent_begin = "01001";
  fields.end_of_data = "02103";
  DisketteDescription description;
  description.data_sets = {{label_slot(0), fields, std::vector<std::uint8_t>(80 * 256, 0xC1)}};
  ConversionRun conversion;
  const RunningProgram program = conversion.start(build_diskette(description), {"a:*", "b:", "/KC=BINARY"});
  std::string seen;
  ASSERT_TRUE(read_error_until(program, "(  100)", seen));
  ::usleep(200'000);  // the pipe fills and the converter waits on it
  ::kill(program.pid, SIGINT);
  const ProgramRun run = finish(program, seen);

  EXPECT_EQ(run.exit_code, 1);
  const std::string message = "\n中断します\n"_sjis;
  ASSERT_GE(run.standard_error.size(), message.size());
  EXPECT_EQ(run.standard_error.substr(run.standard_error.size() - message.size()), message);
  // The last counter shown is the number of records in the file.
  const std::size_t counter = run.standard_error.rfind("\x1b[7D(");
  ASSERT_NE(counter, std::string::npos);
  const int shown = std::stoi(run.standard_error.substr(counter + 5, 5));
  EXPECT_GT(shown, 100);
  EXPECT_LT(shown, 20480);
  EXPECT_EQ(run.standard_error.substr(counter + 11), message);
  EXPECT_EQ(conversion.output("MANY"), std::string(static_cast<std::size_t>(shown), '\xC1'));
}

}  // namespace
