// The IMD reader on any bytes; a diskette it reads is held to a diskette's bounds, written as IMD
// again and read back.
#include "tests/fuzz/image_reader_check.h"
#include "tools/diskette_image_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_image_reader(read_imd_image, [](const Diskette& diskette) { return imd_image(diskette); }, {data, size}, {},
                     ImageBounds::held);
  return 0;
}
