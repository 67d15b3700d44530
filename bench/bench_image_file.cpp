/*
 * Builds an image's bytes in memory by format, then writes them to a uniquely named file below
 * /tmp, whose removal is left to the caller.
 */
#include "bench/bench_image_file.h"

#include <stdlib.h>
#include <unistd.h>

#include "tools/diskette_image_writer.h"

std::vector<std::uint8_t> bench_image_of(BenchFormat format, const Diskette& diskette) {
  if (format == imd) return imd_image(diskette);
  if (format == imd_compressed) return imd_image(diskette, {.compress = true});
  if (format == d88) return d88_image(diskette);
  return raw_image(diskette, RawLayout::compact);
}

std::string write_bench_image(const std::vector<std::uint8_t>& image) {
  char path[] = "/tmp/tarvexin-bench-XXXXXX";
  const int file = ::mkstemp(path);
  // A short write aborts too, so no benchmark times a truncated image.
  if (file < 0 || ::write(file, image.data(), image.size()) != static_cast<ssize_t>(image.size())) std::abort();
  ::close(file);
  return path;
}
