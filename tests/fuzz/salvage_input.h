#pragma once
// A salvage fuzz input: the options byte of a whole conversion (conversion_input.h), a byte whose
// bit 0 gives the first image twice (the rest then plays no part), the length of the first image
// in two bytes (least significant first), the first image, then the second.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fuzz/conversion_input.h"

struct SalvageInput {
  ConversionOptions options;
  bool one_image_twice = false;
  std::span<const std::uint8_t> first;
  std::span<const std::uint8_t> second;
};

inline SalvageInput salvage_input_of(std::span<const std::uint8_t> input) {
  SalvageInput read;
  if (input.size() < 4) return read;
  read.options = options_of(input[0]);
  read.one_image_twice = (input[1] & 1) != 0;
  const std::size_t length = std::min<std::size_t>(input[2] | input[3] << 8, input.size() - 4);
  read.first = input.subspan(4, length);
  read.second = input.subspan(4 + length);
  return read;
}

// The input of the options and two images (the first at most 65,535 bytes).
inline std::vector<std::uint8_t> salvage_input(const ConversionOptions& options, bool one_image_twice,
                                               std::span<const std::uint8_t> first,
                                               std::span<const std::uint8_t> second) {
  if (first.size() > 0xFFFF) throw std::length_error("the first image of a salvage input is at most 65,535 bytes");
  std::vector<std::uint8_t> input = {options_byte(options), static_cast<std::uint8_t>(one_image_twice ? 1 : 0),
                                     static_cast<std::uint8_t>(first.size()), static_cast<std::uint8_t>(first.size() >> 8)};
  input.insert(input.end(), first.begin(), first.end());
  input.insert(input.end(), second.begin(), second.end());
  return input;
}

// The whole conversion's command line with the images, salvaging, its report beside it.
inline std::vector<std::string> salvage_command_line(const ConversionOptions& options,
                                                     const std::vector<std::string>& images) {
  std::vector<std::string> words = command_line_of(options);
  for (const std::string& image : images) words.insert(words.end(), {"-i", image});
  words.insert(words.end(), {"--salvage", "--damage-report=report.json"});
  return words;
}
