#include "images/teledisk_compression.h"

#include <algorithm>

namespace {

constexpr std::uint16_t crc_polynomial = 0xA097;

constexpr std::array<std::uint16_t, 256> crc_table() {
  std::array<std::uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    std::uint16_t crc = static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ crc_polynomial : crc << 1);
    table[static_cast<std::size_t>(byte)] = crc;
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> crc_of_top_byte = crc_table();

using namespace teledisk;

// The counts halved (rounded up) and the tree built again from its leaves: the two nodes of
// least count get a parent, which goes in count order among the nodes so far.
void rebuild(HuffmanTree& tree) {
  auto& count = tree.count;
  auto& child = tree.child;
  int leaves = 0;
  for (int node = 0; node < nodes; ++node)
    if (child[node] >= nodes) {
      count[leaves] = static_cast<std::uint16_t>((count[node] + 1) / 2);
      child[leaves] = child[node];
      ++leaves;
    }
  for (int pair = 0, node = symbols; node < nodes; pair += 2, ++node) {
    const auto sum = static_cast<std::uint16_t>(count[pair] + count[pair + 1]);
    int place = node - 1;
    while (sum < count[place]) --place;
    ++place;
    std::copy_backward(count.begin() + place, count.begin() + node, count.begin() + node + 1);
    std::copy_backward(child.begin() + place, child.begin() + node, child.begin() + node + 1);
    count[place] = sum;
    child[place] = static_cast<std::uint16_t>(pair);
  }
  for (int node = 0; node < nodes; ++node) {
    const int below = child[node];
    tree.parent[below] = static_cast<std::uint16_t>(node);
    if (below < nodes) tree.parent[below + 1] = static_cast<std::uint16_t>(node);
  }
}

// The bits of the stream, most significant first.
struct BitInput {
  std::span<const std::uint8_t> bytes;
  std::size_t next = 0;  // bit number
};

bool take_bit(BitInput& input, int& bit) {
  if (input.next >= input.bytes.size() * 8) return false;
  bit = input.bytes[input.next / 8] >> (7 - input.next % 8) & 1;
  ++input.next;
  return true;
}

bool take_bits(BitInput& input, int count, int& value) {
  for (int bit = 0; count-- > 0; value = value << 1 | bit)
    if (!take_bit(input, bit)) return false;
  return true;
}

bool take_symbol(BitInput& input, HuffmanTree& tree, int& symbol) {
  int node = tree.child[root];
  while (node < nodes) {
    int bit = 0;
    if (!take_bit(input, bit)) return false;
    node = tree.child[static_cast<std::size_t>(node + bit)];
  }
  symbol = node - nodes;
  count_symbol(tree, symbol);
  return true;
}

bool take_position(BitInput& input, std::size_t& position) {
  int first = 0;
  if (!take_bits(input, 8, first)) return false;
  const PositionPrefix prefix = position_prefix[static_cast<std::size_t>(first)];
  // The first byte holds the prefix and the first of the low bits; the rest follow.
  int low = first;
  if (!take_bits(input, prefix.length - 2, low)) return false;
  position = static_cast<std::size_t>(prefix.top_bits) << position_low_bits | (low & ((1 << position_low_bits) - 1));
  return true;
}

}  // namespace

std::uint16_t teledisk_crc(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t byte : bytes) crc = static_cast<std::uint16_t>(crc << 8 ^ crc_of_top_byte[(crc >> 8 ^ byte) & 0xFF]);
  return crc;
}

namespace teledisk {

void start_huffman_tree(HuffmanTree& tree) {
  for (int symbol = 0; symbol < symbols; ++symbol) {
    tree.count[symbol] = 1;
    tree.child[symbol] = static_cast<std::uint16_t>(nodes + symbol);
    tree.parent[nodes + symbol] = static_cast<std::uint16_t>(symbol);
  }
  for (int pair = 0, node = symbols; node < nodes; pair += 2, ++node) {
    tree.count[node] = static_cast<std::uint16_t>(tree.count[pair] + tree.count[pair + 1]);
    tree.child[node] = static_cast<std::uint16_t>(pair);
    tree.parent[pair] = tree.parent[pair + 1] = static_cast<std::uint16_t>(node);
  }
  tree.count[nodes] = 0xFFFF;
  tree.parent[root] = 0;
}

void count_symbol(HuffmanTree& tree, int symbol) {
  if (tree.count[root] == rebuild_count) rebuild(tree);
  auto& count = tree.count;
  auto& child = tree.child;
  auto& parent = tree.parent;
  int node = parent[nodes + symbol];
  do {
    const std::uint16_t raised = ++count[node];
    // A node whose count now passes the next ones changes places with the last of them.
    if (raised > count[node + 1]) {
      int last = node + 1;
      while (raised > count[last + 1]) ++last;
      count[node] = count[last];
      count[last] = raised;
      const int moved_up = child[node];
      parent[moved_up] = static_cast<std::uint16_t>(last);
      if (moved_up < nodes) parent[moved_up + 1] = static_cast<std::uint16_t>(last);
      const int moved_down = child[last];
      parent[moved_down] = static_cast<std::uint16_t>(node);
      if (moved_down < nodes) parent[moved_down + 1] = static_cast<std::uint16_t>(node);
      child[last] = static_cast<std::uint16_t>(moved_up);
      child[node] = static_cast<std::uint16_t>(moved_down);
      node = last;
    }
    node = parent[node];
  } while (node != 0);
}

bool unpack_advanced_compression(std::span<const std::uint8_t> stream, std::size_t bound, std::vector<std::uint8_t>& out) {
  HuffmanTree tree;
  start_huffman_tree(tree);
  std::array<std::uint8_t, ring_size> ring;
  ring.fill(ring_fill);
  std::size_t at = 0;  // where the next byte goes in the ring
  const auto put = [&](std::uint8_t byte) {
    out.push_back(byte);
    ring[at] = byte;
    at = (at + 1) % ring_size;
  };
  BitInput input{stream};
  for (int symbol = 0; out.size() < bound && take_symbol(input, tree, symbol);) {
    if (symbol < literal_symbols) {
      put(static_cast<std::uint8_t>(symbol));
      continue;
    }
    std::size_t position = 0;
    if (!take_position(input, position)) break;
    const std::size_t from = (at + ring_size - position - 1) % ring_size;
    const std::size_t length = std::min(match_length(symbol), bound - out.size());
    for (std::size_t k = 0; k < length; ++k) put(ring[(from + k) % ring_size]);
  }
  return out.size() >= bound;
}

}  // namespace teledisk
