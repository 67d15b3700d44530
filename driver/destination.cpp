#include "driver/destination.h"

#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/process.h"
#include "base/sjis_literal.h"

namespace {

constexpr std::size_t base_name_width = 8;
constexpr std::size_t extension_width = 4;  // the dot and three characters
constexpr const char* separators = "\\/";

[[noreturn]] void refuse(const char* message) {
  write_console(message);
  end_process(1);
}

// The lookup of the name at the end of a prefix, with search attribute 10h.
void check_directory(const std::string& prefix, std::string_view name) {
  const std::optional<FoundEntry> entry = find_first(prefix, directory_attribute);
  if (!entry) refuse("指定されたディレクトリがありません\n"_sjis);
  if (entry->attribute != directory_attribute) refuse("指定された名前はディレクトリではありません\n"_sjis);
  if (!equal_ignoring_case(entry->name, name)) refuse("ディレクトリの指定が違います\n"_sjis);
}

// Drive, directory up to its last separator, a base name of 8 and an extension of a dot and 3.
std::string dos_destination_prefix(std::string_view rest) {
  const std::string_view drive = rest.substr(0, 2);
  rest.remove_prefix(2);
  const std::size_t last_separator = rest.find_last_of(separators);
  const std::string_view directory =
      last_separator == std::string_view::npos ? std::string_view{} : rest.substr(0, last_separator + 1);
  rest.remove_prefix(directory.size());
  const std::size_t dot = rest.rfind('.');
  const std::string_view base_name = rest.substr(0, dot).substr(0, base_name_width);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : rest.substr(dot).substr(0, extension_width);

  const std::string name = std::string(base_name) + std::string(extension);
  const std::string prefix = std::string(drive) + std::string(directory) + name;
  if (name.empty() && (directory.empty() || directory == "\\")) return prefix;
  check_directory(prefix, name);
  return prefix + "\\";
}

// The path as given; trailing separators name the directory before them.
std::string host_destination_prefix(std::string_view destination) {
  const std::size_t end = destination.find_last_not_of(separators);
  if (end == std::string_view::npos) return std::string(destination);  // empty, or the root
  const std::string_view path = destination.substr(0, end + 1);
  const std::size_t last_separator = path.find_last_of(separators);
  const std::string_view name = last_separator == std::string_view::npos ? path : path.substr(last_separator + 1);
  if (name == "." || name == "..") {
    const std::optional<std::uint8_t> attribute = attribute_of(path);
    if (!attribute) refuse("指定されたディレクトリがありません\n"_sjis);
    if (*attribute != directory_attribute) refuse("指定された名前はディレクトリではありません\n"_sjis);
  } else {
    check_directory(std::string(path), name);
  }
  return end + 1 < destination.size() ? std::string(destination) : std::string(destination) + "/";
}

}  // namespace

bool is_absolute_host_destination(const char* argument) {
  if (argument[0] != '/') return false;
  if (std::strchr(argument + 1, '/') != nullptr) return true;
  const std::optional<std::uint8_t> attribute = attribute_of(argument);
  return attribute && (*attribute & directory_attribute) != 0;
}

std::string settle_destination_prefix(int argument_count, char** argument_vector) {
  if (argument_count < 3) return {};
  const char* destination = argument_vector[2];
  if (destination[0] == '/' && !is_absolute_host_destination(destination)) return {};
  const std::string_view argument = destination;
  if (argument.size() >= 2 && argument[1] == ':') return dos_destination_prefix(argument);
  return host_destination_prefix(argument);
}
