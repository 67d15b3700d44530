#include "base/short_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The byte sought at every place of runs of every length the search takes in pieces of (16, 8,
// one at a time), among bytes that differ from it by one bit or by a borrow (a word search that
// mistook its neighbours would find them), and nowhere in the same runs.
TEST(ShortSearch, FindsTheByteAtEveryPlaceOfARunAndNothingElse) {
  for (const std::uint8_t sought : {std::uint8_t{0x0A}, std::uint8_t{0x00}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
    const std::uint8_t others[] = {static_cast<std::uint8_t>(sought ^ 0x01), static_cast<std::uint8_t>(sought ^ 0x80),
                                   static_cast<std::uint8_t>(sought - 1), static_cast<std::uint8_t>(sought + 1)};
    for (std::size_t count = 0; count <= 48; ++count) {
      std::vector<std::uint8_t> run(count + 1);
      for (std::size_t i = 0; i < run.size(); ++i) run[i] = others[i % 4];
      run[count] = sought;  // just past the run: never found
      EXPECT_FALSE(holds_byte(run.data(), count, sought)) << int{sought} << " " << count;
      for (std::size_t place = 0; place < count; ++place) {
        const std::uint8_t was = run[place];
        run[place] = sought;
        EXPECT_TRUE(holds_byte(run.data(), count, sought)) << int{sought} << " " << count << " " << place;
        run[place] = was;
      }
    }
  }
}

}  // namespace
