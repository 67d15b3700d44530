// The KryoFlux reader on a set of stream files made of any bytes. The input: a byte that picks
// the file named (its low 4 bits, among the files) and whether it is named as one of the set
// (bit 7 clear) or under a name of no set, which bits 4 to 6 choose (each of them fails one test
// of a set's name); then files, each a place byte (cylinder x 2 + head, the cylinder modulo 100),
// a 16-bit length cut to what is left, and its bytes. A diskette it decodes is written as a set
// again and decoded back to the same sectors.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "tests/fuzz/image_reader_check.h"
#include "tools/flux_writer.h"

namespace {

std::string track_name(std::uint8_t place) {
  char name[16];
  std::snprintf(name, sizeof name, "track%02d.%d.raw", place / 2 % 100, place % 2);
  return name;
}

constexpr const char* names_of_no_set[] = {"stream", "track00.0.kfx", "track-0.0.raw", "trackA0.0.raw",
                                           "track0A.0.raw", "track00_0.raw", "track00.2.raw"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t choice = data[0];
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
  std::size_t largest = 0;
  for (std::size_t at = 1; at < size;) {
    const std::uint8_t place = data[at];
    std::size_t length = size - at - 1;
    if (length >= 2) {
      length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, length - 2);
      at += 2;
    }
    files.emplace(track_name(place), std::span(data + at + 1, length));  // the first of a place stands
    largest = std::max(largest, length);
    at += 1 + length;
  }
  auto named = files.begin();
  std::advance(named, (choice & 0x0F) % files.size());
  const std::string name =
      (choice & 0x80) != 0 ? names_of_no_set[(choice >> 4 & 7) % std::size(names_of_no_set)] : named->first;
  const std::span<const std::uint8_t> bytes = named->second;
  files.erase(named);
  MemoryByteSource source(bytes, name, files);
  check_image_set_reader(
      read_kryoflux_image,
      [](const Diskette& diskette) {
        return kryoflux_set(diskette, {.revolutions = 2, .short_revolutions = true, .unrecorded_tracks_blank = true});
      },
      source, largest);
  return 0;
}
