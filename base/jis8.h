#pragma once
// JIS8, the single-byte part of Shift_JIS (JIS X 0201), as UTF-8: 00h to 7Fh as themselves, the
// half-width katakana A1h to DFh as U+FF61 to U+FF9F, and every byte that names no character
// (80h to A0h, E0h to FFh) as U+FFFD.

#include <cstddef>
#include <cstdint>

#include "base/utf8.h"

inline constexpr std::size_t longest_utf8_of_jis8 = 3;

constexpr char16_t jis8_character(std::uint8_t b) {
  if (b < 0x80) return b;
  return b >= 0xA1 && b <= 0xDF ? static_cast<char16_t>(0xFF61 + (b - 0xA1)) : u'\uFFFD';
}

// Writes the UTF-8 bytes of b to out; returns how many (1 or 3).
constexpr std::size_t jis8_to_utf8(std::uint8_t b, char* out) { return put_utf8(jis8_character(b), out); }
