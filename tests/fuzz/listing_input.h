#pragma once
// A listing fuzz input: a byte whose bits 0 and 1 say which images of one diskette it holds (0
// one, 1 two, 2 three, 3 one image to be given twice), whose bit 2 lists only the names that
// begin with T and bit 3 reads the images as Diskette 2D alone (as the DOS program), the length of every image but the last in three bytes (least significant
// first), then the images. A length beyond the input takes what is left of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

enum class ListingImages : std::uint8_t { one, two, three, one_twice };

struct ListingInput {
  ListingImages kind = ListingImages::one;
  bool names_with_t = false;
  bool diskette_2d_alone = false;
  std::vector<std::span<const std::uint8_t>> images;  // one, two or three
};

constexpr std::size_t image_files_of(ListingImages kind) {
  return kind == ListingImages::two ? 2 : kind == ListingImages::three ? 3 : 1;
}

inline ListingInput listing_input_of(std::span<const std::uint8_t> input) {
  ListingInput read;
  read.kind = input.empty() ? ListingImages::one : static_cast<ListingImages>(input[0] & 3);
  read.names_with_t = !input.empty() && (input[0] & 4) != 0;
  read.diskette_2d_alone = !input.empty() && (input[0] & 8) != 0;
  const std::size_t files = image_files_of(read.kind);
  const std::size_t header = std::min(input.size(), 3 * files - 2);
  const auto length_at = [&](std::size_t at) -> std::size_t {
    return at + 2 < header ? input[at] | input[at + 1] << 8 | input[at + 2] << 16 : 0;
  };
  std::size_t at = header;
  for (std::size_t i = 0; i + 1 < files; ++i) {
    const std::size_t length = std::min(length_at(1 + 3 * i), input.size() - at);
    read.images.push_back(input.subspan(at, length));
    at += length;
  }
  read.images.push_back(input.subspan(at));
  return read;
}

// The input of the images (as many as the kind takes; each but the last under 16 MB).
inline std::vector<std::uint8_t> listing_input(ListingImages kind, const std::vector<std::vector<std::uint8_t>>& images,
                                               bool names_with_t = false, bool diskette_2d_alone = false) {
  if (images.size() != image_files_of(kind)) throw std::invalid_argument("a listing input of another number of images");
  std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(static_cast<int>(kind) | (names_with_t ? 4 : 0) |
                                                               (diskette_2d_alone ? 8 : 0))};
  for (std::size_t i = 0; i + 1 < images.size(); ++i) {
    const std::size_t length = images[i].size();
    if (length > 0xFFFFFF) throw std::length_error("an image of a listing input but the last is over 16 MB");
    input.insert(input.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length >> 16)});
  }
  for (const std::vector<std::uint8_t>& image : images) input.insert(input.end(), image.begin(), image.end());
  return input;
}
