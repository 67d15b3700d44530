// Ctrl-C in the middle of a conversion: a real SIGINT reaches the running converter, which ends
// within a record with its message and exit code 1, the records written so far kept; and while
// an image is still being read, which ends the run before a data set is opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/program_run.h"
#include "tests/support/temporary_directory.h"
#include "tools/flux_writer.h"
#include "tools/sample_diskette.h"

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

// The processor time of the children waited for so far.
double children_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST(KeyboardInterrupt, AnImageStillBeingDecodedEndsTheRunWithNothingWritten) {
  // A full 8-inch diskette read by a drive that wobbles: every track is read again with other
  // clock settings, a second or more of work in all.
  const std::vector<std::uint8_t> scp = scp_image(sample_diskette(256), {.revolutions = 3, .interval_jitter = 0.16});
  TemporaryDirectory folder;
  write_file(folder / "wobbly.scp", std::string(scp.begin(), scp.end()));
  ::mkdir((folder / "out").c_str(), 0755);
  const std::vector<std::string> arguments = {"a:*", "out", "-i", "wobbly.scp"};

  // The whole reading, for the time it takes; then the same run with Ctrl-C a quarter of the way.
  const double before_whole = children_seconds();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NE(run_tarvexin(arguments, {}, folder.path(), {.seconds = 60}).exit_code, 142);
  const auto whole_time = std::chrono::steady_clock::now() - started;
  const double whole = children_seconds() - before_whole;

  const double before = children_seconds();
  const RunningProgram program = start_tarvexin(arguments, {}, folder.path(), {.seconds = 60});
  std::this_thread::sleep_for(whole_time / 4);
  ::kill(program.pid, SIGINT);
  const ProgramRun run = finish(program);
  const double interrupted = children_seconds() - before;

  EXPECT_EQ(run.exit_code, 1);
  // -i puts the run on the Linux command line.
  const std::string message = "tarvexin: interrupted\n";
  ASSERT_GE(run.standard_error.size(), message.size());
  EXPECT_EQ(run.standard_error.substr(run.standard_error.size() - message.size()), message);
  // The reading stopped where it was, not once the image was read.
  EXPECT_LT(interrupted, whole / 2) << "whole reading " << whole << " s";
  EXPECT_EQ(run.standard_output, "");
  EXPECT_TRUE(std::filesystem::is_empty(folder / "out"));
}

}  // namespace
