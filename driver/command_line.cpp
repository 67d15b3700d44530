/*
 * Reads the KC environment variable and then the arguments into the conversion settings, and tells
 * what kind of run was asked for. The first argument must be a drive letter from A to P and a
 * colon, with the data set name after it; the later ones go through apply_option in order, and the
 * first fault ends the reading. Each option is applied as it is met, so the settings can be partly
 * changed when a fault comes back.
 */
#include "driver/command_line.h"

#include <cstdlib>
#include <cstring>

#include "base/exchange_labels.h"
#include "dos/dos_text.h"
#include "driver/destination.h"

namespace {

constexpr int most_arguments = 5;
constexpr int name_width = data_set_name_width;

struct Fault {
  SystemText dos;
  EnglishText linux;
};
constexpr Fault parameter_fault{"パラメータの指定に誤りがあります\n"_text,
                                english("too many parameters: at most a source, a destination and three options\n")};
constexpr Fault option_fault{"オプションパラメータの記述に誤りがあります\n"_text, english("the option %s is wrong\n")};
constexpr Fault drive_number_fault{"転送元ドライブ番号の指定に誤りがあります\n"_text,
                                   english("the source %s names no drive: a drive letter and a colon come first (a:*)\n")};
constexpr Fault not_floppy_fault{"転送元ドライブが１ＭＢフロッピーではありません\n"_text,
                                 english("the source drive of %s holds no diskette image (-i IMAGE, or TARVEXIN_x)\n")};

CommandLineReading refusal(const Fault& fault, const char* argument = "") {
  return {CommandLineReading::Kind::fault, fault.dos, fault.linux, argument};
}

// Fills name_width characters and a terminator, so the pattern needs name_width + 1 bytes. A
// longer name is cut, a shorter one padded with blanks. An empty name becomes all question marks,
// and ab*c becomes AB and question marks to the end, what follows the star being dropped.
void build_name_pattern(const char* name, char* pattern) {
  std::size_t length = std::strlen(name);
  if (length > name_width) length = name_width;
  std::memset(pattern, ' ', name_width);
  std::memcpy(pattern, name, length);
  if (length == 0) pattern[0] = '*';
  for (int i = 0; i < name_width; ++i) {
    if (pattern[i] == '*') {
      std::memset(pattern + i, '?', name_width - i);
      break;
    }
    pattern[i] = upper_case_letter(pattern[i]);
  }
  pattern[name_width] = '\0';
}

// One argument after the first, by the option rules; place counts from 1. False for a fault.
bool apply_option(const char* argument, int place, const DriveImages& drives, tarvexin::ConversionSettings& settings,
                  bool& code_given) {
  // An absolute host path begins with the same slash as an option, so in second place it is tested
  // for before the options are. In places 3 to 5 a word without a slash is a fault.
  if (argument[0] != '/' || (place == 2 && is_absolute_host_destination(argument, drives)))
    return place == 2;  // the destination, settled by the driver
  // An unknown code name falls through to the switch, which passes K over: the code set before
  // stays, and there is no fault.
  if (std::strlen(argument) > 4 && equal_ignoring_case(std::string_view(argument, 4), "/KC=")) {
    if (const std::optional<tarvexin::KanjiCode> code = tarvexin::kanji_code_named(argument + 4)) {
      settings.kanji_code = *code;
      code_given = true;
      return true;
    }
  }
  switch (upper_case_letter(argument[1])) {
    case 'A':
      settings.append = true;
      return true;
    case 'S':
      settings.keep_trailing_spaces = true;
      // /S1 also omits the line end, /S and /S0 do not, and /S2 is a fault. Characters after the
      // third are not looked at.
      if (argument[2] == '1') settings.omit_line_end = true;
      return argument[2] == '1' || argument[2] == '\0' || argument[2] == '0';
    default:
      return true;  // any other option is passed over without a word
  }
}

}  // namespace

CommandLineReading parse_command_line(int argument_count, char** argument_vector, const DriveImages& drives,
                                      tarvexin::ConversionSettings& settings) {
  const int arguments = argument_count - 1;
  char** argument = argument_vector + 1;  // argument[0] is the first word after the program name

  settings.kanji_code = tarvexin::KanjiCode::JEF;
  bool code_given = false;
  if (const char* kc = std::getenv("KC"))
    if (const std::optional<tarvexin::KanjiCode> code = tarvexin::kanji_code_named(kc)) {
      settings.kanji_code = *code;
      code_given = true;
    }

  // Tested before the count, so /H in first place wins however many arguments follow it.
  if (arguments >= 1 && equal_ignoring_case(argument[0], "/H")) return {CommandLineReading::Kind::examples};
  if (arguments == 0) return {CommandLineReading::Kind::usage};
  if (arguments > most_arguments) return refusal(parameter_fault);

  const char* source = argument[0];
  if (source[0] == '\0' || source[1] != ':') return refusal(drive_number_fault, source);
  const char letter = upper_case_letter(source[0]);
  if (letter < 'A' || letter > 'P') return refusal(drive_number_fault, source);
  const int drive = letter - 'A';
  if (drive_mapping(drive, drives).kind != DriveKind::image) return refusal(not_floppy_fault, source);

  settings.source_drive = drive;
  build_name_pattern(source + 2, settings.name_pattern);
  // apply_option only turns these on, so they are cleared before the options are read.
  settings.append = false;
  settings.keep_trailing_spaces = false;
  settings.omit_line_end = false;

  for (int place = 2; place <= arguments; ++place)
    if (!apply_option(argument[place - 1], place, drives, settings, code_given))
      return refusal(option_fault, argument[place - 1]);
  CommandLineReading reading;
  reading.code_given = code_given;
  return reading;
}
