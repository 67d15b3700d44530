#pragma once
// What Teledisk images share between reading and writing: the CRC of every header and sector,
// and the LZSS coding of "advanced compression", whose lengths and literals take adaptive
// Huffman codes and whose match positions take a fixed code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// CRC-16 of polynomial A097h, starting at 0, most significant bit first, no final inversion: 8
// bytes at a time through tables, or, where the caller knows the processor has PCLMULQDQ with
// SSSE3, folded 16 bytes at a time by carry-less multiplication.
std::uint16_t teledisk_crc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0, bool carryless_multiply = false);

namespace teledisk {

// A ring of the last 4,096 bytes, filled with blanks before the first; matches of 3 to 60 bytes.
inline constexpr std::size_t ring_size = 4096;
inline constexpr std::uint8_t ring_fill = 0x20;
inline constexpr std::size_t shortest_match = 3;
inline constexpr std::size_t longest_match = 60;

// Symbols 0 to 255 are literals, 256 on a match of (symbol - 253) bytes.
inline constexpr int literal_symbols = 256;
inline constexpr int symbols = literal_symbols + static_cast<int>(longest_match - shortest_match) + 1;  // 314
inline constexpr int first_match_symbol = literal_symbols;
constexpr std::size_t match_length(int symbol) { return static_cast<std::size_t>(symbol - first_match_symbol) + shortest_match; }

// The Huffman tree of the symbols, its nodes kept in the order of their counts: a node's
// children are the nodes child[node] and child[node] + 1; a leaf's child is nodes + its symbol.
inline constexpr int nodes = 2 * symbols - 1;  // 627
inline constexpr int root = nodes - 1;
inline constexpr std::uint16_t rebuild_count = 0x8000;  // the root's count at which counts are halved

struct HuffmanTree {
  std::array<std::uint16_t, nodes + 1> count;  // the last above every count, so that searches stop
  std::array<std::uint16_t, nodes> child;
  std::array<std::uint16_t, nodes + symbols> parent;  // of a node; at nodes + a symbol, its leaf
};

// Every symbol counted once.
void start_huffman_tree(HuffmanTree& tree);

// Counts one more of the symbol, moving its leaf and the nodes above it up the order as far as
// their counts now reach.
void count_symbol(HuffmanTree& tree, int symbol);

// A match position (0 to 4,095: the match starts that many bytes plus one behind) is coded as
// its top 6 bits in a prefix code of 3 to 8 bits, then its low 6 bits. Read 8 bits at a time,
// the first 8 bits of a code tell its top bits and its length.
struct PositionPrefix {
  std::uint8_t top_bits;
  std::uint8_t length;
};

constexpr std::array<PositionPrefix, 256> position_prefixes() {
  // Codes of 3 bits for top bits 0, 4 bits for 1 to 3, 5 for 4 to 11, 6 for 12 to 23, 7 for 24
  // to 47 and 8 for 48 to 63: each takes as many first bytes as its length leaves free.
  constexpr struct {
    int values;
    std::uint8_t length;
  } lengths[] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
  std::array<PositionPrefix, 256> prefixes{};
  std::size_t first_byte = 0;
  std::uint8_t top_bits = 0;
  for (const auto& group : lengths)
    for (int v = 0; v < group.values; ++v, ++top_bits)
      for (int k = 0; k < 1 << (8 - group.length); ++k) prefixes[first_byte++] = {top_bits, group.length};
  return prefixes;
}
inline constexpr std::array<PositionPrefix, 256> position_prefix = position_prefixes();
inline constexpr int position_low_bits = 6;

// The stream of advanced compression unpacked into out, to the end of its bits, or until out
// holds bound bytes: then true. There is no end code; a code cut by the end of the stream ends it.
bool unpack_advanced_compression(std::span<const std::uint8_t> stream, std::size_t bound, std::vector<std::uint8_t>& out);

}  // namespace teledisk
