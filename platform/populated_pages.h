#pragma once
// Memory that is filled once, front to back (an image read into memory, a data set's records
// gathered to find its code): fresh pages taken all at once, in transparent huge pages from 1 MB
// on where the system gives them, else small pages populated up front, so that filling them
// costs no page fault each (a megabyte of small pages faults 256 times, which a virtual machine
// makes dear).

#include <cstddef>
#include <cstdint>
#include <span>

// The room taken for size bytes: whole huge pages from 1 MB on, whole small pages below.
std::size_t populated_room(std::size_t size);

// Zeroed pages of populated_room(size) bytes, or nullptr (errno says why).
std::uint8_t* take_populated_pages(std::size_t size);

// Gives back pages taken for size bytes (or for their room).
void give_back_pages(std::uint8_t* pages, std::size_t size);

// Bytes appended front to back into room taken once for all of them: in such pages from 64 KB
// on, from the heap below. Appending past the room moves them into room twice as large.
class PopulatedBytes {
 public:
  explicit PopulatedBytes(std::size_t room);
  PopulatedBytes(const PopulatedBytes&) = delete;
  PopulatedBytes& operator=(const PopulatedBytes&) = delete;
  ~PopulatedBytes();

  // false when no room could be had for them.
  bool append(const std::uint8_t* bytes, std::size_t count);
  // Takes out the bytes from first up to end, those after them closing up.
  void erase(std::size_t first, std::size_t end);
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  bool move_to(std::size_t room);
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
  bool paged_ = false;
};
