// The SCP reader on any bytes, whole or cut short while they are read (the first byte says how,
// tests/fuzz/image_reader_check.h); a diskette it decodes is written as SCP again (one short
// revolution a track) and decoded back to the same sectors.
#include "tests/fuzz/image_reader_check.h"
#include "tools/flux_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_flux_image_reader(
      read_scp_image,
      [](const Diskette& diskette) {
        return scp_image(diskette, {.revolutions = 1, .short_revolutions = true, .unrecorded_tracks_blank = true});
      },
      {data, size});
  return 0;
}
