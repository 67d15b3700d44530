/*
 * Builds diskettes from descriptions, runs the converter on them and spells out the screen text a
 * test expects. A description becomes a formatted diskette with labels and data, then one or more
 * image files in the run's folder; start() hands their path and the output folder to the program
 * through environment variables, and run() also waits for the end. The expected text comes in two
 * forms, Shift_JIS with cursor movements and plain English.
 */
#include "tests/support/conversion_run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/sjis_literal.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/td0_writer.h"
#include "tools/flux_writer.h"

Diskette build_diskette(const DisketteDescription& description) {
  Diskette diskette = formatted_exchange_diskette(description.data_sector_size, description.cylinders);
  // 256 gives 1, 512 gives 2 and any other size 3.
  const char size_digit = description.data_sector_size == 256 ? '1' : description.data_sector_size == 512 ? '2' : '3';
  put_volume_label(diskette, {"VOL1", "TARVEX", description.extension_count, std::string(1, size_digit)});
  for (const DataSetOnDiskette& data_set : description.data_sets) {
    put_data_set_label(diskette, data_set.slot, data_set.label);
    // The data goes where the label says the extent begins, so that field must be a number
    // whenever there is data; without data it is not read.
    if (!data_set.extent.empty())
      put_extent_bytes(diskette, description.data_sector_size, std::stoi(data_set.label.extent_begin), data_set.extent);
  }
  return diskette;
}

namespace {

const FluxWriting captured = {.drive_rpm = 300, .jitter_ns = 120};

}  // namespace

// A KryoFlux set leaves the switch for the throw, so callers that may meet one go through
// image_files_of.
std::vector<std::uint8_t> image_of(const Diskette& diskette, ImageFormat format) {
  switch (format) {
    case ImageFormat::imd: return imd_image(diskette);
    case ImageFormat::imd_compressed: return imd_image(diskette, {.compress = true, .cylinder_map = true, .head_map = true});
    case ImageFormat::d88: return d88_image(diskette);
    case ImageFormat::edsk: return edsk_image(diskette);
    case ImageFormat::dsk: return edsk_image(diskette, {.plain = true});
    case ImageFormat::raw: return raw_image(diskette, RawLayout::compact);
    case ImageFormat::td0: return td0_image(diskette);
    case ImageFormat::td0_advanced: return td0_image(diskette, {.advanced_compression = true});
    case ImageFormat::scp: return scp_image(diskette, captured);
    case ImageFormat::hfe: return hfe_image(diskette, HfeVersion::v3, captured);
    case ImageFormat::kryoflux: break;
  }
  throw std::invalid_argument("a KryoFlux set is several files");
}

std::map<std::string, std::vector<std::uint8_t>> image_files_of(const Diskette& diskette, ImageFormat format) {
  if (format == ImageFormat::kryoflux) return kryoflux_set(diskette, captured);
  return {{image_name_of(format), image_of(diskette, format)}};
}

std::string image_name_of(ImageFormat format) { return format == ImageFormat::kryoflux ? "track00.0.raw" : "diskette.img"; }

const char* format_name(ImageFormat format) {
  // Indexed by the enum's value, so the names must keep the order of ImageFormat: td0 is 6 and
  // finds "TD0".
  constexpr const char* names[] = {"IMD", "IMD compressed", "D88", "EDSK", "plain DSK", "raw", "TD0", "TD0 advanced", "SCP", "HFE", "KryoFlux"};
  return names[static_cast<int>(format)];
}

std::vector<std::uint8_t> text_records(const std::vector<std::string>& texts, int record_length) {
  std::vector<std::uint8_t> records;
  for (const std::string& text : texts) {
    std::vector<std::uint8_t> record = ebcdic_bytes(text);
    // Pads with the EBCDIC blank, 40h, and also cuts: at length 5 a text of 3 bytes gets two
    // blanks, one of 8 loses its last 3.
    record.resize(static_cast<std::size_t>(record_length), 0x40);
    records.insert(records.end(), record.begin(), record.end());
  }
  return records;
}

ConversionRun::ConversionRun() { ::mkdir((folder_ / "out").c_str(), 0755); }

RunningProgram ConversionRun::start(const Diskette& diskette, const std::vector<std::string>& arguments,
                                   ImageFormat format, const Environment& environment, const RunLimits& limits) {
  // Set before image_path() is used for drive A below, which would otherwise name the image of an
  // earlier format.
  image_name_ = image_name_of(format);
  for (const auto& [name, bytes] : image_files_of(diskette, format)) write_file(folder_ / name, std::string(bytes.begin(), bytes.end()));
  Environment variables = {{"TARVEXIN_A", image_path()}, {"TARVEXIN_B", folder_ / "out"}};
  variables.insert(variables.end(), environment.begin(), environment.end());
  return start_tarvexin(arguments, variables, folder_ / "out", limits);
}

ProgramRun ConversionRun::run(const Diskette& diskette, const std::vector<std::string>& arguments, ImageFormat format,
                              const Environment& environment, const RunLimits& limits) {
  return finish(start(diskette, arguments, format, environment, limits));
}

// Names that begin with a dot are left out, which covers "." and ".." but hidden files as well. A
// folder that cannot be opened gives an empty list. Sorting is needed because readdir promises no
// order.
std::vector<std::string> ConversionRun::output_names() const {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir((folder_ / "out").c_str())) {
    while (const dirent* entry = ::readdir(listing))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string banner(const char* kanji_code_name) {
  // The code's name is joined on as it is, so the caller passes it in Shift_JIS already.
  return std::string("\n TARVEXIN (IBMﾌｫｰﾏｯﾄ ==> MS-DOS ﾌｧｲﾙｺﾝﾊﾞｰﾀｰ)  (FMR/Panacom-M)  Ver. 2.00\n"_sjis) +
         "   (" + "漢字ｺｰﾄﾞ : "_sjis + kanji_code_name + ")\n\n";
}

std::string linux_banner(const char* kanji_code_name) {
  return std::string("\n TARVEXIN (IBM format ==> MS-DOS file converter)  (FMR/Panacom-M)  Ver. 2.00\n   (kanji code: ") +
         kanji_code_name + ")\n\n";
}

std::string linux_data_set_line(const std::string& name, int records, const std::string& after_count) {
  char text[64];
  std::snprintf(text, sizeof text, "%20s   records: %5d", name.c_str(), records);
  return text + after_count + "\n";
}

// Seven blanks make room for the counter, and each step moves back 7 columns and writes "(%5d)",
// again 7 wide. The count starts at 0, so 2 records show three steps. At the end the cursor goes
// back 13 columns, 7 for the counter and 6 for the three double-width characters before it, and
// the final label, 13 columns wide itself, covers them exactly.
std::string data_set_line(const std::string& name, int records) {
  char text[64];
  std::snprintf(text, sizeof text, "%20s   ", name.c_str());
  std::string line = text + std::string("変換中"_sjis) + "       ";
  for (int count = 0; count <= records; ++count) {
    std::snprintf(text, sizeof text, "\x1b[7D(%5d)", count);
    line += text;
  }
  std::snprintf(text, sizeof text, "%5d", records);
  return line + "\x1b[13D" + "レコード数 : "_sjis + text + "\n";
}
