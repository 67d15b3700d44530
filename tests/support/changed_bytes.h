#pragma once
// Broken images from sound ones: bytes changed at an offset, or the file cut short.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

inline std::vector<std::uint8_t> changed(std::vector<std::uint8_t> image, std::size_t offset,
                                         std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  return image;
}

inline std::vector<std::uint8_t> cut(std::vector<std::uint8_t> image, std::size_t length) {
  image.resize(length);
  return image;
}
