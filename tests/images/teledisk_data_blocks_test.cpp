// The expansion of Teledisk's data blocks of runs: every fragment gives its bytes wherever it
// lies in the block and whatever follows it, at every length the moves take in steps of 16, 8 or
// one byte.
#include "images/teledisk_data_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A block's body and the bytes it stands for, made fragment by fragment.
struct Runs {
  Bytes body, bytes;
  void literal(std::size_t count, std::uint8_t first) {
    body.insert(body.end(), {teledisk::fragment_literal, static_cast<std::uint8_t>(count)});
    for (std::size_t i = 0; i < count; ++i) {
      body.push_back(static_cast<std::uint8_t>(first + 3 * i));
      bytes.push_back(body.back());
    }
  }
  void pair(std::size_t times, std::uint8_t a, std::uint8_t b) {
    body.insert(body.end(), {teledisk::fragment_repeated_pair, static_cast<std::uint8_t>(times), a, b});
    for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), {a, b});
  }
  // The rest of a sector of that length, as literal bytes or (an even rest) as one pair.
  void fill(std::size_t length, bool as_pair) {
    if (as_pair && (length - bytes.size()) % 2 == 0 && length - bytes.size() <= 2 * 255) {
      pair((length - bytes.size()) / 2, 0x40, 0x4B);
      return;
    }
    while (bytes.size() < length) literal(std::min<std::size_t>(length - bytes.size(), 200), 0x81);
  }
};

TEST(TelediskDataBlocks, EveryFragmentExpandsToItsBytesFirstOrLastInTheBlockAndBeforeEitherKind) {
  constexpr std::size_t sector = 256;
  for (std::size_t count = 0; count <= 40; ++count) {
    for (const bool literal : {true, false}) {
      for (const bool fragment_first : {true, false}) {
        for (const bool fill_as_pair : {true, false}) {
          SCOPED_TRACE(::testing::Message() << (literal ? "literal bytes " : "pairs ") << count
                                            << (fragment_first ? " first" : " last") << ", filled with "
                                            << (fill_as_pair ? "a pair" : "literal bytes"));
          const std::size_t produced = literal ? count : 2 * count;
          Runs runs;
          if (!fragment_first) runs.fill(sector - produced, fill_as_pair);
          if (literal)
            runs.literal(count, 0x10);
          else
            runs.pair(count, 0xC1, 0x0E);
          if (fragment_first) runs.fill(sector, fill_as_pair);
          ASSERT_EQ(runs.bytes.size(), sector);
          Bytes out(sector, 0xEE);
          const teledisk::BlockExpansion expansion =
              teledisk::expand_data_block(teledisk::method_runs, runs.body, out);
          EXPECT_EQ(expansion.fault, teledisk::BlockFault::none);
          EXPECT_EQ(out, runs.bytes);
        }
      }
    }
  }
}

}  // namespace
