#pragma once
// DOS drive letters on the host: TARVEXIN_A to TARVEXIN_Z name a diskette image (a regular
// file or a device) or a directory (the drive's root and current directory). A path that does
// not exist names an image too, one that cannot be read: its drive tells why at its first use.
// A run may give a drive an image of its own (-i), whatever its variable says.

#include <array>
#include <string>

enum class DriveKind { unmapped, image, directory };

struct DriveMapping {
  DriveKind kind;
  std::string host_path;  // empty when unmapped
};

inline constexpr int drive_letters = 26;

// The images a run gives drives, by drive index; an empty path leaves a drive to its variable.
struct DriveImages {
  std::array<std::string, drive_letters> paths;
};

// drive_index 0 is A, 25 is Z; anything else is unmapped.
DriveMapping drive_mapping(int drive_index, const DriveImages& given);
