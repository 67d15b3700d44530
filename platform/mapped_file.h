#pragma once
// A host file's bytes mapped into memory, read-only, every page in place from the start, so that
// a diskette image costs neither a copy nor a page fault for each page of it; its bytes stay
// what they were when it was mapped, as if it had been read.
//
// The mapping holds a read lease on the file: before another program (or this one) may open the
// file for writing or cut it, the system tells the holder, which then copies the bytes into
// memory of its own at the same place and lets the lease go. A file the system grants no lease
// for (one of another owner, most network file systems) is not mapped; the caller reads it.
//
// Where a file system does not tell of every change, the file may still be cut short while
// mapped. Reading where it no longer has bytes would end the process (SIGBUS); here it finds
// zeros instead, and cut() says so from then on.
//
// The lease's signal (SIGRTMIN + 4) and SIGBUS are the process's: the first mapping installs handlers
// for both, which look after every mapping of every thread (up to most_mapped_files at once;
// past that a file is read instead) and pass a fault of any other address on as it would have
// been without them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

inline constexpr std::size_t most_mapped_files = 64;

// The host call that takes the read lease, 0 when it is held; a test passes one that takes none
// (so that the file can be cut under the mapping) or fails (so that the file is read).
using LeaseCall = int (*)(int fd);
int take_read_lease(int fd);

class MappedFile {
 public:
  // The first size bytes of the open file fd (opened for reading only, and kept open until the
  // mapping is gone: the lease is the descriptor's), or nullptr when the system grants no lease
  // on it or does not map it.
  static std::unique_ptr<MappedFile> map(int fd, std::size_t size, LeaseCall lease = take_read_lease);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {begin_, size_}; }
  bool cut() const { return cut_.load(std::memory_order_relaxed); }
  const std::atomic<bool>* cut_flag() const { return &cut_; }

 private:
  MappedFile(int fd, std::size_t size) : fd_(fd), size_(size) {}

  int fd_;
  const std::uint8_t* begin_ = nullptr;
  std::size_t size_;
  std::size_t slot_ = 0;  // of the handlers' table
  std::atomic<bool> cut_{false};  // set by the handler of SIGBUS
};
