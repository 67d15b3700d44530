#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "diskette/disk_bios.h"
#include "driver/command_line.h"
#include "convert/conversion_settings.h"
#include "driver/destination.h"
#include "driver/export.h"
#include "driver/extensions.h"
#include "driver/listing.h"
#include "driver/screens.h"
#include "labels/directory_scan.h"
#include "labels/label_area.h"
#include "platform/console.h"
#include "platform/process.h"
#include "base/sjis_literal.h"

// The keyboard-interrupt handler, run on the main path once Ctrl-C has come.
[[noreturn]] void on_interrupt(int) {
  write_console("\n中断します\n"_sjis);
  set_console_state(0);
  end_process(1);
}

// A shortage of memory anywhere on the host side (an image read into memory, a path) ends the
// run as the label area's shortage does, with its message, not with an abort.
int main(int argument_count, char** argument_vector) try {
  FrontEndRequest request = read_extensions(argument_count, argument_vector);
  const int dos_argument_count = static_cast<int>(request.dos_arguments.size()) - 1;
  char** dos_argument_vector = request.dos_arguments.data();
  if (parse_command_line(dos_argument_count, dos_argument_vector) != 0) {
    show_usage();
    end_process(1);
  }
  install_keyboard_interrupt_handler(on_interrupt);
  if (request.list) list_diskette(conversion_settings.source_drive, conversion_settings.name_pattern, request.json);
  if (!request.export_path.empty()) export_diskette(conversion_settings.source_drive, request.export_path);
  const std::string destination_prefix = settle_destination_prefix(dos_argument_count, dos_argument_vector);

  if (!conversion_settings.quiet) {
    write_console("\n TARVEXIN (IBMﾌｫｰﾏｯﾄ ==> MS-DOS ﾌｧｲﾙｺﾝﾊﾞｰﾀｰ)  (FMR/Panacom-M)  Ver. 2.00\n"_sjis);
    format_console("   (漢字ｺｰﾄﾞ : %s)\n\n"_sjis, kanji_code_names[static_cast<int>(conversion_settings.kanji_code)]);
  }
  poll_keyboard_interrupt();

  std::int16_t data_sector_size = 0;
  std::int16_t label_extension_count = 0;
  load_label_area(conversion_settings.source_drive, data_sector_size, label_extension_count);
  set_console_state(1);
  scan_data_sets(conversion_settings.source_drive, conversion_settings.name_pattern, destination_prefix.c_str(),
                 data_sector_size, label_extension_count);
  std::free(conversion_settings.label_area);
  conversion_settings.label_area = nullptr;
  set_console_state(0);
  poll_keyboard_interrupt();
  end_process(0);
} catch (const std::bad_alloc&) {
  write_console("プログラム実行に必要なメモリーが足りません\n"_sjis);
  end_process(1);
}
