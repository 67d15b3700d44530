// Pages taken whole for memory filled once: zeroed, of their room, on a huge page's boundary
// from 1 MB on, and given back whole (a mapping of the same place taken again must succeed).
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

TEST(PopulatedPages, AVectorOnThemHoldsWhatItIsGivenSmallOrLarge) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
    std::vector<std::uint8_t, PopulatedAllocator<std::uint8_t>> bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    bytes.push_back(1);  // past the reserve: moved to a larger block
    ASSERT_EQ(bytes.size(), size + 1);
    EXPECT_EQ(bytes[size / 2], static_cast<std::uint8_t>(size / 2 * 7));
    EXPECT_EQ(bytes.back(), 1);
  }
}

}  // namespace
