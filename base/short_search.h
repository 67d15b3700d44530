#pragma once
// Whether a short run of bytes (a line, a text for the screen) holds a byte. memchr spends more on
// its call and on the ends of so short a run than on the search itself.

#include <cstddef>
#include <cstdint>
#include <cstring>

// 16 bytes at a time, the last 16 lapping over the ones before; 8 at a time, or one by one, below.
inline bool holds_byte(const std::uint8_t* bytes, std::size_t count, std::uint8_t byte) {
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  if (count >= 16) {
    const auto lanes_at = [bytes](std::size_t at) {
      Lanes lanes;
      std::memcpy(&lanes, bytes + at, sizeof lanes);
      return lanes;
    };
    auto found = lanes_at(count - 16) == byte;
    for (std::size_t at = 0; at + 16 < count; at += 16) found |= lanes_at(at) == byte;
    std::uint64_t halves[2];
    std::memcpy(halves, &found, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  }
  if (count >= 8) {
    // XOR leaves the byte sought zero, and a word holds a zero byte exactly when this is not 0.
    constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
    const auto zero_byte = [](std::uint64_t word) { return ((word - ones) & ~word & tops) != 0; };
    std::uint64_t first, last;
    std::memcpy(&first, bytes, 8);
    std::memcpy(&last, bytes + count - 8, 8);
    return zero_byte(first ^ byte * ones) || zero_byte(last ^ byte * ones);
  }
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[i] == byte) return true;
  return false;
}
