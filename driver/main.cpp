#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_file.h"
#include "driver/batch.h"
#include "driver/command_line.h"
#include "driver/damage_report.h"
#include "driver/destination.h"
#include "driver/export.h"
#include "driver/extensions.h"
#include "driver/listing.h"
#include "driver/reports.h"
#include "driver/run_screen.h"
#include "driver/screens.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tarvexin/tarvexin.h"

namespace {

// Ctrl-C: the signal only marks it; the run ends at the next record, sector or step.
std::atomic<bool> interrupted{false};
extern "C" void note_interrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

bool interrupt_came() { return interrupted.load(std::memory_order_relaxed); }

int end_interrupted(Console& console) {
  console.write(interrupted_message);
  return 1;
}

// The image in a drive, read at its first use, or nothing after what its failure shows: the
// image diagnostic, and for a read of its sectors "drive not ready", as the disk BIOS gave it.
// Several images of the diskette are read as one; two of other diskettes are refused.
std::optional<tarvexin::Image> drive_image(Console& console, const std::vector<std::string>& paths,
                                           bool every_revolution, bool sectors_asked,
                                           tarvexin::DisketteTypes types = tarvexin::DisketteTypes::every) {
  auto image = tarvexin::open_images(
      paths, {.every_revolution = every_revolution, .diskette_types = types, .stop = &interrupted});
  if (image) return std::move(*image);
  const tarvexin::ImagesError& error = image.error();
  if (error.kind == tarvexin::ImagesError::Kind::volume_labels_differ) {
    report_differing_volume_labels(console, paths[error.image], paths[error.other]);
    return std::nullopt;
  }
  if (error.error.kind == tarvexin::ImageError::Kind::stopped) {
    end_interrupted(console);
    return std::nullopt;
  }
  report_image_error(console, paths[error.image], error.error);
  if (sectors_asked) report_disk_error(console, not_ready_status);
  return std::nullopt;
}

int list_diskette(Console& console, const std::vector<std::string>& image_paths,
                  const tarvexin::ConversionSettings& settings, bool json) {
  const std::optional<tarvexin::Image> image = drive_image(console, image_paths, true, true);
  if (!image) return 1;
  auto listing = tarvexin::list(*image, settings.name_pattern, &interrupted);
  if (!listing) {
    report_error(console, listing.error(), {});
    return 1;
  }
  if (json)
    console.write_standard_output(listing_json(*listing));
  else
    console.write_standard_output(listing_text(*listing));
  return 0;
}

int export_image(Console& console, const std::vector<std::string>& image_paths, const std::string& path) {
  if (export_refused(console, image_paths, path)) return 1;
  // No sector is asked for: an image that cannot be read ends with its diagnostic alone.
  const std::optional<tarvexin::Image> image = drive_image(console, image_paths, true, false);
  if (!image) return 1;
  if (interrupt_came()) return end_interrupted(console);
  return export_diskette(console, *image, path) ? 0 : 1;
}

int batch(Console& console, const FrontEndRequest& line) {
  const Result<BatchRequest, ConsoleDocument> request = batch_request(line);
  if (!request) {
    console.write(request.error());
    return 1;
  }
  catch_interrupt(note_interrupt);
  return run_batch(console, *request, &interrupted);
}

// The images of the source's drive: every -i, or the path its variable gives.
std::vector<std::string> source_images(const FrontEndRequest& request, int source_drive) {
  if (!request.images.empty()) return request.images;
  return {drive_mapping(source_drive, request.drives).host_path};
}

int run(Console& console, int argument_count, char** argument_vector) {
  ExtensionReading extensions = read_extensions(argument_count, argument_vector);
  switch (extensions.kind) {
    case ExtensionReading::Kind::help: show_help(console); return 0;
    case ExtensionReading::Kind::version: show_version(console); return 0;
    case ExtensionReading::Kind::usage: show_usage(console); return 1;
    case ExtensionReading::Kind::fault: console.write(extensions.fault); return 1;
    case ExtensionReading::Kind::run: break;
  }
  const FrontEndRequest& request = extensions.request;
  if (!request.batch_directory.empty()) return batch(console, request);
  const int dos_argument_count = static_cast<int>(request.dos_arguments.size()) - 1;
  char** dos_argument_vector = extensions.request.dos_arguments.data();
  tarvexin::ConversionSettings settings;
  settings.utf8_text = request.utf8_text;
  const CommandLineReading command_line =
      parse_command_line(dos_argument_count, dos_argument_vector, request.drives, settings);
  switch (command_line.kind) {
    case CommandLineReading::Kind::usage: show_usage(console); return 1;
    case CommandLineReading::Kind::examples: show_examples(console); return 0;
    case CommandLineReading::Kind::fault: console.write(command_line.fault); return 1;
    case CommandLineReading::Kind::run: break;
  }
  // The code of a run: --code or /KC=, then KC, then JEF on the DOS command line and AUTO on the
  // Linux one.
  if (request.code)
    settings.kanji_code = *request.code;
  else if (request.linux_face && !command_line.code_given)
    settings.kanji_code = tarvexin::KanjiCode::AUTO;
  catch_interrupt(note_interrupt);
  const std::vector<std::string> image_paths = source_images(request, settings.source_drive);
  if (request.list) return list_diskette(console, image_paths, settings, request.json);
  if (!request.export_path.empty()) return export_image(console, image_paths, request.export_path);
  const std::string& report_path = request.damage_report_path;

  auto destination_prefix = settle_destination_prefix(dos_argument_count, dos_argument_vector, request.drives);
  if (!destination_prefix) {
    console.write(destination_prefix.error());
    return 1;
  }
  if (!request.quiet) show_banner(console, tarvexin::kanji_code_name(settings.kanji_code));
  if (interrupt_came()) return end_interrupted(console);

  // The DOS command line reads every diskette as the DOS program did: as a Diskette 2D.
  const std::optional<tarvexin::Image> image =
      drive_image(console, image_paths, false, true,
                  request.linux_face ? tarvexin::DisketteTypes::every : tarvexin::DisketteTypes::diskette_2d);
  if (!image) return 1;
  if (!report_path.empty() && damage_report_refused(console, *image, report_path)) return 1;
  const DosDestination files = dos_destination(*destination_prefix, request.drives);
  RunScreen run_screen(console, *destination_prefix, request.quiet);
  DamageReport damage;
  damage.images = image_paths;
  DamageScreen damage_screen(console, run_screen, *destination_prefix, request.quiet, damage);
  // Only a run that salvages or reports finds damage to show.
  const bool damage_shown = request.salvage || !report_path.empty();
  tarvexin::FileScreen& screen = damage_shown ? static_cast<tarvexin::FileScreen&>(damage_screen) : run_screen;
  settings.salvage = request.salvage;
  const auto converted =
      tarvexin::convert_to_files(*image, settings, {files.prefix, files.host_directory}, screen, &interrupted);
  int exit_code = 0;
  if (!converted) {
    report_error(console, converted.error(), *destination_prefix);
    exit_code = 1;
  } else if (interrupt_came()) {
    exit_code = end_interrupted(console);
  }
  damage_screen.run_ended();
  // Written whenever the run came to the data sets, also after an error.
  if (!report_path.empty() && damage.reached_data_sets && !write_damage_report(console, damage, report_path))
    exit_code = 1;
  return exit_code == 0 && damage.any_damage() ? 2 : exit_code;
}

}  // namespace

// The exit code is the run's; returning from main writes out and closes what is open. A shortage
// of memory anywhere on the host side (an image read into memory, a path) ends the run as the
// label area's shortage does, with its message, not with an abort.
int main(int argument_count, char** argument_vector) {
  Console console(console_code_from_environment());
  int exit_code = 1;
  try {
    exit_code = run(console, argument_count, argument_vector);
  } catch (const std::bad_alloc&) {
    console.write("プログラム実行に必要なメモリーが足りません\n"_text);
  }
  console.flush();
  return exit_code;
}
