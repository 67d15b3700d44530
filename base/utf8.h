#pragma once
// A character of the Basic Multilingual Plane (U+0000 to U+FFFF) as UTF-8.

#include <cstddef>

inline constexpr std::size_t longest_utf8_of_bmp = 3;

// Writes the UTF-8 bytes of the character to out; returns how many (1 to 3).
constexpr std::size_t put_utf8(char16_t character, char* out) {
  const unsigned c = character;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | c >> 12);
  out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}
