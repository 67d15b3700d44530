#pragma once
// End-to-end runs of the converter on diskettes described by their labels and data: the
// diskette is written as an image, drive A maps to it and drive B to a fresh folder.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "images/diskette_image.h"
#include "tests/support/program_run.h"
#include "tests/support/temporary_directory.h"
#include "tools/exchange_labels.h"

// dsk is the plain CPC DSK. The flux formats come from the flux writer, with jitter and the
// diskette's 360 rpm read in a 300 rpm drive.
enum class ImageFormat { imd, imd_compressed, d88, edsk, dsk, raw, td0, td0_advanced, scp, hfe, kryoflux };

// A data set: its label in a slot of the label cylinders, and the bytes of its extent from the
// first sector on (EBCDIC; the rest of the extent stays blank).
struct DataSetOnDiskette {
  LabelSlot slot;
  DataSetLabelFields label;
  std::vector<std::uint8_t> extent;
};

struct DisketteDescription {
  int data_sector_size = 256;
  int cylinders = 8;
  std::string extension_count = " ";
  std::vector<DataSetOnDiskette> data_sets;
};

Diskette build_diskette(const DisketteDescription& description);
// The files of the image by name: diskette.img, or the stream files of a KryoFlux set (the first
// of them, track00.0.raw, names the set).
std::map<std::string, std::vector<std::uint8_t>> image_files_of(const Diskette& diskette, ImageFormat format);
std::string image_name_of(ImageFormat format);
// The one file of a format that has one.
std::vector<std::uint8_t> image_of(const Diskette& diskette, ImageFormat format);
inline constexpr ImageFormat flux_formats[] = {ImageFormat::scp, ImageFormat::hfe, ImageFormat::kryoflux};
const char* format_name(ImageFormat format);

// Fixed-length EBCDIC records from JIS8 texts, each padded with EBCDIC blanks.
std::vector<std::uint8_t> text_records(const std::vector<std::string>& texts, int record_length);

class ConversionRun {
 public:
  // Drive B is the output folder; the run's working directory is the output folder too.
  ConversionRun();
  ProgramRun run(const Diskette& diskette, const std::vector<std::string>& arguments, ImageFormat format = ImageFormat::imd,
                 const Environment& environment = {}, const RunLimits& limits = {});
  // The same run, started and left to the test to watch and finish.
  RunningProgram start(const Diskette& diskette, const std::vector<std::string>& arguments,
                       ImageFormat format = ImageFormat::imd, const Environment& environment = {},
                       const RunLimits& limits = {});
  std::string output(const std::string& name) const { return read_file(folder_ / ("out/" + name)); }
  std::string output_path(const std::string& name) const { return folder_ / ("out/" + name); }
  std::string image_path() const { return folder_ / image_name_; }
  // The names in the output folder, sorted.
  std::vector<std::string> output_names() const;

 private:
  TemporaryDirectory folder_;
  std::string image_name_ = "diskette.img";
};

// The screen of a complete run: the banner, then the lines of the data sets.
std::string banner(const char* kanji_code_name);

// The line of one data set: name, the counter from 0 up to records, the record count.
std::string data_set_line(const std::string& name, int records);

// The same on the Linux command line in the C locale, standard error no terminal: in English,
// without escape sequences; after the count what follows it (the code AUTO chose).
std::string linux_banner(const char* kanji_code_name);
std::string linux_data_set_line(const std::string& name, int records, const std::string& after_count = "");
