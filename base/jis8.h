#pragma once
// JIS8, the single-byte part of Shift_JIS (JIS X 0201), as UTF-8: 00h to 7Fh as themselves, the
// half-width katakana A1h to DFh as U+FF61 to U+FF9F, and every byte that names no character
// (80h to A0h, E0h to FFh) as U+FFFD.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t longest_utf8_of_jis8 = 3;

// Writes the UTF-8 bytes of b to out; returns how many (1 or 3).
constexpr std::size_t jis8_to_utf8(std::uint8_t b, char* out) {
  if (b < 0x80) {
    out[0] = static_cast<char>(b);
    return 1;
  }
  const unsigned code_point = b >= 0xA1 && b <= 0xDF ? 0xFF61u + (b - 0xA1u) : 0xFFFDu;
  out[0] = static_cast<char>(0xE0 | code_point >> 12);
  out[1] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 3;
}
