// The CPC DSK reader on any bytes; a diskette it reads is held to a diskette's bounds, written
// again in the layout it was read from, extended or plain, and read back.
#include <string_view>

#include "tests/fuzz/image_reader_check.h"
#include "tools/edsk_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_image_reader(
      read_edsk_image,
      [](const Diskette& diskette) { return edsk_image(diskette, {.plain = std::string_view(diskette.layout) == "plain"}); },
      {data, size}, {}, ImageBounds::held);
  return 0;
}
