// What no image or destination can make the program do: wait on a pipe, read a device as a file
// beside an image, put a file in the place of a device or a pipe, replace a file it reads, or
// lose a data set to a second one of the same name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/program_run.h"
#include "tests/support/temporary_directory.h"
#include "tools/sample_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string refused_image(const std::string& path, const std::string& reason) {
  return "tarvexin: cannot read the image file " + path + " (" + reason + ")\n";
}

void write_bytes(const std::string& path, const Bytes& bytes) { write_file(path, std::string(bytes.begin(), bytes.end())); }

mode_t mode_of(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

class Reliability : public ::testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& arguments) {
    return run_tarvexin(arguments, {}, folder.path(), {.seconds = 20});
  }
  TemporaryDirectory folder;
};

// A pipe, a socket or a directory is never waited on or read, as the image or beside it; a file
// beside an image that is there but cannot be read is named, not taken for a missing track.
TEST_F(Reliability, OnlyFilesAreReadAsImagesAndNothingIsWaitedOn) {
  ::mkdir((folder / "kf").c_str(), 0755);
  for (const auto& [name, bytes] : image_files_of(sample_diskette(256), ImageFormat::kryoflux))
    write_bytes(folder / ("kf/" + name), bytes);
  ASSERT_EQ(::mkfifo((folder / "pipe.imd").c_str(), 0644), 0);

  const ProgramRun pipe = run({"--list", "-i", "pipe.imd"});
  EXPECT_EQ(pipe.exit_code, 1);
  EXPECT_EQ(pipe.standard_error, refused_image("pipe.imd", "not a regular file"));

  ASSERT_EQ(::mkfifo((folder / "kf/track99.1.raw").c_str(), 0644), 0);
  const ProgramRun beside_pipe = run({"--list", "-i", "kf/track00.0.raw"});
  EXPECT_EQ(beside_pipe.exit_code, 1);
  EXPECT_EQ(beside_pipe.standard_error, refused_image("kf/track99.1.raw", "not a regular file"));
  ::unlink((folder / "kf/track99.1.raw").c_str());

  ::unlink((folder / "kf/track05.1.raw").c_str());
  ::mkdir((folder / "kf/track05.1.raw").c_str(), 0755);
  const ProgramRun beside_directory = run({"--list", "-i", "kf/track00.0.raw"});
  EXPECT_EQ(beside_directory.exit_code, 1);
  EXPECT_EQ(beside_directory.standard_error, refused_image("kf/track05.1.raw", "Is a directory"));
}

// --export replaces a regular file only: it keeps that file's mode, takes away the temporary
// files an export cut short left, and never writes over a file the image was read from.
TEST_F(Reliability, TheExportReplacesOnlyARegularFileThatIsNotTheImage) {
  write_bytes(folder / "sample.imd", image_of(sample_diskette(256), ImageFormat::imd));
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  const ProgramRun into_pipe = run({"--export", "pipe", "-i", "sample.imd"});
  EXPECT_EQ(into_pipe.exit_code, 1);
  EXPECT_EQ(into_pipe.standard_error, "tarvexin: --export: cannot write pipe (not a regular file)\n");
  EXPECT_TRUE(S_ISFIFO(mode_of(folder / "pipe")));
  if (::geteuid() == 0) {  // a device node of its own: only root makes one
    ASSERT_EQ(::mknod((folder / "mynull").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const ProgramRun into_device = run({"--export", "mynull", "-i", "sample.imd"});
    EXPECT_EQ(into_device.exit_code, 1);
    EXPECT_TRUE(S_ISCHR(mode_of(folder / "mynull")));
  }

  write_file(folder / "old.imd", "an old export");
  ::chmod((folder / "old.imd").c_str(), 0640);
  write_file(folder / ".old.imd.Ab3xYz", "what an export killed in its window left");
  const ProgramRun replaced = run({"--export", "old.imd", "-i", "sample.imd"});
  EXPECT_EQ(replaced.exit_code, 0) << replaced.standard_error;
  EXPECT_EQ(mode_of(folder / "old.imd") & 07777, 0640u);
  EXPECT_EQ(read_file(folder / "old.imd").substr(0, 4), "IMD ");
  EXPECT_FALSE(file_exists(folder / ".old.imd.Ab3xYz"));

  ::mkdir((folder / "kf").c_str(), 0755);
  for (const auto& [name, bytes] : image_files_of(sample_diskette(256), ImageFormat::kryoflux))
    write_bytes(folder / ("kf/" + name), bytes);
  const std::string before = read_file(folder / "kf/track05.0.raw");
  const ProgramRun into_set = run({"--export", "kf/track05.0.raw", "-i", "kf/track00.0.raw"});
  EXPECT_EQ(into_set.exit_code, 1);
  EXPECT_EQ(into_set.standard_error, "tarvexin: --export: kf/track05.0.raw is the source image\n");
  EXPECT_EQ(read_file(folder / "kf/track05.0.raw"), before);
}

// An image named like one of its data sets, converted into its own folder: the data set's file
// cannot be the image, which stays as it was.
TEST_F(Reliability, NoDataSetIsWrittenOverTheImage) {
  for (ImageFormat format : {ImageFormat::scp, ImageFormat::hfe}) {
    SCOPED_TRACE(format_name(format));
    const Bytes image = image_of(sample_diskette(256), format);
    write_bytes(folder / "JEFTEXT", image);
    const ProgramRun converted = run({"-i", "JEFTEXT", "a:*", ".", "--code=JEF"});
    EXPECT_EQ(converted.exit_code, 1) << converted.standard_error;
    EXPECT_NE(converted.standard_error.find(std::string("tarvexin: cannot open the file ./JEFTEXT (") +
                                            std::strerror(EBUSY) + ")\n"),
              std::string::npos);
    EXPECT_NE(converted.standard_error.find(linux_data_set_line("BINDATA ", 100)), std::string::npos);
    EXPECT_EQ(read_file(folder / "JEFTEXT"), std::string(image.begin(), image.end()));
  }
}

// A second data set of a name written in the same run goes beside the first as NAME.2, then .3,
// on both command lines; appended with /A.
TEST(SameName, ASecondDataSetOfANameGoesBesideTheFirst) {
  DisketteDescription description;
  description.data_sets = {
      {label_slot(0), data_set_fields("TWICE", "00080", "0080", "01001", "01002"), text_records({"FIRST"}, 80)},
      {label_slot(1), data_set_fields("TWICE", "00080", "0080", "01002", "01003"), text_records({"SECOND"}, 80)},
      {label_slot(2), data_set_fields("TWICE", "00080", "0080", "01003", "01004"), text_records({"THIRD"}, 80)},
  };
  const Diskette diskette = build_diskette(description);
  ConversionRun conversion;
  const ProgramRun dos = conversion.run(diskette, {"a:*", "b:"});
  EXPECT_EQ(dos.exit_code, 0);
  EXPECT_EQ(conversion.output_names(), (std::vector<std::string>{"TWICE", "TWICE.2", "TWICE.3"}));
  EXPECT_EQ(conversion.output("TWICE"), "FIRST\r\n");
  EXPECT_EQ(conversion.output("TWICE.2"), "SECOND\r\n");
  EXPECT_EQ(conversion.output("TWICE.3"), "THIRD\r\n");
  const std::string line = data_set_line("TWICE   ", 1);
  EXPECT_EQ(dos.standard_error, banner("JEF") + line + line + "TWICE → TWICE.2\n"_sjis + line + "TWICE → TWICE.3\n"_sjis);

  ConversionRun appended;
  write_file(appended.output_path("TWICE"), "OLD\r\n");
  ASSERT_EQ(appended.run(diskette, {"a:*", "b:", "/A"}).exit_code, 0);
  EXPECT_EQ(appended.output_names(), (std::vector<std::string>{"TWICE"}));
  EXPECT_EQ(appended.output("TWICE"), "OLD\r\nFIRST\r\nSECOND\r\nTHIRD\r\n");

  // A file of the second name the destination holds already is not written over: the next one is taken.
  ConversionRun held;
  write_file(held.output_path("TWICE.2"), "KEEP\r\n");
  ASSERT_EQ(held.run(diskette, {"a:*", "b:"}).exit_code, 0);
  EXPECT_EQ(held.output("TWICE.2"), "KEEP\r\n");
  EXPECT_EQ(held.output("TWICE.3"), "SECOND\r\n");
  EXPECT_EQ(held.output("TWICE.4"), "THIRD\r\n");
}

}  // namespace
