#include "images/teledisk_compression.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The CRC, from 0, of each byte followed by k zero bytes, for k from 0 to 7: the CRC being linear,
// eight bytes then take a lookup each, not a chain of eight lookups one after the other.
using CrcSlices = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr CrcSlices crc_slices() {
  CrcSlices slices{};
  slices[0] = crc_of_top_byte;
  for (std::size_t k = 1; k < slices.size(); ++k)
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint16_t before = slices[k - 1][byte];
      slices[k][byte] = static_cast<std::uint16_t>(before << 8 ^ crc_of_top_byte[before >> 8]);
    }
  return slices;
}
constexpr CrcSlices crc_of_byte_and_zeros = crc_slices();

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

// The bits of the stream, most significant first, from a word that holds 57 to 64 of them ahead
// whenever a code begins: the longest code, a symbol of the tree (whose counts stay below 8000h,
// so that no leaf lies deeper than 23) or a position (14 bits), is taken without a refill. Past
// the end of the stream the word holds zeros; a code that took any of them was cut.
class BitInput {
 public:
  explicit BitInput(std::span<const std::uint8_t> bytes) : bytes_(bytes), left_(bytes.size() * 8) { refill(); }

  // Before each code.
  void refill() {
    while (held_ <= 56) {
      const std::size_t next = next_byte_++;
      word_ |= std::uint64_t{next < bytes_.size() ? bytes_[next] : std::uint8_t{0}} << (56 - held_);
      held_ += 8;
    }
  }

  unsigned take_bit() {
    const auto bit = static_cast<unsigned>(word_ >> 63);
    word_ <<= 1;
    --held_;
    ++taken_;
    return bit;
  }

  // count from 1 to 32.
  unsigned peek(int count) const { return static_cast<unsigned>(word_ >> (64 - count)); }

  void skip(int count) {
    word_ <<= count;
    held_ -= count;
    taken_ += static_cast<std::size_t>(count);
  }

  // Whether every bit taken so far lies in the stream.
  bool whole() const { return taken_ <= left_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t left_;  // the bits of the stream
  std::size_t next_byte_ = 0;
  std::size_t taken_ = 0;
  std::uint64_t word_ = 0;
  int held_ = 0;
};

int take_symbol(BitInput& input, const HuffmanTree& tree) {
  unsigned node = tree.child[root];
  while (node < nodes) node = tree.child[node + input.take_bit()];
  return static_cast<int>(node) - nodes;
}

std::size_t take_position(BitInput& input) {
  const PositionPrefix prefix = position_prefix[input.peek(8)];
  // The prefix, then the low bits: prefix.length + 6 bits in all.
  const int length = prefix.length + position_low_bits;
  const unsigned low = input.peek(length) & ((1u << position_low_bits) - 1);
  input.skip(length);
  return static_cast<std::size_t>(prefix.top_bits) << position_low_bits | low;
}

}  // namespace

namespace {

// The register's two bytes go into the first two of each eight, as the bytes they meet.
std::uint16_t crc_by_tables(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  const auto& slice = crc_of_byte_and_zeros;
  std::size_t at = 0;
  for (; bytes.size() - at >= 8; at += 8) {
    const std::uint8_t* b = bytes.data() + at;
    crc = static_cast<std::uint16_t>(slice[7][b[0] ^ crc >> 8] ^ slice[6][b[1] ^ (crc & 0xFF)] ^ slice[5][b[2]] ^
                                     slice[4][b[3]] ^ slice[3][b[4]] ^ slice[2][b[5]] ^ slice[1][b[6]] ^ slice[0][b[7]]);
  }
  for (; at < bytes.size(); ++at)
    crc = static_cast<std::uint16_t>(crc << 8 ^ crc_of_top_byte[(crc >> 8 ^ bytes[at]) & 0xFF]);
  return crc;
}

#if defined(__x86_64__)

// x to the power k modulo the polynomial (with its x^16), as the 16 bits of the remainder.
constexpr std::uint64_t x_power_modulo(unsigned k) {
  std::uint32_t remainder = 1;
  for (unsigned i = 0; i < k; ++i) {
    remainder <<= 1;
    if ((remainder & 0x10000) != 0) remainder ^= 0x10000 | crc_polynomial;
  }
  return remainder;
}

// The register after the bytes is (crc x^8n + M x^16) mod P, M the bytes as a polynomial whose
// first bit is its highest power. 16 bytes are a polynomial A of degree below 128; A x^128 + B
// is congruent to A_high (x^192 mod P) + A_low (x^128 mod P) + B, again of degree below 128, so
// the bytes fold into 16 that leave the same remainder, which the tables then take with the rest.
// The register goes into the first two bytes, as crc_by_tables puts it.
#define CARRYLESS_MULTIPLY __attribute__((target("pclmul,ssse3")))

// 16 bytes as a polynomial: the first byte's high bit the highest power.
CARRYLESS_MULTIPLY inline __m128i reversed(__m128i bytes) {
  return _mm_shuffle_epi8(bytes, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// A x^k for a polynomial A of degree below 128, congruent to one of degree below 80: its high
// half by x^(k+64) mod P, its low half by x^k mod P.
template <unsigned k>
CARRYLESS_MULTIPLY inline __m128i times_x_power(__m128i a) {
  const __m128i powers = _mm_set_epi64x(static_cast<long long>(x_power_modulo(k + 64)),
                                        static_cast<long long>(x_power_modulo(k)));
  return _mm_xor_si128(_mm_clmulepi64_si128(a, powers, 0x11), _mm_clmulepi64_si128(a, powers, 0x00));
}

// Four blocks of 16 are folded side by side, each over the 64 bytes to its next, so that the
// multiplications of one do not wait for another's; at the end they fold into one.
CARRYLESS_MULTIPLY std::uint16_t crc_by_folding(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  const auto* blocks = reinterpret_cast<const __m128i*>(bytes.data());
  auto block = [blocks](std::size_t n) CARRYLESS_MULTIPLY { return reversed(_mm_loadu_si128(blocks + n)); };
  const __m128i first = _mm_xor_si128(block(0), _mm_set_epi64x(static_cast<long long>(std::uint64_t{crc} << 48), 0));
  std::size_t n = 1;
  __m128i folded = first;
  if (bytes.size() >= 128) {
    __m128i four[4] = {first, block(1), block(2), block(3)};
    for (n = 4; bytes.size() / 16 - n >= 4; n += 4)
      for (std::size_t i = 0; i < 4; ++i) four[i] = _mm_xor_si128(times_x_power<512>(four[i]), block(n + i));
    folded = _mm_xor_si128(_mm_xor_si128(times_x_power<384>(four[0]), times_x_power<256>(four[1])),
                           _mm_xor_si128(times_x_power<128>(four[2]), four[3]));
  }
  for (; bytes.size() / 16 > n; ++n) folded = _mm_xor_si128(times_x_power<128>(folded), block(n));
  std::uint8_t first_bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first_bytes), reversed(folded));
  return crc_by_tables(bytes.subspan(16 * n), crc_by_tables(first_bytes, 0));
}

#endif

}  // namespace

std::uint16_t teledisk_crc(std::span<const std::uint8_t> bytes, std::uint16_t crc, bool carryless_multiply) {
#if defined(__x86_64__)
  if (carryless_multiply && bytes.size() >= 32) return crc_by_folding(bytes, crc);
#else
  (void)carryless_multiply;
#endif
  return crc_by_tables(bytes, crc);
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

// The ring of the last 4,096 bytes is the output itself: a match reaches back at most that far,
// and where it reaches before the first byte it finds the blanks the ring starts with. The output
// grows ahead of what is written, by at least a longest match and a word, so that matches move
// a word at a time; room is held for as much as the stream is likely to unpack to, so that it
// need not move, and memory is touched only as the output reaches it.
bool unpack_advanced_compression(std::span<const std::uint8_t> stream, std::size_t bound, std::vector<std::uint8_t>& out) {
  HuffmanTree tree;
  start_huffman_tree(tree);
  const std::size_t first = out.size();  // of the stream's bytes
  std::size_t made = first;
  constexpr std::size_t slack = longest_match + 8;
  constexpr std::size_t step = std::size_t{64} << 10;
  constexpr std::size_t likely_ratio = 64;
  out.reserve(std::max(first, std::min(bound, first + likely_ratio * stream.size())) + slack);
  BitInput input(stream);
  while (made < bound) {
    input.refill();
    const int symbol = take_symbol(input, tree);
    if (!input.whole()) break;
    count_symbol(tree, symbol);
    if (made + slack > out.size()) out.resize(std::min(out.size() + step, bound + slack));
    std::uint8_t* to = out.data() + made;
    if (symbol < literal_symbols) {
      *to = static_cast<std::uint8_t>(symbol);
      ++made;
      continue;
    }
    const std::size_t distance = take_position(input) + 1;
    if (!input.whole()) break;
    const std::size_t length = std::min(match_length(symbol), bound - made);
    if (made - first < distance) {  // reaching before the first byte, into the ring's blanks
      for (std::size_t k = 0; k < length; ++k)
        to[k] = made + k - first >= distance ? out[made + k - distance] : ring_fill;
    } else if (const std::uint8_t* from = to - distance; distance >= 8) {
      for (std::size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
    } else {
      for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
    }
    made += length;
  }
  out.resize(made);
  return made >= bound;
}

}  // namespace teledisk
