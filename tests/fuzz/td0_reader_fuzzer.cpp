// The TD0 reader on any bytes, in one of two ways that bit 0 of the first byte chooses: the rest
// as the file, or the rest as an image without advanced compression that is then packed, so
// that the fuzzer's changes reach the tracks of images with advanced compression as well as the
// unpacking. A diskette it reads is held to a diskette's bounds, written as TD0 again and read
// back (the tests hold the writer's advanced compression against the reader). Bit 1 chooses the
// CRC folded by carry-less multiplication, where the processor has it, which must give what the
// tables give over the rest.
#include "images/teledisk_compression.h"
#include "platform/processor_features.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/image_reader_check.h"
#include "tools/td0_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const bool folded = processor_features().carryless_multiply;
  if (folded) {
    const auto start = static_cast<std::uint16_t>(size >= 3 ? data[1] << 8 | data[2] : 0);
    require(teledisk_crc(rest, start, true) == teledisk_crc(rest, start), "the folded CRC is the CRC of the tables");
  }
  const ImageReadOptions options{.carryless_multiply = folded && (data[0] & 2) != 0};
  auto writer = [](const Diskette& diskette) { return td0_image(diskette); };
  if ((data[0] & 1) == 0) {
    check_image_reader(read_td0_image, writer, rest, options, ImageBounds::held);
    return 0;
  }
  check_image_reader(read_td0_image, writer, with_advanced_compression(rest), options, ImageBounds::held);
  return 0;
}
