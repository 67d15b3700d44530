// The D88 reader on any bytes; a diskette it reads is held to a diskette's bounds, written as D88
// again and read back.
#include "tests/fuzz/image_reader_check.h"
#include "tools/diskette_image_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_image_reader(read_d88_image, [](const Diskette& diskette) { return d88_image(diskette); }, {data, size}, {},
                     ImageBounds::held);
  return 0;
}
