#pragma once
// A drive letter mapped to a diskette image for the length of a test.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

// Maps TARVEXIN_<letter> to the path (nothing when empty).
void map_drive(char letter, const std::string& path);

class ImageDrive {
 public:
  ImageDrive(char letter, const std::vector<std::uint8_t>& image);
  // An image of several files (a KryoFlux set), named by one of them.
  ImageDrive(char letter, const std::map<std::string, std::vector<std::uint8_t>>& files, const std::string& named);
  ~ImageDrive();
  ImageDrive(const ImageDrive&) = delete;
  ImageDrive& operator=(const ImageDrive&) = delete;

  const std::string& path() const { return path_; }

 private:
  TemporaryDirectory directory_;
  char letter_;
  std::string path_;
};
