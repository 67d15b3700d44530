#pragma once
// A character as UTF-8: of the Basic Multilingual Plane (U+0000 to U+FFFF), or of any plane.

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

inline constexpr std::size_t longest_utf8 = 4;

// Any character (U+0000 to U+10FFFF) as UTF-8 at out; returns how many bytes (1 to 4).
constexpr std::size_t put_utf8_code_point(char32_t character, char* out) {
  const unsigned c = character;
  if (c < 0x10000) return put_utf8(static_cast<char16_t>(c), out);
  out[0] = static_cast<char>(0xF0 | c >> 18);
  out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}
