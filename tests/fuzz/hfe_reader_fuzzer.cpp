// The HFE reader on any bytes, v1 and v3, whole or cut short while they are read (the first byte
// says how, tests/fuzz/image_reader_check.h); a diskette it decodes is written as HFE v3 again
// (short revolutions) and decoded back to the same sectors.
#include "tests/fuzz/image_reader_check.h"
#include "tools/flux_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_flux_image_reader(
      read_hfe_image,
      [](const Diskette& diskette) {
        return hfe_image(diskette, HfeVersion::v3,
                         {.revolutions = 1, .short_revolutions = true, .unrecorded_tracks_blank = true});
      },
      {data, size});
  return 0;
}
