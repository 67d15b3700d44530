// The TD0 reader on any bytes, in one of two ways that the first byte chooses: the rest as the
// file, or the rest as an image without advanced compression that is then packed, so that the
// fuzzer's changes reach the tracks of images with advanced compression as well as the
// unpacking. A diskette it reads is written as TD0 again and read back (the tests hold the
// writer's advanced compression against the reader).
#include "tests/fuzz/image_reader_check.h"
#include "tools/td0_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    check_image_reader(read_td0_image, [](const Diskette& diskette) { return td0_image(diskette); }, rest);
    return 0;
  }
  check_image_reader(read_td0_image, [](const Diskette& diskette) { return td0_image(diskette); },
                     with_advanced_compression(rest));
  return 0;
}
