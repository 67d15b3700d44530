#include "convert/data_set_transfer.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "convert/data_set_label.h"
#include "convert/record_text.h"
#include "diskette/disk_bios.h"
#include "convert/conversion_settings.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/process.h"
#include "base/sjis_literal.h"

namespace {

// DOS date word: years since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4. Two-digit
// years 80 to 99 are 1980 to 1999; 00 to 79 are 2000 to 2079.
constexpr std::uint16_t dos_date_word(int two_digit_year, int month, int day) {
  const int years_since_1980 = two_digit_year >= 80 ? two_digit_year - 80 : two_digit_year + 20;
  return static_cast<std::uint16_t>((years_since_1980 & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

// DOS time word: hours in bits 11 to 15, minutes in 5 to 10, seconds / 2 in 0 to 4.
constexpr std::uint16_t dos_time_word(int hours, int minutes, int seconds) {
  return static_cast<std::uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}

static_assert(dos_date_word(91, 3, 15) == (11 << 9 | 3 << 5 | 15));
static_assert(dos_time_word(0, 0, 2) == 0x0001);

// dos_text: lines with CR LF ends in a file that may end in a Ctrl-Z; UTF-8 text, like binary
// records, goes to the file byte for byte and is appended after its last byte.
DosStream* open_output_file(const char* destination_prefix, const char* name, bool dos_text) {
  if (!conversion_settings.append) return dos_open_stream(destination_prefix, name, dos_text ? "wt" : "wb");
  if (!dos_text) return dos_open_stream(destination_prefix, name, "a+b");
  DosStream* file = dos_open_stream(destination_prefix, name, "r+t");
  return file != nullptr ? file : dos_open_stream(destination_prefix, name, "wt");
}

// Text lines go after the existing text: a Ctrl-Z left at the end (one was removed on opening)
// is overwritten; on an empty file both requests are refused and writing starts at the start.
void position_for_append(DosStream* file) {
  dos_seek_from_end(file, -1);
  if (dos_read_char(file) == -1) {
    dos_clear_state(file);
    dos_seek_from_end(file, -1);
  } else {
    dos_seek_from_end(file, 0);
  }
}

// The block also goes back when the process ends inside a data set, so that a harness that
// turns that end into a return keeps no memory of it.
struct FreeMemory {
  void operator()(std::uint8_t* memory) const { std::free(memory); }
};
using Buffer = std::unique_ptr<std::uint8_t[], FreeMemory>;

[[noreturn]] void report_write_failure(const std::string& shown_path) {
  format_console("ファイルに書き込めません : %s \n"_sjis, shown_path.c_str());
  end_process(1);
}

// "\e[7D(%5d)" after every record: back over the counter and write it anew. The count only
// ever grows by one, so its text is kept and counted up in place, as %5d would write it.
struct RecordCounter {
  char text[24] = "\x1b[7D(    0)";
  int first_digit = 9;  // where the digits begin; five columns, more when the count needs them
  int end = 10;         // the place of the closing parenthesis
};

void show_record_count(const RecordCounter& counter) {
  if (!conversion_settings.quiet) write_console({counter.text, static_cast<std::size_t>(counter.end) + 1});
}

void count_up(RecordCounter& counter) {
  int at = counter.end - 1;
  while (at >= counter.first_digit && counter.text[at] == '9') counter.text[at--] = '0';
  if (at >= counter.first_digit) {
    ++counter.text[at];
    return;
  }
  if (counter.first_digit > 5) {  // a blank column becomes the new leading digit
    counter.text[--counter.first_digit] = '1';
    return;
  }
  // all columns taken: the text grows by one digit
  for (int i = counter.end; i >= counter.first_digit; --i) counter.text[i + 1] = counter.text[i];
  counter.text[counter.first_digit] = '1';
  counter.text[++counter.end + 1] = '\0';
}

}  // namespace

void convert_data_set(int drive_index, const char* pattern, const char* destination_prefix, const char* name,
                      const std::uint8_t* label, std::int16_t data_sector_size) {
  DataSetLabel data_set{};
  const LabelVerdict verdict = parse_data_set_label(pattern, name, label, data_sector_size, data_set);
  if (verdict == LabelVerdict::pass_over) return;
  // For the messages: the name as the screen may show it, and in front of it the destination as
  // the user gave it (Shift_JIS lead bytes or UTF-8 among it, which the screen form would garble).
  const std::string shown_name = screen_text(name);
  const std::string shown_path = host_text(destination_prefix) + shown_name;
  if (verdict == LabelVerdict::refuse) {
    format_console("データセットラベルが不正です : %s \n"_sjis, shown_name.c_str());
    return;
  }

  const bool text = conversion_settings.kanji_code != KanjiCode::BINARY;
  const bool dos_text = text && !conversion_settings.utf8_text;
  DosStream* file = open_output_file(destination_prefix, name, dos_text);
  if (file == nullptr) {
    format_console("ファイルがオープン出来ません : %s \n"_sjis, shown_path.c_str());
    return;
  }
  if (conversion_settings.append && dos_text) position_for_append(file);

  const std::int32_t record_length = data_set.record_length;
  // A line is made in the file's buffer, with room for each of its line ends to become two bytes.
  const RecordTextForm form{.code = conversion_settings.kanji_code,
                            .keep_trailing_spaces = conversion_settings.keep_trailing_spaces,
                            .omit_line_end = conversion_settings.omit_line_end,
                            .utf8 = conversion_settings.utf8_text};
  const std::size_t line_room = 2 * line_buffer_size(record_length, form);
  const bool room = !text || dos_text_room(file, line_room) != nullptr;
  // Zeroed: a sector of the label cylinders is shorter than a data sector, and what it lacks of
  // its place in the block must not show what the memory held before.
  Buffer block(!room ? nullptr
                     : static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(data_set.sectors_per_block),
                                                              static_cast<std::size_t>(data_sector_size))));
  if (block == nullptr) {
    write_console("実行に必要なメモリーが足りません\n"_sjis);
    end_process(1);
  }

  std::int32_t record_count = 0;
  RecordCounter counter;
  SectorAddress current;
  current.number = data_set.extent_begin.number;
  address_from_number(current);
  if (!conversion_settings.quiet) format_console("%20s   変換中       "_sjis, shown_name.c_str());
  show_record_count(counter);

  if (!data_set_is_empty(data_set)) {
    for (;;) {
      for (int sector = 0; sector < data_set.sectors_per_block; ++sector) {
        read_sector(drive_index, current, block.get() + sector * data_sector_size);
        advance_address(current);
      }
      const bool last_block = is_last_block(data_set, current);
      const std::int32_t records = records_in_block(data_set, last_block);
      for (std::int32_t index = 0; index < records; ++index) {
        const std::uint8_t* record = block.get() + index * record_length;
        bool written;
        if (text) {
          std::uint8_t* line = dos_text_room(file, line_room);
          written = dos_put_text(file, convert_record_text(record, static_cast<std::int16_t>(record_length), line, form));
        } else {
          written = dos_write_bytes(file, record, static_cast<std::size_t>(record_length));
        }
        if (!written) report_write_failure(shown_path);
        ++record_count;
        count_up(counter);
        show_record_count(counter);
        poll_keyboard_interrupt();
      }
      if (last_block) break;
    }
  }

  if (!dos_close(file)) report_write_failure(shown_path);
  block.reset();
  if (!conversion_settings.quiet) format_console("\x1b[13Dレコード数 : %5d\n"_sjis, record_count);
  if (data_set.creation_date != 0) stamp_file_date(destination_prefix, name, data_set.creation_date);
}

void stamp_file_date(const char* destination_prefix, const char* name, std::int32_t date) {
  const int handle = dos_open_handle(destination_prefix, name);
  if (handle < 0) {
    write_standard_output("setftime err\n");
    return;
  }
  dos_set_file_date_time(handle, dos_date_word(date / 10000, date / 100 % 100, date % 100), dos_time_word(0, 0, 2));
  dos_close_handle(handle);
}
