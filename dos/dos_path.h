#pragma once
// DOS paths on the host. A drive letter goes through its TARVEXIN_x directory; a path without
// one is a host path (the current drive is the host file system). Both '\' and '/' separate
// components, and existing entries are found without regard to case, as MS-DOS finds them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/drives.h"

// The host path for a DOS path, or nothing when its drive has no file system (unmapped, or a
// diskette image). Components that exist are spelled as the host stores them; the rest as given.
std::optional<std::string> host_path_of(std::string_view dos_path, const DriveImages& drives);

// The path of the entry `name` in a host directory, with the host's spelling of an existing
// entry that differs only in case (an exact match first).
std::string host_entry_in(const std::string& host_directory, const std::string& name);

// Find-first (interrupt 21h, function 4Eh). Entries whose name begins with '.' count as hidden
// and are never matched; the last component may hold the wildcards '*' and '?'.
struct FoundEntry {
  std::uint8_t attribute;  // 10h directory, 20h file, plus 01h when the owner may not write
  std::string name;
};
inline constexpr std::uint8_t directory_attribute = 0x10;
inline constexpr std::uint8_t read_only_attribute = 0x01;
inline constexpr std::uint8_t archive_attribute = 0x20;

// With search attribute 10h, directories and ordinary files match. Of several matches the first
// in name order is reported, so the answer does not depend on the host's directory order.
std::optional<FoundEntry> find_first(std::string_view dos_path, std::uint8_t search_attribute,
                                     const DriveImages& drives);

// The attribute byte of the entry the path names, wildcards and hidden names not taken (so "."
// and ".." name their directories), or nothing when it names nothing.
std::optional<std::uint8_t> attribute_of(std::string_view dos_path, const DriveImages& drives);
