/*
 * Puts a test's image files into a temporary directory and points a per-letter environment
 * variable at one of them until the object goes.
 */
#include "tests/support/image_drive.h"

#include <cstdlib>

void map_drive(char letter, const std::string& path) {
  const std::string variable = std::string("TARVEXIN_") + letter;
  if (path.empty())
    ::unsetenv(variable.c_str());
  else
    ::setenv(variable.c_str(), path.c_str(), 1);
}

// directory_ is declared before path_, so the folder exists by the time the path is built from it.
ImageDrive::ImageDrive(char letter, const std::vector<std::uint8_t>& image)
    : letter_(letter), path_(directory_ / "diskette.img") {
  write_file(path_, std::string(image.begin(), image.end()));
  map_drive(letter_, path_);
}

ImageDrive::ImageDrive(char letter, const std::map<std::string, std::vector<std::uint8_t>>& files,
                       const std::string& named)
    : letter_(letter), path_(directory_ / named) {
  for (const auto& [name, bytes] : files) write_file(directory_ / name, std::string(bytes.begin(), bytes.end()));
  map_drive(letter_, path_);
}

ImageDrive::~ImageDrive() { map_drive(letter_, ""); }
