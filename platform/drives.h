#pragma once
// DOS drive letters on the host: TARVEXIN_A to TARVEXIN_Z name a diskette image (a regular
// file or a device) or a directory (the drive's root and current directory).

#include <string>

enum class DriveKind { unmapped, image, directory };

struct DriveMapping {
  DriveKind kind;
  std::string host_path;  // empty when unmapped
};

// drive_index 0 is A, 25 is Z; anything else is unmapped.
DriveMapping drive_mapping(int drive_index);
