/*
 * Resolves a drive index to a host path: an image set through map_drive_to_image wins, otherwise
 * the drive's environment variable is read and its path classified by stat, afresh on each call.
 */
#include "platform/drives.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

namespace {

constexpr int drive_letters = 26;

std::array<std::string, drive_letters> images_given;

}  // namespace

DriveMapping drive_mapping(int drive_index) {
  if (drive_index < 0 || drive_index >= drive_letters) return {DriveKind::unmapped, {}};
  const std::string& given = images_given[static_cast<std::size_t>(drive_index)];
  if (!given.empty()) return {DriveKind::image, given};
  char variable[] = "TARVEXIN_A";
  // Index 9 is the letter after the underscore: drive_index 2 turns TARVEXIN_A into TARVEXIN_C.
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

void map_drive_to_image(int drive_index, const std::string& path) {
  // An index outside 0 to 25 is ignored, which keeps the array access in bounds.
  if (drive_index >= 0 && drive_index < drive_letters) images_given[static_cast<std::size_t>(drive_index)] = path;
}
