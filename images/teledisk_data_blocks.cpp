#include "images/teledisk_data_blocks.h"

#include <cstring>

#include "base/little_endian.h"

namespace teledisk {

namespace {

// Fragments are short (a few to 255 bytes): they move in blocks of 16 or 8 bytes, the last
// one lapping over the one before, where a string instruction would spend longer starting than
// moving.
void put_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  if (count >= 16) {
    for (std::size_t i = 0; i + 16 < count; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

// The pair repeated times. Every block starts at an even offset, so each begins with the
// pair's first byte.
void put_pair(std::span<const std::uint8_t> pair, std::uint8_t* to, std::size_t times) {
  const std::uint64_t pattern = (std::uint64_t{pair[1]} << 8 | pair[0]) * 0x0001000100010001;
  const std::size_t count = 2 * times;
  if (count >= 8) {
    for (std::size_t i = 0; i + 8 < count; i += 8) std::memcpy(to + i, &pattern, 8);
    std::memcpy(to + count - 8, &pattern, 8);
  } else {
    for (std::size_t i = 0; i < count; i += 2) std::memcpy(to + i, &pattern, 2);
  }
}

}  // namespace

BlockExpansion expand_data_block(std::uint8_t method, std::span<const std::uint8_t> body, std::span<std::uint8_t> out) {
  if (method == method_repeated_pair) {
    if (body.size() != 4) return {BlockFault::block_length};
    if (2 * std::size_t{read_le16(body, 0)} != out.size()) return {BlockFault::expanded_length};
    put_pair(body.subspan(2, 2), out.data(), read_le16(body, 0));
    return {};
  }
  std::size_t made = 0;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t fragment_at = block_body_at + at;
    if (body.size() - at < 2) return {BlockFault::fragment_cut, fragment_at};
    const std::uint8_t kind = body[at];
    const std::size_t n = body[at + 1];
    // Teledisk itself knows fragments of literal bytes and of one repeated pair alone.
    if (kind != fragment_literal && kind != fragment_repeated_pair) return {BlockFault::fragment_kind, fragment_at};
    const std::size_t stored = kind == fragment_literal ? n : 2;
    const std::size_t produced = kind == fragment_literal ? n : 2 * n;
    if (body.size() - at - 2 < stored) return {BlockFault::fragment_cut, fragment_at};
    if (out.size() - made < produced) return {BlockFault::expanded_length, fragment_at};
    if (kind == fragment_literal)
      put_bytes(out.data() + made, body.data() + at + 2, n);
    else
      put_pair(body.subspan(at + 2, 2), out.data() + made, n);
    made += produced;
    at += 2 + stored;
  }
  if (made != out.size()) return {BlockFault::expanded_length};
  return {};
}

}  // namespace teledisk
