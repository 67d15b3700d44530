/*
 * Turns the second argument into the prefix that goes before the output file names, or into a
 * fault. An argument with a drive letter is cut to the DOS name widths; another path is kept as
 * given and ends in a separator. The directory named at the end is then looked up, except where
 * there is only a drive or a root. With no destination, or an option in its place, the prefix is
 * empty.
 */
#include "driver/destination.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "dos/dos_path.h"
#include "dos/dos_text.h"

namespace {

constexpr std::size_t base_name_width = 8;
constexpr std::size_t extension_width = 4;  // the dot and three characters
constexpr const char* separators = "\\/";

constexpr DestinationFault no_directory{"指定されたディレクトリがありません\n"_text,
                                        english("the destination directory %s does not exist\n")};
constexpr DestinationFault not_a_directory{"指定された名前はディレクトリではありません\n"_text,
                                           english("the destination %s is not a directory\n")};
// Past the host's limits no lookup can tell whether the directory is there; the DOS command line
// says what the DOS program did.
constexpr DestinationFault too_long{"指定されたディレクトリがありません\n"_text,
                                    english("the destination %s is longer than the system takes (File name too long)\n")};
constexpr DestinationFault wrong_directory{"ディレクトリの指定が違います\n"_text,
                                           english("the destination %s names a directory only by a wildcard\n")};

using Settled = Result<std::string, DestinationFault>;

// The lookup of the name at the end of a prefix, with search attribute 10h: a fault, or nothing.
std::optional<DestinationFault> directory_fault(const std::string& prefix, std::string_view name,
                                                const DriveImages& drives, std::uint8_t ignored_attribute) {
  // The order of the tests picks the message: nothing found, then something that is no directory,
  // then a directory of another name. The last is how a wildcard shows: OU* may find OUT, but the
  // two names differ.
  const std::optional<FoundEntry> entry = find_first(prefix, directory_attribute, drives);
  if (!entry) return no_directory;
  // Apart from the ignored bits the attribute must be exactly that of a directory, so one with a
  // further bit set is refused.
  if ((entry->attribute & ~ignored_attribute) != directory_attribute) return not_a_directory;
  if (!equal_ignoring_case(entry->name, name)) return wrong_directory;
  return std::nullopt;
}

Settled checked(std::string prefix, const std::string& looked_up, std::string_view name, const DriveImages& drives,
                std::uint8_t ignored_attribute = 0) {
  if (const std::optional<DestinationFault> fault = directory_fault(looked_up, name, drives, ignored_attribute))
    return failure(*fault);
  return prefix;
}

// Drive, directory up to its last separator, a base name of 8 and an extension of a dot and 3.
Settled dos_destination_prefix(std::string_view rest, const DriveImages& drives) {
  // The caller has seen a colon in second place, so there are two characters to take.
  const std::string_view drive = rest.substr(0, 2);
  rest.remove_prefix(2);
  const std::size_t last_separator = rest.find_last_of(separators);
  const std::string_view directory =
      last_separator == std::string_view::npos ? std::string_view{} : rest.substr(0, last_separator + 1);
  rest.remove_prefix(directory.size());
  const std::size_t dot = rest.rfind('.');
  // B:\WORK\LONGDIRNAME.TEXT has the base name LONGDIRN and the extension .TEX, and gives the
  // prefix B:\WORK\LONGDIRN.TEX with a backslash after it.
  const std::string_view base_name = rest.substr(0, dot).substr(0, base_name_width);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : rest.substr(dot).substr(0, extension_width);

  const std::string name = std::string(base_name) + std::string(extension);
  const std::string prefix = std::string(drive) + std::string(directory) + name;
  // A drive alone or its root has no name to look up, and goes back unchecked.
  if (name.empty() && (directory.empty() || directory == "\\")) return prefix;
  return checked(prefix + "\\", prefix, name, drives);
}

// A path of PATH_MAX bytes or more, or with a name of more than NAME_MAX.
bool past_host_limits(std::string_view path) {
  // PATH_MAX counts the terminating null, so a path of just that size is too long already;
  // NAME_MAX does not, so a name may reach it.
  if (path.size() >= PATH_MAX) return true;
  for (std::size_t at = 0; at <= path.size();) {
    // After the last slash the search gives npos, which min turns into the end of the path. The
    // last name is thus measured too, and the step past it ends the loop.
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end - at > NAME_MAX) return true;
    at = end + 1;
  }
  return false;
}

// The path as given; trailing separators name the directory before them.
Settled host_destination_prefix(std::string_view destination, const DriveImages& drives, bool host_rules) {
  if (host_rules && past_host_limits(destination)) return failure(too_long);
  // Under host rules a read-only directory is still a directory; otherwise that bit makes it fail
  // the test.
  const std::uint8_t ignored_attribute = host_rules ? read_only_attribute : 0;
  const std::size_t end = destination.find_last_not_of(separators);
  if (end == std::string_view::npos) return std::string(destination);  // empty, or the root
  const std::string_view path = destination.substr(0, end + 1);
  const std::size_t last_separator = path.find_last_of(separators);
  const std::string_view name = last_separator == std::string_view::npos ? path : path.substr(last_separator + 1);
  // out becomes out/, while out// stays as given; the lookup uses the path without its trailing
  // separators in both cases.
  std::string prefix = end + 1 < destination.size() ? std::string(destination) : std::string(destination) + "/";
  if (name != "." && name != "..") return checked(std::move(prefix), std::string(path), name, drives, ignored_attribute);
  // For . and .. the attributes of the path are asked for directly, with no entry name to compare.
  const std::optional<std::uint8_t> attribute = attribute_of(path, drives);
  if (!attribute) return failure(no_directory);
  if ((*attribute & ~ignored_attribute) != directory_attribute) return failure(not_a_directory);
  return prefix;
}

}  // namespace

bool is_absolute_host_destination(const char* argument, const DriveImages& drives) {
  if (argument[0] != '/') return false;
  // A second slash settles it without a lookup, so /tmp/out is a path even if it does not exist. A
  // word such as /out is one only when a directory of that name is there, and otherwise reads as
  // an option.
  if (std::strchr(argument + 1, '/') != nullptr) return true;
  const std::optional<std::uint8_t> attribute = attribute_of(argument, drives);
  return attribute && (*attribute & directory_attribute) != 0;
}

Result<std::string, DestinationFault> settle_destination_prefix(int argument_count, char** argument_vector,
                                                                const DriveImages& drives, bool host_rules) {
  if (argument_count < 3) return std::string();
  const char* destination = argument_vector[2];
  // apply_option uses the same test for second place, so both take the same word as the
  // destination or as an option.
  if (destination[0] == '/' && !is_absolute_host_destination(destination, drives)) return std::string();
  const std::string_view argument = destination;
  if (argument.size() >= 2 && argument[1] == ':') return dos_destination_prefix(argument, drives);
  return host_destination_prefix(argument, drives, host_rules);
}
