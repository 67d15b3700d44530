#include "driver/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diskette/disk_bios.h"
#include "convert/conversion_settings.h"
#include "driver/destination.h"
#include "driver/screens.h"
#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/process.h"
#include "base/sjis_literal.h"

namespace {

constexpr int most_arguments = 5;
constexpr int system_table_size = 200;
constexpr int floppy_table_offset = 0x30;
constexpr int name_width = 8;

[[noreturn]] void refuse(const char* message) {
  write_console(message);
  end_process(1);
}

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

// One argument after the first, by the option rules; place counts from 1.
void apply_option(const char* argument, int place) {
  if (argument[0] != '/' || (place == 2 && is_absolute_host_destination(argument))) {
    if (place == 2) return;  // the destination, settled by the driver
    refuse("オプションパラメータの記述に誤りがあります\n"_sjis);
  }
  KanjiCode code;
  if (std::strlen(argument) > 4 && equal_ignoring_case(std::string_view(argument, 4), "/KC=") &&
      kanji_code_named(argument + 4, code)) {
    conversion_settings.kanji_code = code;
    return;
  }
  switch (upper_case_letter(argument[1])) {
    case 'A':
      conversion_settings.append = true;
      return;
    case 'S':
      conversion_settings.keep_trailing_spaces = true;
      if (argument[2] == '1')
        conversion_settings.omit_line_end = true;
      else if (argument[2] != '\0' && argument[2] != '0')
        refuse("オプションパラメータの記述に誤りがあります\n"_sjis);
      return;
    default:
      return;  // any other option is passed over without a word
  }
}

}  // namespace

int parse_command_line(int argument_count, char** argument_vector) {
  const int arguments = argument_count - 1;
  char** argument = argument_vector + 1;  // argument[0] is the first word after the program name

  conversion_settings.kanji_code = KanjiCode::JEF;
  if (const char* kc = std::getenv("KC")) kanji_code_named(kc, conversion_settings.kanji_code);

  if (arguments >= 1 && equal_ignoring_case(argument[0], "/H")) {
    show_examples();
    end_process(0);
  }
  if (arguments == 0) return 1;
  if (arguments > most_arguments) refuse("パラメータの指定に誤りがあります\n"_sjis);

  const char* source = argument[0];
  if (source[0] == '\0' || source[1] != ':') refuse("転送元ドライブ番号の指定に誤りがあります\n"_sjis);
  const char letter = upper_case_letter(source[0]);
  if (letter < 'A' || letter > 'P') refuse("転送元ドライブ番号の指定に誤りがあります\n"_sjis);
  const int drive = letter - 'A';

  std::uint8_t system_table[system_table_size];
  query_system_table(system_table);
  if (system_table[floppy_table_offset + 2 * drive] != 0)
    refuse("転送元ドライブが１ＭＢフロッピーではありません\n"_sjis);

  conversion_settings.source_drive = drive;
  build_name_pattern(source + 2, conversion_settings.name_pattern);
  conversion_settings.append = false;
  conversion_settings.keep_trailing_spaces = false;
  conversion_settings.omit_line_end = false;

  for (int place = 2; place <= arguments; ++place) apply_option(argument[place - 1], place);
  return 0;
}
