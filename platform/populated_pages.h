#pragma once
// Memory that is filled once, front to back (an image read into memory, a data set's records
// gathered to find its code): fresh pages taken all at once, in transparent huge pages from 1 MB
// on where the system gives them, else small pages populated up front, so that filling them
// costs no page fault each (a megabyte of small pages faults 256 times, which a virtual machine
// makes dear).

#include <cstddef>
#include <cstdint>
#include <new>

// The room taken for size bytes: whole huge pages from 1 MB on, whole small pages below.
std::size_t populated_room(std::size_t size);

// Zeroed pages of populated_room(size) bytes, or nullptr (errno says why).
std::uint8_t* take_populated_pages(std::size_t size);

// Gives back pages taken for size bytes (or for their room).
void give_back_pages(std::uint8_t* pages, std::size_t size);

// For a vector reserved once for all it will hold: a block of 64 KB or more in such pages, a
// smaller one from the heap.
template <class T>
struct PopulatedAllocator {
  using value_type = T;
  static constexpr std::size_t least_paged = std::size_t{64} << 10;

  PopulatedAllocator() = default;
  template <class U>
  PopulatedAllocator(const PopulatedAllocator<U>&) {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < least_paged) return static_cast<T*>(::operator new(bytes));
    std::uint8_t* pages = take_populated_pages(bytes);
    if (pages == nullptr) throw std::bad_alloc();
    return reinterpret_cast<T*>(pages);
  }
  void deallocate(T* block, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < least_paged)
      ::operator delete(block);
    else
      give_back_pages(reinterpret_cast<std::uint8_t*>(block), bytes);
  }
  template <class U>
  bool operator==(const PopulatedAllocator<U>&) const {
    return true;
  }
};
