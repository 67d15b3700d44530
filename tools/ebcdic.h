#pragma once
// JIS8 to EBCDIC, for writing diskettes: the converter's table read backwards (it is a bijection).

#include <array>
#include <cstdint>

#include "convert/code_tables.h"

inline constexpr std::array<std::uint8_t, 256> jis8_to_ebcdic = [] {
  std::array<std::uint8_t, 256> inverse{};
  for (int b = 0; b < 256; ++b) inverse[ebcdic_to_jis8[b]] = static_cast<std::uint8_t>(b);
  return inverse;
}();
