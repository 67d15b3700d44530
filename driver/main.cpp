#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_file.h"
#include "driver/batch.h"
#include "driver/command_line.h"
#include "driver/damage_report.h"
#include "driver/destination.h"
#include "driver/export.h"
#include "driver/extensions.h"
#include "driver/linux_reports.h"
#include "driver/listing.h"
#include "driver/progress_line.h"
#include "driver/report_file.h"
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
  if (console.linux_face())
    console.message(english("interrupted\n"));
  else
    console.write(interrupted_message);
  return 1;
}

// Standard output took what was asked of it, or the run ends with 1 after the message.
int standard_output_result(Console& console, bool written) {
  if (written) return 0;
  report_standard_output_failure(console, errno);
  return 1;
}

// The pattern of the source as the user typed it, after its drive.
std::string typed_pattern(const FrontEndRequest& request) {
  const std::string source = request.dos_arguments.size() > 2 ? request.dos_arguments[1] : "a:*";
  return source.size() > 2 ? source.substr(2) : "*";
}

int no_data_set_matches(Console& console, const FrontEndRequest& request) {
  console.message(english("no data set matches %s\n"), {HostText{typed_pattern(request)}});
  return 1;
}

// How an image is read: every revolution of a flux capture or enough of them; whether its sectors
// are asked for (its failure is then a drive not ready too); a progress line while it is decoded;
// the diskette types a raw dump may be.
struct ImageUse {
  bool every_revolution;
  bool sectors_asked;
  bool progress;
  tarvexin::DisketteTypes types = tarvexin::DisketteTypes::every;
};

// The image in a drive, read at its first use, or nothing after what its failure shows: the
// image diagnostic, and for a read of its sectors "drive not ready", as the disk BIOS gave it.
// Several images of the diskette are read as one; two of other diskettes are refused.
std::optional<tarvexin::Image> drive_image(Console& console, const std::vector<std::string>& paths, const ImageUse& use) {
  ProgressLine progress(console, use.progress);
  tarvexin::OpenOptions options{
      .every_revolution = use.every_revolution, .diskette_types = use.types, .stop = &interrupted};
  if (use.progress)
    options.track_read = [&](int tracks_read, int tracks) {
      progress.show(english("reading the image: track %d of %d"), {tracks_read, tracks});
    };
  auto image = tarvexin::open_images(paths, options);
  progress.finish();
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
  // The Linux command line's diagnostic says it all; the DOS one goes on as the drive did.
  if (use.sectors_asked && !console.linux_face()) report_disk_error(console, not_ready_status);
  return std::nullopt;
}

// The report of the image, once the run's work on it is done, whatever came of it: the run's exit
// code, or 1 when the report could not be written.
int with_report(Console& console, const tarvexin::Image& image, const std::string& report_path, int exit_code,
                const EveryDataSet* listed = nullptr) {
  if (report_path.empty()) return exit_code;
  if (interrupt_came()) return end_interrupted(console);
  if (write_report(console, image, report_path, &interrupted, listed)) return exit_code;
  return interrupt_came() ? end_interrupted(console) : 1;
}

int list_diskette(Console& console, const std::vector<std::string>& image_paths,
                  const tarvexin::ConversionSettings& settings, const FrontEndRequest& request) {
  const bool json = request.json;
  // The text fits a terminal's columns; to a pipe or a file it is written whole.
  const std::size_t width = terminal_columns(STDOUT_FILENO);
  const std::optional<tarvexin::Image> image =
      drive_image(console, image_paths, {true, true, progress_wanted(console, request.quiet)});
  if (!image) return 1;
  const EveryDataSet listing = tarvexin::list(*image, settings.name_pattern, &interrupted);
  // A listing of every data set is the one the report's page shows.
  const EveryDataSet* every_data_set =
      std::string_view(settings.name_pattern) == "????????" ? &listing : nullptr;
  bool written = false;
  if (!listing) {
    // A diskette whose labels cannot be read is still described, as the image holds it.
    const std::string reason = not_exchange_reason(listing.error());
    if (reason.empty()) {
      report_error(console, listing.error(), {});
      if (listing.error().kind == tarvexin::Error::Kind::stopped) return 1;
      return with_report(console, *image, request.report_path, 1, every_data_set);
    }
    const tarvexin::ImageDescription description = tarvexin::describe(*image);
    written = json ? console.write_standard_output(description_json(description, reason))
                   : console.write_standard_output(description_text(description, reason, width));
  } else {
    written = json ? console.write_standard_output(listing_json(*listing))
                   : console.write_standard_output(listing_text(*listing, width));
  }
  return with_report(console, *image, request.report_path, standard_output_result(console, written), every_data_set);
}

// DEST "-": the one data set the pattern matches, converted onto standard output.
int convert_to_standard_output(Console& console, const std::vector<std::string>& image_paths,
                               const FrontEndRequest& request,
                               const tarvexin::ConversionSettings& settings) {
  const std::optional<tarvexin::Image> image =
      drive_image(console, image_paths, {false, true, progress_wanted(console, request.quiet)});
  if (!image) return 1;
  auto listing = tarvexin::list(*image, settings.name_pattern, &interrupted);
  if (!listing) {
    report_error(console, listing.error(), {});
    return 1;
  }
  if (listing->data_sets.empty()) return no_data_set_matches(console, request);
  if (listing->data_sets.size() > 1) {
    console.message(english("%s matches %lu data sets, and the standard output takes one\n"),
                    {HostText{typed_pattern(request)}, static_cast<unsigned long>(listing->data_sets.size())});
    return 1;
  }
  const std::string& name = listing->data_sets.front().name;
  bool written = true;
  const tarvexin::Sink to_standard_output = [&](std::span<const std::uint8_t> bytes) {
    written = console.write_standard_output(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return written;
  };
  const auto converted = tarvexin::convert(*image, name, settings, to_standard_output, &interrupted);
  if (!written) return standard_output_result(console, false);
  if (!converted) {
    if (converted.error().kind == tarvexin::Error::Kind::label_refused) {
      console.message(english("the data set label of %s is not valid: the data set is passed over\n"),
                      {ShiftJisText{screen_name(name)}});
      return 1;
    }
    report_error(console, converted.error(), "-", name);
    if (converted.error().kind == tarvexin::Error::Kind::stopped) return 1;
    return with_report(console, *image, request.report_path, 1);
  }
  return with_report(console, *image, request.report_path, 0);
}

int export_image(Console& console, const std::vector<std::string>& image_paths, const FrontEndRequest& request) {
  const std::string& path = request.export_path;
  if (export_refused(console, image_paths, path)) return 1;
  // No sector is asked for: an image that cannot be read ends with its diagnostic alone.
  const std::optional<tarvexin::Image> image =
      drive_image(console, image_paths, {true, false, progress_wanted(console, request.quiet)});
  if (!image) return 1;
  if (interrupt_came()) return end_interrupted(console);
  return with_report(console, *image, request.report_path, export_diskette(console, *image, path) ? 0 : 1);
}

int batch(Console& console, const FrontEndRequest& line) {
  const Result<BatchRequest, LineFault> request = batch_request(line);
  if (!request) {
    const LineFault& fault = request.error();
    console.message(fault.text, {HostText{fault.first}, HostText{fault.second}});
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
  if (extensions.kind != ExtensionReading::Kind::run || extensions.request.linux_face)
    console.speak(locale_speech_from_environment());
  switch (extensions.kind) {
    case ExtensionReading::Kind::help: return standard_output_result(console, show_help(console));
    case ExtensionReading::Kind::version: return standard_output_result(console, show_version(console));
    case ExtensionReading::Kind::fault: {
      const LineFault& fault = extensions.fault;
      console.message(fault.text, {HostText{fault.first}, HostText{fault.second}});
      return 1;
    }
    case ExtensionReading::Kind::run: break;
  }
  const FrontEndRequest& request = extensions.request;
  if (!request.batch_directory.empty()) return batch(console, request);
  const int dos_argument_count = static_cast<int>(request.dos_arguments.size()) - 1;
  char** dos_argument_vector = extensions.request.dos_arguments.data();
  tarvexin::ConversionSettings settings;
  settings.utf8_text = request.utf8_text;
  settings.no_clobber = request.no_clobber;
  const CommandLineReading command_line =
      parse_command_line(dos_argument_count, dos_argument_vector, request.drives, settings);
  switch (command_line.kind) {
    case CommandLineReading::Kind::usage:
      if (!request.linux_face) {
        show_usage(console);
        return 1;
      }
      console.message(english("no image given: tarvexin IMAGE [DEST], or -i IMAGE (tarvexin --help shows the usage)\n"));
      return 1;
    case CommandLineReading::Kind::examples: show_examples(console); return 0;
    case CommandLineReading::Kind::fault:
      if (request.linux_face)
        console.message(command_line.linux_fault, {HostText{command_line.argument}});
      else
        console.write(command_line.fault);
      return 1;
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
  if (!request.report_path.empty() && written_file_refused(console, "--report", image_paths, request.report_path))
    return 1;
  if (request.list) return list_diskette(console, image_paths, settings, request);
  if (!request.export_path.empty()) return export_image(console, image_paths, request);
  const std::string& report_path = request.damage_report_path;

  const bool to_standard_output = request.linux_face && dos_argument_count >= 3 &&
                                  std::strcmp(dos_argument_vector[2], "-") == 0;
  if (to_standard_output) return convert_to_standard_output(console, image_paths, request, settings);
  auto destination_prefix =
      settle_destination_prefix(dos_argument_count, dos_argument_vector, request.drives, request.linux_face);
  if (!destination_prefix) {
    if (request.linux_face)
      console.message(destination_prefix.error().linux, {HostText{dos_argument_vector[2]}});
    else
      console.write(destination_prefix.error().dos);
    return 1;
  }
  if (!request.quiet) show_banner(console, tarvexin::kanji_code_name(settings.kanji_code));
  if (interrupt_came()) return end_interrupted(console);

  // The DOS command line reads every diskette as the DOS program did: as a Diskette 2D.
  const std::optional<tarvexin::Image> image = drive_image(
      console, image_paths,
      {false, true, progress_wanted(console, request.quiet),
       request.linux_face ? tarvexin::DisketteTypes::every : tarvexin::DisketteTypes::diskette_2d});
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
  bool stopped = false;
  if (!converted) {
    report_error(console, converted.error(), *destination_prefix, run_screen.current());
    exit_code = 1;
    stopped = converted.error().kind == tarvexin::Error::Kind::stopped;
  } else if (interrupt_came()) {
    exit_code = end_interrupted(console);
    stopped = true;
  } else if (request.linux_face && !run_screen.any_data_set()) {
    // Labels without lengths match and show no line: only the listing tells them.
    const auto listing = tarvexin::list(*image, settings.name_pattern, &interrupted);
    if (listing && listing->data_sets.empty()) exit_code = no_data_set_matches(console, request);
  }
  damage_screen.run_ended();
  // Written whenever the run came to the data sets, also after an error.
  if (!report_path.empty() && damage.reached_data_sets && !write_damage_report(console, damage, report_path))
    exit_code = 1;
  // The scan went on past a data set whose file could not be opened; the run did not do all.
  if (exit_code == 0 && run_screen.any_not_opened()) exit_code = 1;
  if (exit_code == 0 && damage.any_damage()) exit_code = 2;
  return stopped ? exit_code : with_report(console, *image, request.report_path, exit_code);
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
    if (console.linux_face())
      console.message(english("not enough memory to run the program\n"));
    else
      console.write("プログラム実行に必要なメモリーが足りません\n"_text);
  }
  console.flush();
  return exit_code;
}
