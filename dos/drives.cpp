/*
 * Decides what a drive letter stands for: an image given for the run comes first, then the
 * letter's environment variable, whose path is judged by what it names at the time of the call.
 */
#include "dos/drives.h"

#include <sys/stat.h>

#include <cstdlib>

DriveMapping drive_mapping(int drive_index, const DriveImages& given) {
  if (drive_index < 0 || drive_index >= drive_letters) return {DriveKind::unmapped, {}};
  const std::string& image = given.paths[static_cast<std::size_t>(drive_index)];
  if (!image.empty()) return {DriveKind::image, image};
  char variable[] = "TARVEXIN_A";
  // Index 9 is the final letter: drive index 1 asks for TARVEXIN_B.
  variable[9] = static_cast<char>('A' + drive_index);
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return {DriveKind::unmapped, {}};
  struct stat status {};
  if (::stat(path, &status) != 0) return {DriveKind::image, path};  // its first use says why it cannot be read
  if (S_ISDIR(status.st_mode)) return {DriveKind::directory, path};
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode))
    return {DriveKind::image, path};
  return {DriveKind::unmapped, path};
}
