/*
 * Turns error values into messages on the console. Each error kind selects a fixed text, and file
 * names, offsets and fault texts fill its placeholders. report_error takes the errors of a run and
 * hands a disk error's status to report_disk_error; if the error names a cut image, it calls
 * report_image_error first. On a console with the Linux face, report_image_error and report_error
 * pass their arguments to the linux_ counterparts and return before choosing a text here.
 */
#include "driver/reports.h"

#include <cerrno>
#include <cstring>

#include "driver/linux_reports.h"

namespace {

// Pairs the two encodings of one message for the console; the cast changes only the pointer's
// type, not the Shift_JIS bytes.
SystemText system_text(const tarvexin::Text& text) {
  return {reinterpret_cast<const unsigned char*>(text.shift_jis), text.utf8};
}

}  // namespace

void report_image_error(Console& console, const std::string& path, const tarvexin::ImageError& error) {
  if (console.linux_face()) return linux_report_image_error(console, path, error);
  using Kind = tarvexin::ImageError::Kind;
  // The two names can differ: given path "a" and refused_path "b", cannot_read and not_a_file show
  // "b", while the other messages show "a". An empty refused_path makes both "a".
  const HostText shown{path};
  // The file refused is the one named, or another of its set.
  const HostText refused{error.refused_path.empty() ? path : error.refused_path};
  switch (error.kind) {
    case Kind::cannot_read:
      console.format("イメージファイルを読めません : %s (%s)\n"_text, {refused, PlainText{std::strerror(error.host_error)}});
      return;
    case Kind::not_a_file:
      console.format("イメージファイルを読めません : %s (%s)\n"_text, {refused, PlainText{"not a regular file"}});
      return;
    case Kind::unknown_format: console.format("イメージファイルの形式が分かりません : %s\n"_text, {shown}); return;
    case Kind::unsupported:
      console.format("イメージファイルの形式に対応していません : %s (%s)\n"_text, {shown, system_text(error.fault)});
      return;
    case Kind::broken:
      // A fault inside a compressed stream has its place in the image unpacked, not in the file;
      // one in another file of a set names that file.
      if (!error.fault_file.empty())
        console.format("イメージファイルが壊れています : %s (オフセット %lu : %s : %s)\n"_text,
                       {shown, static_cast<unsigned long>(error.offset), HostText{error.fault_file},
                        system_text(error.fault)});
      else
        console.format(error.offset_in_unpacked_image ? "イメージファイルが壊れています : %s (展開後のオフセット %lu : %s)\n"_text
                                                      : "イメージファイルが壊れています : %s (オフセット %lu : %s)\n"_text,
                       {shown, static_cast<unsigned long>(error.offset), system_text(error.fault)});
      return;
    // Silent here, unlike the stopped kind in report_error, which writes interrupted_message.
    case Kind::stopped: return;
  }
}

void report_differing_volume_labels(Console& console, const std::string& first, const std::string& second) {
  console.message(english("%s and %s hold different volume labels: they are not images of one diskette\n"),
                  {HostText{first}, HostText{second}});
}

// One status can yield several messages, so the bold attribute is set once before the loop and
// reset after it; without the reset, later output would stay bold.
void report_disk_error(Console& console, std::uint16_t status) {
  console.write("\n\x1b[1m"_text);
  for (const tarvexin::Text& message : tarvexin::disk_error_messages(status)) console.write(system_text(message));
  console.write("\x1b[0m"_text);
}

void report_error(Console& console, const tarvexin::Error& error, const std::string& destination_prefix,
                  std::string_view data_set) {
  // A disk error that an image file cut short under the run caused: the image's diagnostic first.
  if (!error.cut_image.empty()) {
    // The kind keeps its default; host_error is read in report_image_error only under cannot_read,
    // where EIO becomes the reason in brackets.
    tarvexin::ImageError cut;
    cut.host_error = EIO;
    cut.refused_path = error.cut_image;
    report_image_error(console, error.cut_image, cut);
  }
  // Tested only after the cut image is reported, because report_image_error makes its own choice
  // of face; both faces thus get the image's diagnostic before the error itself.
  if (console.linux_face()) return linux_report_error(console, error, destination_prefix, data_set);
  using Kind = tarvexin::Error::Kind;
  switch (error.kind) {
    case Kind::disk_error: return report_disk_error(console, error.status);
    case Kind::volume_sector_size:
    case Kind::volume_extension_count: return console.write("ボリュームラベルが不正です.\n"_text);
    case Kind::volume_type: {
      // Each position is a single character, made into a one-character string so that screen_text
      // can prepare it for display.
      const auto& [type, length] = error.volume_type_positions;
      return console.format("ボリュームラベルが不正です (位置 72 '%s', 位置 76 '%s' の種類はありません).\n"_text,
                            {ShiftJisText{screen_text(std::string(1, type))}, ShiftJisText{screen_text(std::string(1, length))}});
    }
    case Kind::too_many_extensions: return console.write("扱うことの出来るラベル拡張数は３までです.\n"_text);
    case Kind::extensions_not_256:
      return console.write("256ﾊﾞｲﾄ/ｾｸﾀ以外のフロッピーでラベル拡張されています.\n"_text);
    case Kind::no_memory_for_labels: return console.write("プログラム実行に必要なメモリーが足りません\n"_text);
    case Kind::out_of_memory: return console.write("実行に必要なメモリーが足りません\n"_text);
    case Kind::write_failed: {
      const std::string shown_name = screen_text(error.data_set);
      return console.format("ファイルに書き込めません : %s%s \n"_text,
                            {HostText{destination_prefix}, ShiftJisText{shown_name}});
    }
    case Kind::stopped: return console.write(interrupted_message);
    case Kind::no_such_data_set:
    case Kind::label_refused: return;  // a conversion into files passes such labels over itself
  }
}
