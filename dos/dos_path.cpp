/*
 * Resolves DOS paths against the host file system. A path is first split into a host start
 * directory and its components; each component is then spelled as the host stores it, looked up in
 * the directory built from those before it, so the walk has to go from left to right. A search
 * walks the same way through all but the last component, which it matches as a pattern against the
 * sorted entries. Nothing is kept between calls: directories are read anew.
 */
#include "dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "dos/dos_text.h"

namespace {

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

struct SplitPath {
  std::string start;  // the host directory the components are taken from
  std::vector<std::string> components;
};

// An empty component stays where separators meet or end the path: "b:\X\" gives "X" and "", and
// the joined host path then ends in a slash.
std::optional<SplitPath> split_dos_path(std::string_view dos_path, const DriveImages& drives) {
  SplitPath split;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = upper_case_letter(dos_path[0]);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    const DriveMapping drive = drive_mapping(letter - 'A', drives);
    if (drive.kind != DriveKind::directory) return std::nullopt;
    split.start = drive.host_path;  // the drive's root is also its current directory
    dos_path.remove_prefix(2);
  } else {
    // An empty path and one without a leading separator start in the working directory, the others
    // at the host root.
    split.start.push_back(dos_path.empty() || !is_separator(dos_path[0]) ? '.' : '/');
  }
  if (!dos_path.empty() && is_separator(dos_path[0])) dos_path.remove_prefix(1);
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= dos_path.size(); ++i) {
    if (i == dos_path.size() || is_separator(dos_path[i])) {
      split.components.emplace_back(dos_path.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  // What is left of "b:", "\" or an empty path is one empty component; dropping it makes the start
  // itself the path, with no slash added.
  if (split.components.size() == 1 && split.components[0].empty()) split.components.clear();
  return split;
}

std::string join(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// The directory's entry names, sorted, without "." and "..".
std::vector<std::string> entry_names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// The host's spelling of a component: an exact match first, else the first that differs only in case.
std::string host_spelling(const std::string& directory, const std::string& component) {
  if (component.empty() || component == "." || component == "..") return component;
  struct stat status {};
  // lstat takes a symbolic link as it is, so one whose target is gone still counts as an exact
  // match; the directory is read only when this fails.
  if (::lstat(join(directory, component).c_str(), &status) == 0) return component;
  for (const std::string& name : entry_names(directory))
    if (equal_ignoring_case(name, component)) return name;
  return component;
}

// A name against a DOS pattern, the base name and the extension each on its own: '*' matches the
// rest of its part, '?' one character or the end, everything else without regard to case.
bool part_matches(std::string_view pattern, std::string_view part) {
  // The index passes the end of the part only over '?': "AB?" takes "AB" and "ABC", but not
  // "ABCD", where a character is left over.
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (pattern[i] == '?') {
      if (i >= part.size()) continue;
    } else if (i >= part.size() || upper_case_letter(pattern[i]) != upper_case_letter(part[i])) {
      return false;
    }
  }
  return i >= part.size();
}

bool name_matches(std::string_view pattern, std::string_view name) {
  if (pattern.find_first_of("*?") == std::string_view::npos) return equal_ignoring_case(pattern, name);
  // The last dot divides a name; without one, the whole name is the base and the extension is
  // empty. So "*.*" takes README, while "*" refuses A.TXT, whose TXT meets an empty pattern.
  const std::size_t pattern_dot = pattern.rfind('.');
  const std::size_t name_dot = name.rfind('.');
  const std::string_view pattern_base = pattern.substr(0, pattern_dot);
  const std::string_view pattern_extension =
      pattern_dot == std::string_view::npos ? std::string_view{} : pattern.substr(pattern_dot + 1);
  const std::string_view name_base = name.substr(0, name_dot);
  const std::string_view name_extension =
      name_dot == std::string_view::npos ? std::string_view{} : name.substr(name_dot + 1);
  return part_matches(pattern_base, name_base) && part_matches(pattern_extension, name_extension);
}

// The attribute byte MS-DOS reports for an entry: directory or file, and read-only when the
// owner may not write it.
std::uint8_t attribute_of_mode(mode_t mode) {
  std::uint8_t attribute = S_ISDIR(mode) ? directory_attribute : archive_attribute;
  if ((mode & S_IWUSR) == 0) attribute |= read_only_attribute;
  return attribute;
}

}  // namespace

std::optional<std::string> host_path_of(std::string_view dos_path, const DriveImages& drives) {
  std::optional<SplitPath> split = split_dos_path(dos_path, drives);
  if (!split) return std::nullopt;
  std::string path = split->start;
  for (const std::string& component : split->components) path = join(path, host_spelling(path, component));
  return path;
}

std::string host_entry_in(const std::string& host_directory, const std::string& name) {
  return join(host_directory, host_spelling(host_directory, name));
}

std::optional<FoundEntry> find_first(std::string_view dos_path, std::uint8_t search_attribute,
                                     const DriveImages& drives) {
  std::optional<SplitPath> split = split_dos_path(dos_path, drives);
  if (!split || split->components.empty()) return std::nullopt;
  const std::string pattern = split->components.back();
  // A path ending in a separator leaves an empty pattern, which finds nothing; a pattern starting
  // with a dot could match only hidden names.
  if (pattern.empty() || pattern[0] == '.') return std::nullopt;
  std::string directory = split->start;
  for (std::size_t i = 0; i + 1 < split->components.size(); ++i)
    directory = join(directory, host_spelling(directory, split->components[i]));
  for (const std::string& name : entry_names(directory)) {
    if (name[0] == '.' || !name_matches(pattern, name)) continue;
    struct stat status {};
    // stat follows links, so a link to a directory counts as a directory, and one whose target is
    // gone is passed over without ending the search.
    if (::stat(join(directory, name).c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode) && (search_attribute & directory_attribute) == 0) continue;
    return FoundEntry{attribute_of_mode(status.st_mode), name};
  }
  return std::nullopt;
}

std::optional<std::uint8_t> attribute_of(std::string_view dos_path, const DriveImages& drives) {
  const std::optional<std::string> path = host_path_of(dos_path, drives);
  struct stat status {};
  if (!path || ::stat(path->c_str(), &status) != 0) return std::nullopt;
  return attribute_of_mode(status.st_mode);
}
