#include "platform/drives.h"

#include <sys/stat.h>

#include <cstdlib>

DriveMapping drive_mapping(int drive_index) {
  if (drive_index < 0 || drive_index > 25) return {DriveKind::unmapped, {}};
  char variable[] = "TARVEXIN_A";
  variable[9] = static_cast<char>('A' + drive_index);
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return {DriveKind::unmapped, {}};
  struct stat status {};
  if (::stat(path, &status) != 0) return {DriveKind::unmapped, path};
  if (S_ISDIR(status.st_mode)) return {DriveKind::directory, path};
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode))
    return {DriveKind::image, path};
  return {DriveKind::unmapped, path};
}
