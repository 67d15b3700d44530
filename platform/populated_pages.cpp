/*
 * Maps anonymous memory for bytes written front to back and builds a growing byte buffer on it.
 * Large requests get an aligned mapping advised for huge pages, falling back to populated small
 * pages when the advice is refused. PopulatedBytes chooses pages or heap on each move and keeps
 * the choice in paged_, because release has to undo it by the matching call.
 */
#include "platform/populated_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t huge_from = std::size_t{1} << 20;

// The division drops the remainder: 3 MB in units of 2 MB gives 4 MB, while an exact multiple
// stays as it is.
std::size_t rounded_up(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

std::uint8_t* populated_small_pages(std::size_t room) {
  void* pages = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return pages == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(pages);
}

}  // namespace

std::size_t populated_room(std::size_t size) {
  if (size >= huge_from) return rounded_up(size, huge_page);
  return rounded_up(size == 0 ? 1 : size, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
}

std::uint8_t* take_populated_pages(std::size_t size) {
  const std::size_t room = populated_room(size);
  if (room < huge_from) return populated_small_pages(room);
  // Aligned to a huge page, the slack before and after given back.
  void* mapped = ::mmap(nullptr, room + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = rounded_up(begin, huge_page);
  // With begin at 5 MB, aligned is 6 MB: 1 MB goes back in front and 5 + 2 - 6 = 1 MB behind. An
  // aligned begin gives back nothing in front and a whole huge page behind.
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  if (aligned < begin + huge_page) ::munmap(reinterpret_cast<void*>(aligned + room), begin + huge_page - aligned);
  auto* at = reinterpret_cast<std::uint8_t*>(aligned);
  // The mapping is not populated above, since pages brought in before this advice could be small
  // ones.
  if (::madvise(at, room, MADV_HUGEPAGE) == 0) return at;
  ::munmap(at, room);
  return populated_small_pages(room);
}

void give_back_pages(std::uint8_t* pages, std::size_t size) {
  if (pages != nullptr) ::munmap(pages, populated_room(size));
}

namespace {

constexpr std::size_t least_paged = std::size_t{64} << 10;

}  // namespace

PopulatedBytes::PopulatedBytes(std::size_t room) { move_to(room); }

PopulatedBytes::~PopulatedBytes() { release(); }

void PopulatedBytes::release() {
  if (paged_)
    give_back_pages(data_, room_);
  else
    delete[] data_;
}

bool PopulatedBytes::move_to(std::size_t room) {
  const bool paged = room >= least_paged;
  std::uint8_t* at = paged ? take_populated_pages(room) : new (std::nothrow) std::uint8_t[room == 0 ? 1 : room];
  if (at == nullptr) return false;
  // The copy comes before release, which frees the old bytes. A failed allocation has already
  // returned, leaving the old room and contents as they were.
  if (size_ > 0) std::memcpy(at, data_, size_);
  release();
  data_ = at;
  room_ = paged ? populated_room(room) : room;
  paged_ = paged;
  return true;
}

bool PopulatedBytes::append(const std::uint8_t* bytes, std::size_t count) {
  // size_ never exceeds room_, so the subtraction cannot wrap. With room 100, 90 bytes held and 20
  // to add, 20 > 10 moves to max(200, 110) = 200.
  if (count > room_ - size_ && !move_to(std::max(2 * room_, size_ + count))) return false;
  std::memcpy(data_ + size_, bytes, count);
  size_ += count;
  return true;
}

void PopulatedBytes::erase(std::size_t first, std::size_t end) {
  end = std::min(end, size_);
  if (first >= end) return;
  // The ranges may overlap, hence memmove. Erasing 2 to 5 of 10 bytes moves the last five down to
  // 2 and leaves 7.
  std::memmove(data_ + first, data_ + end, size_ - end);
  size_ -= end - first;
}
