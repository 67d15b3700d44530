#pragma once
// The data block of a Teledisk sector: its length (the method byte and what follows), the
// method, the data. Sectors of methods 1 and 2 stay packed in the diskette and are expanded
// wherever their bytes are asked for, so a diskette of them takes no memory for its sectors.

#include <cstddef>
#include <cstdint>
#include <span>

namespace teledisk {

inline constexpr std::uint8_t method_raw = 0;
inline constexpr std::uint8_t method_repeated_pair = 1;  // a count, then two bytes written that often
inline constexpr std::uint8_t method_runs = 2;  // fragments: 00h n and n bytes, or 01h n and two bytes n times
inline constexpr std::uint8_t fragment_literal = 0;
inline constexpr std::uint8_t fragment_repeated_pair = 1;
inline constexpr std::size_t block_body_at = 3;  // after the length and the method

enum class BlockFault {
  none,
  block_length,     // a method 1 block of another length than 4 bytes
  fragment_cut,     // a fragment runs past the end of the block
  fragment_kind,    // neither literal bytes nor a repeated pair
  expanded_length,  // the bytes made are not the sector's length
};

struct BlockExpansion {
  BlockFault fault = BlockFault::none;
  std::size_t at = 0;  // where the fault lies, from the start of the block
};

// Expands the body of a data block of method 1 or 2 (what follows the method byte) into out,
// the sector's length. Every byte of out is written unless a fault is returned; nothing outside
// body and out is read or written, whatever body holds.
BlockExpansion expand_data_block(std::uint8_t method, std::span<const std::uint8_t> body, std::span<std::uint8_t> out);

}  // namespace teledisk
