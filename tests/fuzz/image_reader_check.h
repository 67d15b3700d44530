#pragma once
// What every image reader promises for any file: a verdict, a fault only with "broken" or
// "unsupported" (in the file, unless it lies in an image unpacked from the file), "stopped" or
// that verdict when a stop is asked before it begins, and for a diskette it read, sectors whose
// data lie inside the file or inside the reader's own bytes.
// The image writer of the same format then writes a file that reads back as the same diskette,
// every ID, mark and fault kept; and the export's IMD of it reads back as its sectors.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "images/diskette_image.h"

using ImageWriter = std::vector<std::uint8_t> (*)(const Diskette& diskette);

// Whether a diskette read is also held to the bounds of images/diskette_image.h: the sector
// image readers hold them, so that no header makes a read cost more than its file.
enum class ImageBounds { not_checked, held };

void check_image_reader(ImageReader reader, ImageWriter writer, std::span<const std::uint8_t> file,
                        const ImageReadOptions& options = {}, ImageBounds bounds = ImageBounds::not_checked);

// The same for an image of several files (a KryoFlux set), read through the source, which has
// the others beside it; a fault may lie in any of them, none longer than largest_file. What the
// writer makes of a diskette read is a set of files by name, read back through its first.
using ImageSetWriter = std::map<std::string, std::vector<std::uint8_t>> (*)(const Diskette& diskette);

void check_image_set_reader(ImageReader reader, ImageSetWriter writer, ByteSource& source, std::size_t largest_file,
                            const ImageReadOptions& options = {});

// The promises about the diskette alone: tracks on a diskette, one per position, sectors of one
// ID each with data inside the file or the reader's own bytes.
void check_diskette(const Diskette& diskette, std::span<const std::uint8_t> file);
