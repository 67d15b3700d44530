// Pages taken whole for memory filled once: zeroed, of their room, on a huge page's boundary
// from 1 MB on, and given back whole (a mapping of the same place taken again must succeed);
// bytes appended into them.
#include "platform/populated_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(PopulatedPages, AreZeroedWholeAndGivenBackWhole) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t huge = std::size_t{2} << 20;
  struct Case {
    std::size_t size, room, alignment;
  };
  for (const Case& c : {Case{1, page, page}, Case{65536 + 1, 65536 + page, page},
                        Case{(std::size_t{1} << 20) - 1, std::size_t{1} << 20, page}, Case{std::size_t{1} << 20, huge, huge},
                        Case{huge + 1, 2 * huge, huge}}) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(populated_room(c.size), c.room);
    std::uint8_t* pages = take_populated_pages(c.size);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages) % c.alignment, 0u);
    EXPECT_TRUE(std::all_of(pages, pages + c.room, [](std::uint8_t byte) { return byte == 0; }));
    std::fill(pages, pages + c.room, std::uint8_t{0xA5});
    give_back_pages(pages, c.size);
    // The whole room is free again: a mapping asked for exactly there gets it.
    void* again = ::mmap(pages, c.room, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    EXPECT_EQ(again, static_cast<void*>(pages));
    if (again != MAP_FAILED) ::munmap(again, c.room);
  }
}

TEST(PopulatedBytes, HoldWhatIsAppendedWithinTheirRoomOrPastItAndCloseUpWhatIsTakenOut) {
  for (const std::size_t room : {std::size_t{100}, std::size_t{3} << 20}) {
    SCOPED_TRACE(room);
    PopulatedBytes bytes(room);
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < room + 40; i += 10) {  // the last pieces past the room
      std::uint8_t piece[10];
      for (std::size_t j = 0; j < 10; ++j) piece[j] = static_cast<std::uint8_t>((i + j) * 7);
      ASSERT_TRUE(bytes.append(piece, 10));
      expected.insert(expected.end(), piece, piece + 10);
    }
    bytes.erase(20, 50);
    expected.erase(expected.begin() + 20, expected.begin() + 50);
    bytes.erase(expected.size() - 5, expected.size() + 100);  // an end past the bytes stops at them
    expected.resize(expected.size() - 5);
    EXPECT_TRUE(std::equal(bytes.bytes().begin(), bytes.bytes().end(), expected.begin(), expected.end()));
  }
}

}  // namespace
