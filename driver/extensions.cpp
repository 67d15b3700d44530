/*
 * Turns the command line into an ExtensionReading. split_line sorts the arguments into one
 * ExtensionLine: flags and values indexed by Extension, the images, the words left for the DOS
 * reading, and the first fault met. read_extensions then works on that line in a fixed order: a
 * natural-form image is taken out of the first place, help and version are answered, faults and
 * conflicts are refused, and the request is filled. map_image comes late because it may insert a
 * source among the DOS arguments, which source_alone_fault counts by place.
 */
#include "driver/extensions.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dos/dos_text.h"
#include "driver/report_file.h"
#include "tarvexin/tarvexin.h"

namespace {

// The values serve as indexes: image is 0 and sort_manifest is 16. A new enumerator needs a row at
// the same place in extension_names and a larger extension_count.
enum class Extension {
  image, list, json, utf8, quiet, no_clobber, export_image, code, help, version, salvage, damage_report, report,
  batch, jobs, force, sort_manifest,
};
// One more than the index of the last enumerator; it sizes the arrays of ExtensionLine.
constexpr std::size_t extension_count = 17;

struct ExtensionName {
  Extension extension;
  const char* name;   // the long form
  const char* alias;  // the short form, or nullptr
  bool takes_value;   // as "--name VALUE", "--name=VALUE" or "-x VALUE"
};

// The rows stand in the order of the enumerators, because name_of and the -jN form pick a row by
// index instead of searching for it.
constexpr ExtensionName extension_names[] = {
    {Extension::image, "--image", "-i", true},     {Extension::list, "--list", "-l", false},
    {Extension::json, "--json", nullptr, false},   {Extension::utf8, "--utf8", nullptr, false},
    {Extension::quiet, "--quiet", "-q", false},    {Extension::no_clobber, "--no-clobber", "-n", false},
    {Extension::export_image, "--export", nullptr, true},
    {Extension::code, "--code", nullptr, true},
    {Extension::help, "--help", "-h", false},      {Extension::version, "--version", nullptr, false},
    {Extension::salvage, "--salvage", nullptr, false}, {Extension::damage_report, "--damage-report", nullptr, true},
    {Extension::report, "--report", nullptr, true},
    {Extension::batch, "--batch", nullptr, true},  {Extension::jobs, "--jobs", "-j", true},
    {Extension::force, "--force", nullptr, false}, {Extension::sort_manifest, "--sort-manifest", nullptr, false},
};
// This catches a missing or surplus row, but not two rows that are swapped.
static_assert(std::size(extension_names) == extension_count);

// Extensions that cannot stand on one line together.
struct Conflict {
  // The test is symmetric; the order within a pair only decides which name the message puts first.
  Extension first;
  Extension second;
};
// The rows are tried from the top, so a line with several conflicts is refused for the earliest
// row that matches.
constexpr Conflict conflicts[] = {
    {Extension::utf8, Extension::list},
    {Extension::utf8, Extension::json},
    {Extension::export_image, Extension::list},
    {Extension::export_image, Extension::json},
    {Extension::export_image, Extension::utf8},
    // Salvage and its report belong to a conversion; a listing and an export show damage as read.
    {Extension::salvage, Extension::list},
    {Extension::salvage, Extension::json},
    {Extension::salvage, Extension::export_image},
    {Extension::damage_report, Extension::list},
    {Extension::damage_report, Extension::json},
    {Extension::damage_report, Extension::export_image},
    // A batch names its images itself, writes every file of them and records their damage in its
    // manifest.
    {Extension::batch, Extension::image},
    {Extension::batch, Extension::list},
    {Extension::batch, Extension::json},
    {Extension::batch, Extension::export_image},
    {Extension::batch, Extension::damage_report},
    {Extension::batch, Extension::no_clobber},
    {Extension::batch, Extension::report},
};

// Extensions that mean something beside --batch alone.
constexpr Extension batch_extensions[] = {Extension::jobs, Extension::force, Extension::sort_manifest};

constexpr std::size_t index_of(Extension extension) { return static_cast<std::size_t>(extension); }

const char* name_of(Extension extension) { return extension_names[index_of(extension)].name; }

// The match is exact and respects case, so "--LIST" or a shortened "--li" is unknown. The pointer
// leads into the static table and stays valid.
const ExtensionName* extension_named(std::string_view word) {
  for (const ExtensionName& known : extension_names)
    if (word == known.name || (known.alias != nullptr && word == known.alias)) return &known;
  return nullptr;
}

using Message = LineFault;

// The words are copied into strings, so the fault does not depend on the views it was made from.
// They fill the %s places of the text in order.
Message message(EnglishText text, std::string_view first = {}, std::string_view second = {}) {
  return {text, std::string(first), std::string(second)};
}

struct ExtensionLine {
  std::array<bool, extension_count> given{};
  std::array<std::string, extension_count> values;
  std::vector<std::string> images;  // every -i, in the order given
  // Place 0 is the program name, so the first DOS argument is at 1. The pointers are borrowed from
  // the argument vector or point to every_data_set_of_a.
  std::vector<char*> dos_arguments;
  // The first thing wrong with the line.
  std::optional<Message> fault;
  // An image found in first place sets this too, without any "-" on the line. It becomes the
  // request's linux_face.
  bool any_extension = false;  // an argument that begins with "-" was taken as one
};

// Later faults are dropped, so the message concerns the leftmost one. Splitting goes on after a
// fault, which lets a --help further along still be seen.
void note_fault(ExtensionLine& line, Message message) {
  if (!line.fault) line.fault = std::move(message);
}

void read_value(ExtensionLine& line, const ExtensionName& known, std::string_view value) {
  // Both "--code=" and a "--code" that ends the line arrive here as an empty value.
  if (value.empty()) {
    note_fault(line, message(english("%s needs a value (tarvexin --help shows the usage)\n"), known.name));
    return;
  }
  // Each -i is another image of the source's diskette.
  if (known.extension == Extension::image) line.images.emplace_back(value);
  std::string& held = line.values[index_of(known.extension)];
  // Empty values were turned away above, so a held text that is not empty means an earlier value
  // was read. Repeated images are allowed: this slot keeps the last one, while line.images keeps
  // them all.
  if (!held.empty() && known.extension != Extension::image)
    note_fault(line, message(english("%s is given twice\n"), known.name));
  held = value;
}

// A word that begins with "-" is an option, but "-" alone (standard output as the destination).
bool option_word(std::string_view argument) { return argument.size() >= 2 && argument[0] == '-'; }

// Walks the words once from the left. Nothing is refused here: faults are noted in the line, and
// read_extensions decides when they count.
ExtensionLine split_line(int argument_count, char** argument_vector) {
  ExtensionLine line;
  line.dos_arguments.push_back(argument_vector[0]);
  bool dos_only = false;
  for (int i = 1; i < argument_count; ++i) {
    const std::string_view argument = argument_vector[i];
    // After a "--" alone, even a word that begins with "-" is passed on: "-- -x" leaves "-x" as a
    // DOS argument.
    if (dos_only) {
      line.dos_arguments.push_back(argument_vector[i]);
      continue;
    }
    // This has to come before the option test, since "--" is two characters long and would be
    // looked up as an unknown option.
    if (argument == "--") {
      dos_only = true;
      line.any_extension = true;
      continue;
    }
    if (!option_word(argument)) {
      line.dos_arguments.push_back(argument_vector[i]);
      continue;
    }
    line.any_extension = true;
    const bool long_form = argument.starts_with("--");
    // Only long forms split at "=". For "--code=JEF" the sign is at 6, the word is "--code" and
    // the value starts at 7. The first "=" decides, so "--export=a=b" has the value "a=b"; "-i=x"
    // is looked up whole and is unknown.
    const std::size_t equals = long_form ? argument.find('=') : std::string_view::npos;
    const std::string_view word = argument.substr(0, equals);
    // -jN, as make takes it.
    if (!long_form && argument.size() > 2 && argument.starts_with("-j") && argument[2] >= '0' && argument[2] <= '9') {
      // For "-j8" the value is "8". "-j4x" also comes this way, and jobs_named turns it down later
      // under --batch.
      line.given[index_of(Extension::jobs)] = true;
      read_value(line, extension_names[index_of(Extension::jobs)], argument.substr(2));
      continue;
    }
    const ExtensionName* known = extension_named(word);
    if (known == nullptr) {
      note_fault(line, message(english("unknown option %s (tarvexin --help lists the options)\n"), word));
      continue;
    }
    // Set before the value is checked, so "--help=x" notes a fault and yet still gives the help.
    line.given[index_of(known->extension)] = true;
    if (!known->takes_value) {
      if (equals != std::string_view::npos) note_fault(line, message(english("%s takes no value\n"), known->name));
      continue;
    }
    // Without "=", the next word is the value whatever it looks like, and ++i keeps it from being
    // read again. So "--export -" takes "-", and "--code --list" takes "--list".
    if (equals != std::string_view::npos)
      read_value(line, *known, argument.substr(equals + 1));
    else
      read_value(line, *known, i + 1 < argument_count ? std::string_view(argument_vector[++i]) : std::string_view());
  }
  return line;
}

// The listing and the export read the source alone: a destination or a DOS option beside it
// has no meaning.
std::optional<Message> source_alone_fault(const ExtensionLine& line, Extension extension) {
  // The program name is not counted. With the arguments "a:*" and "b:", the fault names "b:", at
  // place 2.
  const std::size_t dos_arguments = line.dos_arguments.size() - 1;
  for (std::size_t place = 1; place <= dos_arguments; ++place) {
    const char* argument = line.dos_arguments[place];
    if (place > 1 || argument[0] == '/')
      return message(english("%s takes a source alone, not %s\n"), name_of(extension), argument);
  }
  return std::nullopt;
}

// Looks only at the colon in second place, so "b:" and "b:*" both count; map_image checks the
// letter itself.
bool names_a_drive(std::string_view argument) { return argument.size() >= 2 && argument[1] == ':'; }

// A writable array, because dos_arguments holds char pointers. It has static lifetime, as the
// request still points to it after read_extensions returns.
char every_data_set_of_a[] = "a:*";

// The image a word in first place, where a source would stand, names: an existing file that is
// not a directory (the natural form), or for a listing or an export any word that names no drive
// and is no DOS option.
std::optional<std::string> image_in_first_place(const ExtensionLine& line, bool reads_source_alone) {
  // With -i given, the first word is a destination or a source and must not be taken for another
  // image.
  if (line.given[index_of(Extension::image)] || line.dos_arguments.size() < 2) return std::nullopt;
  const char* first = line.dos_arguments[1];
  if (names_a_drive(first)) return std::nullopt;
  struct stat status {};
  if (::stat(first, &status) == 0 && !S_ISDIR(status.st_mode)) return std::string(first);
  // The word need not exist here: a mistyped name for --list is still taken as the image, not as a
  // DOS argument.
  if (reads_source_alone && first[0] != '/') return std::string(first);
  return std::nullopt;
}

// The image stands in the drive the source names. With an image given, a first DOS argument that
// names no drive is what follows the source a:* (the destination, or an option).
void map_image(ExtensionLine& line, const std::string& image, DriveImages& drives) {
  // The size test comes first because place 1 may not exist. With "-i x.d88 out/" the arguments
  // become the program name, "a:*" and "out/", and the image goes to drive A.
  if (line.dos_arguments.size() == 1 || !names_a_drive(line.dos_arguments[1]))
    line.dos_arguments.insert(line.dos_arguments.begin() + 1, every_data_set_of_a);
  const std::string_view source = line.dos_arguments[1];
  const char letter = upper_case_letter(source[0]);
  // A source "b:*" gives 'B' - 'A' = 1, so the image goes to paths[1]. A letter outside A to P
  // leaves the drives as they are.
  if (letter >= 'A' && letter <= 'P') drives.paths[static_cast<std::size_t>(letter - 'A')] = image;
}

// /KC= among the DOS arguments (a source, which names a drive, is none).
bool kanji_code_option_given(const ExtensionLine& line) {
  for (std::size_t place = 1; place < line.dos_arguments.size(); ++place) {
    const std::string_view argument = line.dos_arguments[place];
    if (argument.size() >= 4 && equal_ignoring_case(argument.substr(0, 4), "/KC=")) return true;
  }
  return false;
}

// -j names a number of images at a time, 1 to 4096.
std::optional<int> jobs_named(std::string_view text) {
  // Four digits at most keep the sum below 10000, so it cannot overflow. Leading zeros count as
  // digits: "0004" is 4, "00004" is refused.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int jobs = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    jobs = jobs * 10 + (c - '0');
  }
  // Turns down 0 and the four-digit numbers from 4097 up.
  if (jobs < 1 || jobs > 4096) return std::nullopt;
  return jobs;
}

// The request keeps its defaults, so only kind and fault carry meaning in the result.
ExtensionReading refusal(Message fault) {
  ExtensionReading reading;
  reading.kind = ExtensionReading::Kind::fault;
  reading.fault = std::move(fault);
  return reading;
}

}  // namespace

// AUTO is matched here, and other names go to the library's lookup. An empty result means the name
// is unknown.
std::optional<tarvexin::KanjiCode> code_named(std::string_view name) {
  if (equal_ignoring_case(name, "AUTO")) return tarvexin::KanjiCode::AUTO;
  return tarvexin::kanji_code_named(name);
}

ExtensionReading read_extensions(int argument_count, char** argument_vector) {
  ExtensionLine line = split_line(argument_count, argument_vector);
  ExtensionReading reading;
  const bool reads_source_alone = line.given[index_of(Extension::list)] || line.given[index_of(Extension::json)] ||
                                  line.given[index_of(Extension::export_image)];
  // A batch's words are all images.
  const bool batch = line.given[index_of(Extension::batch)];
  if (std::optional<std::string> image = batch ? std::nullopt : image_in_first_place(line, reads_source_alone)) {
    // The list was empty until now, since image_in_first_place finds nothing when -i is given. The
    // image becomes the front one, which map_image receives.
    line.images.push_back(*image);
    line.values[index_of(Extension::image)] = std::move(*image);
    // From here on the word counts as -i, for the conflict table as well as for map_image.
    line.given[index_of(Extension::image)] = true;
    line.any_extension = true;
    // Moves a destination up to place 1: "x.d88 out/" leaves "out/", before which map_image then
    // inserts "a:*".
    line.dos_arguments.erase(line.dos_arguments.begin() + 1);
  }
  // Asked before the fault is looked at, so "--help --bogus" shows the help. Help also wins over
  // version.
  if (line.given[index_of(Extension::help)]) {
    reading.kind = ExtensionReading::Kind::help;
    return reading;
  }
  if (line.given[index_of(Extension::version)]) {
    reading.kind = ExtensionReading::Kind::version;
    return reading;
  }
  // Comes before the values are used, since after a fault they may be incomplete.
  if (line.fault) return refusal(std::move(*line.fault));
  for (const Conflict& conflict : conflicts)
    if (line.given[index_of(conflict.first)] && line.given[index_of(conflict.second)])
      return refusal(message(english("%s and %s cannot be used together\n"), name_of(conflict.first),
                             name_of(conflict.second)));

  FrontEndRequest& request = reading.request;
  if (line.given[index_of(Extension::code)]) {
    const std::string& name = line.values[index_of(Extension::code)];
    // An unknown name is refused right below, so an empty code in a finished request means that
    // --code was not given.
    request.code = code_named(name);
    if (!request.code)
      return refusal(message(english("--code takes JEF, KEIS, EJSE, INTERNAL, BINARY or AUTO, not %s\n"), name));
    if (kanji_code_option_given(line))
      return refusal(message(english("%s and %s cannot be used together\n"), "--code", "/KC="));
  }
  request.json = line.given[index_of(Extension::json)];
  // --json implies the listing, so the checks for request.list cover both.
  request.list = line.given[index_of(Extension::list)] || request.json;
  if (request.list)
    if (std::optional<Message> fault = source_alone_fault(line, Extension::list)) return refusal(std::move(*fault));
  if (line.given[index_of(Extension::export_image)]) {
    if (std::optional<Message> fault = source_alone_fault(line, Extension::export_image))
      return refusal(std::move(*fault));
    request.export_path = line.values[index_of(Extension::export_image)];
  }
  if (line.given[index_of(Extension::report)]) {
    request.report_path = line.values[index_of(Extension::report)];
    if (!report_kind(request.report_path))
      return refusal(message(english("--report takes a file whose name ends in .html or .svg, not %s\n"),
                             request.report_path));
  }
  // The conflict table has already ruled out images, listings and exports here, so neither branch
  // further down changes the DOS arguments of a batch.
  if (batch) {
    request.batch_directory = line.values[index_of(Extension::batch)];
    if (line.given[index_of(Extension::jobs)]) {
      const std::string& jobs = line.values[index_of(Extension::jobs)];
      request.jobs = jobs_named(jobs);
      if (!request.jobs) return refusal(message(english("-j takes a number of images at a time, 1 to 4096, not %s\n"), jobs));
    }
    request.force = line.given[index_of(Extension::force)];
    request.sort_manifest = line.given[index_of(Extension::sort_manifest)];
  } else {
    for (const Extension extension : batch_extensions)
      if (line.given[index_of(extension)])
        return refusal(message(english("%s is an option of --batch\n"), name_of(extension)));
  }
  if (line.given[index_of(Extension::image)]) {
    // Only the first image is put in the drive; the others travel in request.images.
    map_image(line, line.images.front(), request.drives);
  } else if (reads_source_alone && line.dos_arguments.size() == 1) {
    // As --help says: drive A's diskette, when TARVEXIN_A names one.
    const char* drive_a = std::getenv("TARVEXIN_A");
    // An unset and an empty variable count the same. Its path is not stored in the request here;
    // only its presence is checked.
    if (drive_a == nullptr || *drive_a == '\0')
      return refusal(message(english("no image to read: name one with -i IMAGE or TARVEXIN_A\n")));
    line.dos_arguments.push_back(every_data_set_of_a);
  }
  // Moved only now, because map_image above still reads the front image.
  request.images = std::move(line.images);
  request.salvage = line.given[index_of(Extension::salvage)];
  request.damage_report_path = line.values[index_of(Extension::damage_report)];
  request.utf8_text = line.given[index_of(Extension::utf8)];
  request.quiet = line.given[index_of(Extension::quiet)];
  request.no_clobber = line.given[index_of(Extension::no_clobber)];
  request.linux_face = line.any_extension;
  request.dos_arguments = std::move(line.dos_arguments);
  // The null pointer goes in last, since the loops above go by the vector's size and would take it
  // for an argument.
  request.dos_arguments.push_back(nullptr);
  return reading;
}
