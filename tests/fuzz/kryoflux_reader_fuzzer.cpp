// The KryoFlux reader on any bytes, a stream of one track (its name is no set's); a diskette it
// decodes is written as that track's stream again and decoded back to the same sectors.
#include "tests/fuzz/image_reader_check.h"
#include "tools/flux_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_image_reader(
      read_kryoflux_image,
      [](const Diskette& diskette) {
        auto set = kryoflux_set(diskette, {.revolutions = 2, .short_revolutions = true, .unrecorded_tracks_blank = true});
        return set.empty() ? std::vector<std::uint8_t>{} : set.begin()->second;
      },
      {data, size});
  return 0;
}
