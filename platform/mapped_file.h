#pragma once
// A host file's bytes mapped into memory, read-only, every page in place from the start, so that
// a diskette image costs neither a copy nor a page fault for each page of it; its bytes stay
// what they were when it was mapped, as if it had been read.
//
// The mapping holds a read lease on the file: before another program (or this one) may open the
// file for writing or cut it, the system tells the holder, which then copies the bytes into
// memory of its own at the same place and lets the lease go. A file the system grants no lease
// for is not mapped; the caller reads it.
//
// Where a file system does not tell of every change, the file may still be cut short while
// mapped. Reading where it no longer has bytes would end the process (SIGBUS); here it finds
// zeros instead, and cut() says so from then on.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class MappedFile {
 public:
  // The first size bytes of the open file fd (opened for reading only), or nullptr when the
  // system grants no lease on it or does not map it.
  static std::unique_ptr<MappedFile> map(int fd, std::size_t size);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {begin_, size_}; }
  bool cut() const { return cut_ != 0; }

 private:
  MappedFile(int fd, const std::uint8_t* begin, std::size_t size) : fd_(fd), begin_(begin), size_(size) {}

  int fd_;
  const std::uint8_t* begin_;
  std::size_t size_;
  volatile std::sig_atomic_t cut_ = 0;  // set by the handler of SIGBUS
};

// The host call that takes the read lease, 0 when it is held; a test puts one in place that takes
// none (so that the file can be cut under the mapping) or fails (so that the file is read).
using LeaseCall = int (*)(int fd);
int take_read_lease(int fd);
void replace_lease_call(LeaseCall call);
