// Writes the hostile sector images of tools/hostile_images.h into a folder, each under its name:
//   write_hostile_images FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/hostile_images.h"

int main(int argument_count, char** arguments) {
  if (argument_count != 2) {
    std::fprintf(stderr, "usage: write_hostile_images FOLDER\n");
    return 1;
  }
  const std::filesystem::path folder = arguments[1];
  std::filesystem::create_directories(folder);
  for (const HostileImage& image : hostile_images()) {
    std::ofstream out(folder / image.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / image.name).c_str());
      return 1;
    }
  }
  return 0;
}
