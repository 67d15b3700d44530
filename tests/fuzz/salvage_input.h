#pragma once
// A salvage fuzz input: one byte of options, the length of the first image in two bytes (least
// significant first), the first image, then the second. With "one image twice" the first image
// is given twice and the rest plays no part.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"

struct SalvageOptions {
  KanjiCode kanji_code = KanjiCode::JEF;
  bool utf8_text = false;             // --utf8
  bool keep_trailing_spaces = false;  // /S
  bool omit_line_end = false;         // /S1 (with /S)
  bool quiet = false;                 // --quiet
  bool one_image_twice = false;
};

// Bits 0 to 2 the kanji code (5 to 7 count from 0 again), bit 3 --utf8, bit 4 /S, bit 5 /S1, bit 6
// --quiet, bit 7 one image twice.
constexpr SalvageOptions salvage_options_of(std::uint8_t byte) {
  return {static_cast<KanjiCode>((byte & 7) % 5), (byte & 0x08) != 0, (byte & 0x10) != 0,
          (byte & 0x20) != 0,                     (byte & 0x40) != 0, (byte & 0x80) != 0};
}

constexpr std::uint8_t salvage_options_byte(const SalvageOptions& options) {
  return static_cast<std::uint8_t>(static_cast<int>(options.kanji_code) | (options.utf8_text ? 0x08 : 0) |
                                   (options.keep_trailing_spaces ? 0x10 : 0) | (options.omit_line_end ? 0x20 : 0) |
                                   (options.quiet ? 0x40 : 0) | (options.one_image_twice ? 0x80 : 0));
}

struct SalvageImages {
  std::span<const std::uint8_t> first;
  std::span<const std::uint8_t> second;
};

// The images of an input after its options byte.
inline SalvageImages salvage_images_of(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return {input, {}};
  const std::size_t length = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
  return {input.subspan(2, length), input.subspan(2 + length)};
}

// The input of the options and two images (the first at most 65,535 bytes).
inline std::vector<std::uint8_t> salvage_input(const SalvageOptions& options, std::span<const std::uint8_t> first,
                                               std::span<const std::uint8_t> second) {
  if (first.size() > 0xFFFF) throw std::length_error("the first image of a salvage input is at most 65,535 bytes");
  std::vector<std::uint8_t> input = {salvage_options_byte(options), static_cast<std::uint8_t>(first.size()),
                                     static_cast<std::uint8_t>(first.size() >> 8)};
  input.insert(input.end(), first.begin(), first.end());
  input.insert(input.end(), second.begin(), second.end());
  return input;
}

// The command line of the run: every data set of the images into out/, salvaging, its report beside.
inline std::vector<std::string> salvage_command_line(const SalvageOptions& options,
                                                     const std::vector<std::string>& images) {
  std::vector<std::string> words = {"tarvexin"};
  for (const std::string& image : images) words.insert(words.end(), {"-i", image});
  words.insert(words.end(), {"a:*", "out", std::string("/KC=") + kanji_code_names[static_cast<int>(options.kanji_code)],
                             "--salvage", "--damage-report=report.json"});
  if (options.omit_line_end)
    words.push_back("/S1");
  else if (options.keep_trailing_spaces)
    words.push_back("/S");
  if (options.utf8_text) words.push_back("--utf8");
  if (options.quiet) words.push_back("--quiet");
  return words;
}
