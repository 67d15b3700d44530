#pragma once
// What every image reader promises for any file: a verdict, a fault only with "broken" or
// "unsupported" (in the file, unless it lies in an image unpacked from the file), "stopped" or
// that verdict when a stop is asked before it begins, and for a diskette it read, sectors whose
// data lie inside the file or inside the reader's own bytes.
// The image writer of the same format then writes a file that reads back as the same diskette,
// every ID, mark and fault kept; and the export's IMD of it reads back as its sectors.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "images/byte_source.h"
#include "images/diskette_image.h"

using ImageWriter = std::vector<std::uint8_t> (*)(const Diskette& diskette);

// Whether a diskette read is also held to the bounds of images/diskette_image.h: the sector
// image readers hold them, so that no header makes a read cost more than its file.
enum class ImageBounds { not_checked, held };

void check_image_reader(ImageReader reader, ImageWriter writer, std::span<const std::uint8_t> file,
                        const ImageReadOptions& options = {}, ImageBounds bounds = ImageBounds::not_checked);

// A file the host said was longer than it turned out to be: its size claims more than the bytes,
// and a read past them fails, as when the file is cut short while it is read.
class CutFileSource final : public ByteSource {
 public:
  CutFileSource(std::span<const std::uint8_t> held, std::uint64_t claimed) : memory_(held), claimed_(claimed) {}
  std::uint64_t size() const override { return claimed_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override { return memory_.read(offset, out); }
  std::span<const std::uint8_t> bytes() override { return memory_.bytes(); }
  std::unique_ptr<ByteSource> open_beside(std::string_view) override { return nullptr; }
  std::string_view file_name() const override { return memory_.file_name(); }

 private:
  MemoryByteSource memory_;
  std::uint64_t claimed_;
};

// The flux readers' targets take a byte before the file: 0 the file as it is, n a file cut short
// n x 4 KB before the size it claims.
constexpr std::uint64_t cut_unit = 4096;

// The input of a flux reader's target, that byte and the file, read through the source as
// check_image_reader reads; a fault may lie anywhere in the size the file claims.
void check_flux_image_reader(ImageReader reader, ImageWriter writer, std::span<const std::uint8_t> input);

// The same for an image of several files (a KryoFlux set), read through the source, which has
// the others beside it; a fault may lie in any of them, none longer than largest_file. What the
// writer makes of a diskette read is a set of files by name, read back through its first.
using ImageSetWriter = std::map<std::string, std::vector<std::uint8_t>> (*)(const Diskette& diskette);

void check_image_set_reader(ImageReader reader, ImageSetWriter writer, ByteSource& source, std::size_t largest_file,
                            const ImageReadOptions& options = {});

// The promises about the diskette alone: tracks on a diskette, one per position, sectors of one
// ID each with data inside the file or the reader's own bytes.
void check_diskette(const Diskette& diskette, std::span<const std::uint8_t> file);
