#pragma once
// Little-endian fields of image files, read and written by explicit offsets. Readers check the
// bounds before they read; these helpers only assemble the bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

constexpr std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(read_le16(bytes, offset)) |
         static_cast<std::uint32_t>(read_le16(bytes, offset + 2)) << 16;
}

inline void append_le16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void store_le32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> 8 * i);
}
