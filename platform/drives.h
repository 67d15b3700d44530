#pragma once
// DOS drive letters on the host: TARVEXIN_A to TARVEXIN_Z name a diskette image (a regular
// file or a device) or a directory (the drive's root and current directory). A path that does
// not exist names an image too, one that cannot be read: its drive tells why at its first use.

#include <string>

enum class DriveKind { unmapped, image, directory };

struct DriveMapping {
  DriveKind kind;
  std::string host_path;  // empty when unmapped
};

// drive_index 0 is A, 25 is Z; anything else is unmapped.
DriveMapping drive_mapping(int drive_index);

// For the rest of the run the drive holds the image at path (-i), whatever its TARVEXIN_x says
// and whatever the path names; an empty path gives the drive back to its variable.
void map_drive_to_image(int drive_index, const std::string& path);
