#include "driver/destination.h"

#include <string_view>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/process.h"
#include "base/sjis_literal.h"

namespace {

constexpr std::size_t base_name_width = 8;
constexpr std::size_t extension_width = 4;  // the dot and three characters

[[noreturn]] void refuse(const char* message) {
  write_console(message);
  end_process(1);
}

}  // namespace

std::string settle_destination_prefix(int argument_count, char** argument_vector) {
  if (argument_count < 3 || argument_vector[2][0] == '/') return {};
  std::string_view rest = argument_vector[2];

  std::string_view drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  const std::size_t last_separator = rest.find_last_of("\\/");
  const std::string_view directory =
      last_separator == std::string_view::npos ? std::string_view{} : rest.substr(0, last_separator + 1);
  rest.remove_prefix(directory.size());
  const std::size_t dot = rest.rfind('.');
  const std::string_view base_name = rest.substr(0, dot).substr(0, base_name_width);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : rest.substr(dot).substr(0, extension_width);

  const std::string name = std::string(base_name) + std::string(extension);
  std::string prefix = std::string(drive) + std::string(directory) + name;
  if (name.empty() && (directory.empty() || directory == "\\")) return prefix;

  const std::optional<FoundEntry> entry = find_first(prefix, directory_attribute);
  if (!entry) refuse("指定されたディレクトリがありません\n"_sjis);
  if (entry->attribute != directory_attribute) refuse("指定された名前はディレクトリではありません\n"_sjis);
  if (!equal_ignoring_case(entry->name, name)) refuse("ディレクトリの指定が違います\n"_sjis);
  return prefix + "\\";
}
