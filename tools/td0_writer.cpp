/*
 * Turns a diskette record into the bytes of a Teledisk image and can pack them as an LZSS stream
 * with adaptive Huffman codes. td0_image puts header, optional comment, tracks and end mark into
 * one buffer; packing is a last pass over the finished bytes that leaves the 12-byte header
 * unpacked. In that pass MatchFinder looks for earlier copies of the coming bytes, and each
 * literal byte or match length is coded as a symbol of a tree that changes with every symbol. A
 * reader has to repeat the same changes, so coding and counting must keep their order.
 */
#include "tools/td0_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "base/little_endian.h"
#include "images/teledisk_compression.h"
#include "tools/diskette_image_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t header_size = 12;
// The CRC closes the header and covers the 10 bytes before it.
constexpr std::size_t header_crc_at = 10;
constexpr std::uint8_t version = 21;     // Teledisk 2.1
constexpr std::uint8_t eight_inch = 5;   // drive type
constexpr std::uint8_t comment_follows = 0x80;
constexpr std::uint8_t two_sides = 2;

constexpr std::uint8_t copy_flag = 0x01;
constexpr std::uint8_t crc_error_flag = 0x02;
constexpr std::uint8_t deleted_flag = 0x04;
constexpr std::uint8_t no_data_flag = 0x20;

constexpr std::uint8_t method_raw = 0;
constexpr std::uint8_t method_repeated_pair = 1;
constexpr std::uint8_t method_runs = 2;
// Pairs in a run and bytes in a literal fragment are each counted in one byte.
constexpr std::uint8_t most_in_fragment = 255;
constexpr std::size_t shortest_run = 3;  // pairs: a run of fewer saves nothing

std::uint8_t data_rate_byte(int data_rate) {
  return data_rate == 250 ? 0 : data_rate == 300 ? 1 : data_rate == 1000 ? 4 : 2;
}

std::uint8_t crc_low_byte(std::span<const std::uint8_t> bytes) { return static_cast<std::uint8_t>(teledisk_crc(bytes)); }

// Assigns the buffer instead of adding to it, so this must be the first part written.
void append_header(Bytes& out, const Diskette& diskette, const Td0Writing& writing) {
  const int data_rate = diskette.tracks.empty() ? data_rate_not_recorded : diskette.tracks.front().data_rate;
  out = {'T', 'D', 0, 0, version, data_rate_byte(data_rate), eight_inch,
         static_cast<std::uint8_t>(writing.comment ? comment_follows : 0), 0, two_sides};
  append_le16(out, teledisk_crc(out));
}

// Dated 1 April 1990, 09:00:00 (the month counts from 0); the text is lines each ended by NUL.
void append_comment(Bytes& out) {
  // The length is given because the text includes its NUL: 26 characters and the NUL make 27. From
  // the pointer alone the view would end before the NUL.
  constexpr std::string_view text{"tarvexin exchange diskette\0", 27};
  const std::size_t at = out.size();
  // Room for the CRC, which covers all that follows it in the block: length, date and text, 2 + 6
  // + 27 = 35 bytes. It is filled in once they are there.
  out.insert(out.end(), {0, 0});
  append_le16(out, static_cast<std::uint16_t>(text.size()));
  out.insert(out.end(), {90, 3, 1, 9, 0, 0});
  out.insert(out.end(), text.begin(), text.end());
  const std::uint16_t crc = teledisk_crc(std::span(out).subspan(at + 2));
  out[at] = static_cast<std::uint8_t>(crc);
  out[at + 1] = static_cast<std::uint8_t>(crc >> 8);
}

// at may equal the size but not pass it, or the unsigned difference wraps round. runs_of keeps to
// this, as it steps on only past pairs that were found.
bool pair_at(std::span<const std::uint8_t> data, std::size_t at, std::uint8_t first, std::uint8_t second) {
  return data.size() - at >= 2 && data[at] == first && data[at + 1] == second;
}

// Method 2: runs of one repeated pair where they save bytes, fragments of literal bytes between.
Bytes runs_of(std::span<const std::uint8_t> data) {
  Bytes runs;
  std::size_t literal_from = 0;
  const auto put_literals = [&](std::size_t to) {
    // 600 literal bytes become fragments of 255, 255 and 90, each with two bytes in front.
    while (literal_from < to) {
      const std::size_t n = std::min<std::size_t>(to - literal_from, most_in_fragment);
      runs.insert(runs.end(), {0, static_cast<std::uint8_t>(n)});
      runs.insert(runs.end(), data.begin() + static_cast<std::ptrdiff_t>(literal_from),
                  data.begin() + static_cast<std::ptrdiff_t>(literal_from + n));
      literal_from += n;
    }
  };
  // Every byte may begin a run, at odd places too. C1h followed by eight 40h finds one pair at 0
  // and four at 1, so the result is 00 01 C1, then 01 04 40 40: 7 bytes for 9.
  for (std::size_t at = 0; at < data.size();) {
    std::size_t pairs = 0;
    if (data.size() - at >= 2)
      while (pairs < most_in_fragment && pair_at(data, at + 2 * pairs, data[at], data[at + 1])) ++pairs;
    if (pairs < shortest_run) {
      ++at;
      continue;
    }
    put_literals(at);
    runs.insert(runs.end(), {1, static_cast<std::uint8_t>(pairs), data[at], data[at + 1]});
    // A run cut off at 255 pairs goes on as a new run if enough of it is left, otherwise as
    // literals.
    at += 2 * pairs;
    literal_from = at;
  }
  put_literals(data.size());
  return runs;
}

// Comparing each byte with the one two places before it shows whether a single pair repeats. Data
// of fewer than two bytes gives false, so the caller can take data[0] and data[1].
bool one_pair_throughout(const Bytes& data) {
  for (std::size_t i = 2; i < data.size(); ++i)
    if (data[i] != data[i - 2]) return false;
  return data.size() >= 2;
}

// Picks the coding and puts its length in front. A sector of 1,024 bytes E5h is 512 pairs and
// becomes 05 00 01 00 02 E5 E5. Runs are used only if shorter than the data, since the two bytes
// before each literal fragment can make them longer.
void append_data_block(Bytes& out, const Bytes& data, bool repeat_methods) {
  Bytes block = {method_raw};
  const bool one_pair = one_pair_throughout(data);
  const Bytes runs = repeat_methods && !one_pair ? runs_of(data) : Bytes{};
  if (repeat_methods && one_pair) {
    block = {method_repeated_pair};
    append_le16(block, static_cast<std::uint16_t>(data.size() / 2));
    block.insert(block.end(), {data[0], data[1]});
  } else if (repeat_methods && runs.size() < data.size()) {
    block = {method_runs};
    block.insert(block.end(), runs.begin(), runs.end());
  } else {
    block.insert(block.end(), data.begin(), data.end());
  }
  // The length counts the method byte but not its own two bytes.
  append_le16(out, static_cast<std::uint16_t>(block.size()));
  out.insert(out.end(), block.begin(), block.end());
}

void append_track(Bytes& out, const Diskette& diskette, const DisketteTrack& track, const Td0Writing& writing) {
  // The count is a single byte, and FFh in its place marks the end of the image.
  if (track.sectors.size() > 0xFE) throw std::invalid_argument("more sectors on a track than TD0 counts");
  const bool single_density = !track.sectors.empty() && track.sectors.front().single_density;
  const std::size_t at = out.size();
  out.insert(out.end(), {static_cast<std::uint8_t>(track.sectors.size()), static_cast<std::uint8_t>(track.cylinder),
                         static_cast<std::uint8_t>(track.head | (single_density ? 0x80 : 0))});
  out.push_back(crc_low_byte(std::span(out).subspan(at, 3)));
  for (auto sector = track.sectors.begin(); sector != track.sectors.end(); ++sector) {
    // Only the sectors before this one are searched, so the first of several equal IDs stays
    // unflagged.
    const bool copy = std::any_of(track.sectors.begin(), sector, [&](const DisketteSector& before) {
      return sector_id_key(before.id) == sector_id_key(sector->id);
    });
    const auto flags = static_cast<std::uint8_t>((copy && writing.flag_copies ? copy_flag : 0) |
                                                 (sector->data_crc_error ? crc_error_flag : 0) |
                                                 (sector->deleted_data ? deleted_flag : 0) |
                                                 (sector->data_unavailable ? no_data_flag : 0));
    const std::size_t header_at = out.size();
    out.insert(out.end(), {sector->id.cylinder, sector->id.head, sector->id.record, sector->id.size_code, flags});
    // Such a sector has no data block, and its CRC byte covers the five header bytes instead.
    if (sector->data_unavailable) {
      out.push_back(crc_low_byte(std::span(out).subspan(header_at, 5)));
      continue;
    }
    const Bytes data = sector_bytes(diskette, *sector, sector_length(sector->id.size_code));
    // Taken over the plain data, so it does not depend on the method chosen for the block.
    out.push_back(crc_low_byte(data));
    append_data_block(out, data, writing.repeat_methods);
  }
}

// The bits of a stream, most significant first.
struct BitOutput {
  Bytes bytes;
  std::size_t bits = 0;
  void put(int bit) {
    if (bits % 8 == 0) bytes.push_back(0);
    if (bit != 0) bytes.back() = static_cast<std::uint8_t>(bytes.back() | 0x80 >> bits % 8);
    ++bits;
  }
  // Puts the lowest count bits of value and ignores any above them, which put_position relies on.
  // put_bits(5, 3) puts 1, 0, 1.
  void put_bits(unsigned value, int count) {
    while (count-- > 0) put(static_cast<int>(value >> count & 1));
  }
};

// The code of a symbol is the path from the root to its leaf: a 1 for each right child. Its
// bits from the leaf up, and how many.
struct Code {
  std::array<std::uint8_t, teledisk::nodes> bits_upwards;
  std::size_t length = 0;
};

// The tree is climbed through its parent links, so the last bit of the code is found first and
// put_code has to turn the order round. An odd node number gives a 1.
Code code_of(const teledisk::HuffmanTree& tree, int symbol) {
  Code code;
  for (int node = tree.parent[teledisk::nodes + symbol]; node != teledisk::root; node = tree.parent[node])
    code.bits_upwards[code.length++] = static_cast<std::uint8_t>(node & 1);
  return code;
}

// The first bits of a code, from the root down.
void put_code(BitOutput& out, const Code& code, std::size_t bits) {
  for (std::size_t k = 0; k < bits; ++k) out.put(code.bits_upwards[code.length - 1 - k]);
}

// The code comes from the tree as it stood before this symbol was counted. A reader can count a
// symbol only after decoding it, so counting first would put the two trees out of step.
void put_symbol(BitOutput& out, teledisk::HuffmanTree& tree, int symbol) {
  const Code code = code_of(tree, symbol);
  put_code(out, code, code.length);
  teledisk::count_symbol(tree, symbol);
}

// The last byte is filled with the first bits of a code longer than the fill, so that a reader
// does not take the fill for one more symbol. 314 leaves leave some code longer than 8 bits.
void put_fill(BitOutput& out, const teledisk::HuffmanTree& tree) {
  // After 21 bits the fill is 3, as 21 % 8 = 5; after a whole byte the outer remainder makes it 0.
  const std::size_t fill = (8 - out.bits % 8) % 8;
  if (fill == 0) return;
  for (int symbol = 0;; ++symbol) {
    const Code code = code_of(tree, symbol);
    if (code.length > fill) return put_code(out, code, fill);
  }
}

// The upper bits of the position get a prefix code of varying length, the lower ones follow as
// they are. The table is indexed by the next 8 bits a reader sees, so the leading length bits of
// an entry's index are its code. The position must be below the ring size for an entry to be
// found.
void put_position(BitOutput& out, std::size_t position) {
  const auto top_bits = static_cast<std::uint8_t>(position >> teledisk::position_low_bits);
  const auto& prefixes = teledisk::position_prefix;
  const auto first = std::find_if(prefixes.begin(), prefixes.end(), [&](const teledisk::PositionPrefix& prefix) {
    return prefix.top_bits == top_bits;
  });
  out.put_bits(static_cast<unsigned>(first - prefixes.begin()) >> (8 - first->length), first->length);
  out.put_bits(static_cast<unsigned>(position), teledisk::position_low_bits);
}

// Matches are found through chains of the earlier places of each 3-byte hash, no further back
// than the ring reaches.
class MatchFinder {
 public:
  // Only a reference to the text is kept, so the text must outlive the finder and stay unchanged.
  explicit MatchFinder(const Bytes& text) : text_(text), head_(hash_size, none), earlier_(teledisk::ring_size, none) {}

  // Places must come in rising order, so that each chain runs from the newest place to older ones.
  // The last places, with too few bytes left for a match, are left out.
  void insert(std::size_t at) {
    if (text_.size() - at < teledisk::shortest_match) return;
    const std::size_t hash = hash_at(at);
    earlier_[at % teledisk::ring_size] = head_[hash];
    head_[hash] = at;
  }

  // The longest match for the bytes at at: its length (0 for none) and how far back it starts.
  std::pair<std::size_t, std::size_t> longest(std::size_t at) const {
    std::size_t best = 0, distance = 0;
    if (text_.size() - at < teledisk::shortest_match) return {0, 0};
    const std::size_t limit = std::min(teledisk::longest_match, text_.size() - at);
    std::size_t candidate = head_[hash_at(at)];
    // The search goes from the nearest place outwards. The place at itself must not be inserted
    // yet: it would head its own chain, and candidate < at would end the search at once.
    for (int steps = 0; candidate < at && at - candidate <= teledisk::ring_size && steps < most_steps; ++steps) {
      // The copy may run on past at into the bytes being matched: in a row of equal bytes,
      // distance 1 gives a long match.
      std::size_t length = 0;
      while (length < limit && text_[candidate + length] == text_[at + length]) ++length;
      // Only a longer match replaces the best, so the nearest of equal ones wins. Places that
      // share a hash but not the bytes can leave a length below shortest_match, which the caller
      // must check.
      if (length > best) {
        best = length;
        distance = at - candidate;
        if (length == limit) break;
      }
      const std::size_t next = earlier_[candidate % teledisk::ring_size];
      if (next >= candidate) break;
      candidate = next;
    }
    return {best, distance};
  }

 private:
  // The largest size_t, so the comparisons that keep a chain falling also stop at its end.
  static constexpr std::size_t none = ~std::size_t{0};
  static constexpr std::size_t hash_size = 1 << 14;
  static constexpr int most_steps = 64;

  std::size_t hash_at(std::size_t at) const {
    return (std::size_t{text_[at]} << 8 ^ std::size_t{text_[at + 1]} << 4 ^ text_[at + 2]) % hash_size;
  }

  const Bytes& text_;
  std::vector<std::size_t> head_;
  std::vector<std::size_t> earlier_;
};

}  // namespace

std::vector<std::uint8_t> advanced_compression_of(std::span<const std::uint8_t> bytes) {
  // Matches may reach into the blanks before the first byte, but only as far as every reader
  // has them: some fill all but the last 60 places of the ring and start writing there.
  constexpr std::size_t blanks = teledisk::ring_size - teledisk::longest_match;
  Bytes text(blanks, teledisk::ring_fill);
  text.insert(text.end(), bytes.begin(), bytes.end());
  MatchFinder matches(text);
  // The text is already complete here, as the hashes of the last two blanks take in the first data
  // bytes.
  for (std::size_t at = 0; at < blanks; ++at) matches.insert(at);

  teledisk::HuffmanTree tree;
  teledisk::start_huffman_tree(tree);
  BitOutput out;
  for (std::size_t at = blanks; at < text.size();) {
    const auto [length, distance] = matches.longest(at);
    if (length < teledisk::shortest_match) {
      put_symbol(out, tree, text[at]);
      matches.insert(at++);
      continue;
    }
    put_symbol(out, tree, teledisk::first_match_symbol + static_cast<int>(length - teledisk::shortest_match));
    // The distance is at least 1, so it is stored less 1 and a full ring's distance still fits.
    put_position(out, distance - 1);
    // Every place within the match is inserted too, so that later matches can begin there.
    for (std::size_t k = 0; k < length; ++k) matches.insert(at++);
  }
  put_fill(out, tree);
  return out.bytes;
}

std::vector<std::uint8_t> with_advanced_compression(std::span<const std::uint8_t> normal) {
  if (normal.size() < header_size) return Bytes(normal.begin(), normal.end());
  // The old CRC is left behind, since it covered the signature that changes here.
  Bytes out(normal.begin(), normal.begin() + header_crc_at);
  out[0] = 't';
  out[1] = 'd';
  append_le16(out, teledisk_crc(out));
  const Bytes packed = advanced_compression_of(normal.subspan(header_size));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

std::vector<std::uint8_t> td0_image(const Diskette& diskette, const Td0Writing& writing) {
  Bytes out;
  append_header(out, diskette, writing);
  if (writing.comment) append_comment(out);
  for (const DisketteTrack& track : diskette.tracks) append_track(out, diskette, track, writing);
  out.insert(out.end(), {0xFF, 0, 0, 0});  // the end of the image: only its first byte counts
  // Packing comes last and takes in the end mark, too.
  return writing.advanced_compression ? with_advanced_compression(out) : out;
}

// offset must be below 10 to have an effect, as bytes 10 and 11 are overwritten by the CRC, and
// the image must hold the whole header. This works with packed images too, whose header is not
// packed.
std::vector<std::uint8_t> with_td0_header_byte(std::vector<std::uint8_t> image, std::size_t offset, std::uint8_t value) {
  image[offset] = value;
  const std::uint16_t crc = teledisk_crc(std::span(image).first(10));
  image[10] = static_cast<std::uint8_t>(crc);
  image[11] = static_cast<std::uint8_t>(crc >> 8);
  return image;
}
