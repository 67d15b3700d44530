#include "platform/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The signal the system sends when a lease has to go.
constexpr int lease_signal = SIGIO;

// The mappings the handlers look after: one for each image drive in use, and room to spare.
constexpr std::size_t most_mappings = 32;

struct Guarded {
  std::atomic<std::uintptr_t> begin{0};  // 0: a free slot
  std::atomic<std::size_t> size{0};
  std::atomic<int> fd{-1};
  std::atomic<volatile std::sig_atomic_t*> cut{nullptr};
};

Guarded guarded[most_mappings];
struct sigaction previous_bus_action {};
std::uintptr_t page_size = 4096;
LeaseCall lease_call = take_read_lease;

// A lease breaks: the mapped bytes go into memory of this process's own, put in the mapping's
// place, and the lease is let go so that whoever waits for it may change the file. The calls are
// plain system calls and a copy, which the handler may make: it interrupts no use of these pages
// but a read, and a read finds the same bytes after it.
extern "C" void on_lease_break(int, siginfo_t* info, void*) {
  for (Guarded& slot : guarded) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin == 0 || slot.fd.load(std::memory_order_relaxed) != info->si_fd) continue;
    const std::size_t size = slot.size.load(std::memory_order_relaxed);
    void* copy = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy != MAP_FAILED) {
      std::memcpy(copy, reinterpret_cast<const void*>(begin), size);
      ::mprotect(copy, size, PROT_READ);
      if (::mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(begin)) == MAP_FAILED)
        ::munmap(copy, size);  // the file's pages stay, with the watch for a cut below
    }
  }
  // Without a mapping of it, a lease has nothing to keep: it goes in any case.
  ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
}

// A fault inside a guarded mapping is a read past the end the file has now: the pages from there
// to the end of the mapping become pages of zeros, and the read goes on.
extern "C" void on_bus_error(int signal_number, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guarded& slot : guarded) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::size_t size = slot.size.load(std::memory_order_relaxed);
    if (begin == 0 || address < begin || address - begin >= size) continue;
    const std::uintptr_t page = address & ~(page_size - 1);
    if (::mmap(reinterpret_cast<void*>(page), begin + size - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
               -1, 0) == MAP_FAILED)
      break;
    *slot.cut.load(std::memory_order_relaxed) = 1;
    return;
  }
  // Not one of ours: as it would have been without this handler. A fault comes again when the
  // instruction does; a signal that was sent is sent again.
  ::sigaction(SIGBUS, &previous_bus_action, nullptr);
  if (info->si_code <= 0) ::raise(signal_number);
}

bool install_handlers_once() {
  static const bool installed = [] {
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_sigaction = on_lease_break;
    if (::sigaction(lease_signal, &action, nullptr) != 0) return false;
    action.sa_sigaction = on_bus_error;
    return ::sigaction(SIGBUS, &action, &previous_bus_action) == 0;
  }();
  return installed;
}

bool guard(int fd, const std::uint8_t* begin, std::size_t size, volatile std::sig_atomic_t* cut) {
  for (Guarded& slot : guarded) {
    if (slot.begin.load(std::memory_order_relaxed) != 0) continue;
    slot.size.store(size, std::memory_order_relaxed);
    slot.fd.store(fd, std::memory_order_relaxed);
    slot.cut.store(cut, std::memory_order_relaxed);
    slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_release);
    return true;
  }
  return false;
}

void unguard(const std::uint8_t* begin) {
  for (Guarded& slot : guarded)
    if (slot.begin.load(std::memory_order_relaxed) == reinterpret_cast<std::uintptr_t>(begin))
      slot.begin.store(0, std::memory_order_release);
}

// The lease's signal waits while a mapping is set up, so that its handler finds the mapping.
class LeaseSignalHeld {
 public:
  LeaseSignalHeld() {
    sigset_t lease;
    sigemptyset(&lease);
    sigaddset(&lease, lease_signal);
    ::sigprocmask(SIG_BLOCK, &lease, &before_);
  }
  ~LeaseSignalHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

}  // namespace

int take_read_lease(int fd) {
  // With the signal named, its handler learns which file's lease breaks.
  if (::fcntl(fd, F_SETSIG, lease_signal) != 0) return -1;
  return ::fcntl(fd, F_SETLEASE, F_RDLCK);
}

void replace_lease_call(LeaseCall call) { lease_call = call != nullptr ? call : take_read_lease; }

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::size_t size) {
  if (size == 0 || !install_handlers_once()) return nullptr;
  const LeaseSignalHeld held;
  if (lease_call(fd) != 0) return nullptr;
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (at == MAP_FAILED) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return nullptr;
  }
  std::unique_ptr<MappedFile> file(new MappedFile(fd, static_cast<const std::uint8_t*>(at), size));
  if (!guard(fd, file->begin_, size, &file->cut_)) return nullptr;  // unmapped again, and the lease let go
  return file;
}

MappedFile::~MappedFile() {
  unguard(begin_);
  ::fcntl(fd_, F_SETLEASE, F_UNLCK);
  ::munmap(const_cast<std::uint8_t*>(begin_), size_);
}
