#include "platform/mapped_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The signal the system sends when a lease has to go: a real-time one, queued with the file it
// is for, so that the breaks of several files at once each arrive (SIGIO would merge them, and a
// break not answered holds its writer for the system's lease-break time).
int lease_signal() { return SIGRTMIN + 4; }

// A slot of the table the handlers look after. Its state goes free -> busy -> held as it is
// reserved for a file, before the lease is taken, and again once the mapping is in it (its fields
// written while busy). A handler looks for its slot by the fields alone, then takes that slot
// held -> busy for the time it works on the mapping, waiting while another has it; the owner
// takes it busy too before it lets it go free and unmaps. So a handler never touches pages
// already unmapped, and never passes over a slot because another is looking at it.
enum SlotState : int { free_slot, held_slot, busy_slot };

struct Guarded {
  std::atomic<int> state{free_slot};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::size_t> size{0};
  std::atomic<int> fd{-1};
  std::atomic<std::atomic<bool>*> cut{nullptr};
  // A break came while the slot was reserved, before the mapping was in it.
  std::atomic<bool> broken_early{false};
};

// Process-wide by nature, as the signal handlers are.
Guarded guarded[most_mapped_files];
struct sigaction previous_bus_action {};
std::uintptr_t page_size = 4096;

// Takes a slot that is held, waiting while it is busy: false when it is, or becomes, free.
bool take(Guarded& slot) {
  int expected = held_slot;
  while (!slot.state.compare_exchange_weak(expected, busy_slot, std::memory_order_acquire)) {
    if (expected == free_slot) return false;
    expected = held_slot;
  }
  return true;
}

void give_back(Guarded& slot, SlotState state = held_slot) { slot.state.store(state, std::memory_order_release); }

// The mapped pages from begin replaced by a copy of their bytes in memory of this process's own.
// Without memory for a copy the file's pages stay, with the watch for a cut below.
void copy_in_place(std::uintptr_t begin, std::size_t size) {
  void* copy = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) return;
  std::memcpy(copy, reinterpret_cast<const void*>(begin), size);
  ::mprotect(copy, size, PROT_READ);
  if (::mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(begin)) == MAP_FAILED)
    ::munmap(copy, size);
}

// A lease breaks: the mapped bytes go into memory of this process's own, put in the mapping's
// place, and the lease is let go so that whoever waits for it may change the file. The calls are
// plain system calls and a copy, which a handler may make: a read of these pages that it
// interrupts finds the same bytes after it. The signal is masked on a thread while it guards or
// unguards a mapping, so the slot a handler waits for is never held busy by its own thread.
extern "C" void on_lease_break(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  for (Guarded& slot : guarded) {
    if (slot.state.load(std::memory_order_acquire) == free_slot || slot.fd.load(std::memory_order_relaxed) != info->si_fd)
      continue;
    if (!take(slot)) continue;
    // Looked at again now that it is taken: it may have gone to another file meanwhile.
    const bool same_file = slot.fd.load(std::memory_order_relaxed) == info->si_fd;
    const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
    if (same_file && begin == 0)
      slot.broken_early.store(true, std::memory_order_relaxed);  // not mapped yet: it will be read as it is now
    else if (same_file)
      copy_in_place(begin, slot.size.load(std::memory_order_relaxed));
    give_back(slot);
  }
  // Without a mapping of it, a lease has nothing to keep: it goes in any case.
  ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  errno = saved_errno;
}

bool inside(const Guarded& slot, std::uintptr_t address) {
  const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
  return address >= begin && address - begin < slot.size.load(std::memory_order_relaxed);
}

// A fault inside a guarded mapping is a read past the end the file has now: the pages from there
// to the end of the mapping become pages of zeros, and the read goes on. It comes on the thread
// that reads, which holds the mapping it reads: the slot is held, or busy for a moment.
extern "C" void on_bus_error(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guarded& slot : guarded) {
    if (slot.state.load(std::memory_order_acquire) == free_slot || !inside(slot, address) || !take(slot)) continue;
    bool mended = false;
    if (inside(slot, address)) {
      const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
      const std::size_t size = slot.size.load(std::memory_order_relaxed);
      const std::uintptr_t page = address & ~(page_size - 1);
      mended = ::mmap(reinterpret_cast<void*>(page), begin + size - page, PROT_READ,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
      if (mended) slot.cut.load(std::memory_order_relaxed)->store(true, std::memory_order_relaxed);
    }
    give_back(slot);
    if (mended) {
      errno = saved_errno;
      return;
    }
  }
  // Not one of ours: as it would have been without this handler. A fault comes again when the
  // instruction does; a signal that was sent is sent again.
  ::sigaction(SIGBUS, &previous_bus_action, nullptr);
  if (info->si_code <= 0) ::raise(signal_number);
  errno = saved_errno;
}

bool install_handlers_once() {
  static const bool installed = [] {
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    // Neither handler interrupts the other on its thread.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, lease_signal());
    sigaddset(&action.sa_mask, SIGBUS);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_sigaction = on_lease_break;
    if (::sigaction(lease_signal(), &action, nullptr) != 0) return false;
    action.sa_sigaction = on_bus_error;
    return ::sigaction(SIGBUS, &action, &previous_bus_action) == 0;
  }();
  return installed;
}

// The lease's signal waits on this thread while a mapping is guarded or unguarded, so that a
// break it raises meanwhile finds the table settled.
class LeaseSignalHeld {
 public:
  LeaseSignalHeld() {
    sigset_t lease;
    sigemptyset(&lease);
    sigaddset(&lease, lease_signal());
    ::pthread_sigmask(SIG_BLOCK, &lease, &before_);
  }
  ~LeaseSignalHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

// A slot for the file, before its lease is taken; nullptr when every slot is taken.
Guarded* reserve(int fd, std::atomic<bool>* cut) {
  for (Guarded& slot : guarded) {
    int expected = free_slot;
    if (!slot.state.compare_exchange_strong(expected, busy_slot, std::memory_order_acquire)) continue;
    slot.begin.store(0, std::memory_order_relaxed);
    slot.size.store(0, std::memory_order_relaxed);
    slot.fd.store(fd, std::memory_order_relaxed);
    slot.cut.store(cut, std::memory_order_relaxed);
    slot.broken_early.store(false, std::memory_order_relaxed);
    give_back(slot);
    return &slot;
  }
  return nullptr;
}

// The mapping put in its slot, unless a break came first.
bool guard(Guarded& slot, const std::uint8_t* begin, std::size_t size) {
  take(slot);
  const bool broken = slot.broken_early.load(std::memory_order_relaxed);
  if (!broken) {
    slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_relaxed);
    slot.size.store(size, std::memory_order_relaxed);
  }
  give_back(slot);
  return !broken;
}

void release(Guarded& slot) {
  take(slot);
  give_back(slot, free_slot);
}

}  // namespace

int take_read_lease(int fd) {
  // With the signal named, its handler learns which file's lease breaks.
  if (::fcntl(fd, F_SETSIG, lease_signal()) != 0) return -1;
  return ::fcntl(fd, F_SETLEASE, F_RDLCK);
}

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::size_t size, LeaseCall lease) {
  if (size == 0 || !install_handlers_once()) return nullptr;
  const LeaseSignalHeld held;
  std::unique_ptr<MappedFile> file(new MappedFile(fd, size));
  Guarded* slot = reserve(fd, &file->cut_);
  if (slot == nullptr) return nullptr;
  if (lease(fd) != 0) {
    release(*slot);
    return nullptr;
  }
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (at == MAP_FAILED || !guard(*slot, static_cast<const std::uint8_t*>(at), size)) {
    if (at != MAP_FAILED) ::munmap(at, size);
    release(*slot);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return nullptr;
  }
  file->begin_ = static_cast<const std::uint8_t*>(at);
  file->slot_ = static_cast<std::size_t>(slot - guarded);
  return file;
}

MappedFile::~MappedFile() {
  if (begin_ == nullptr) return;
  {
    const LeaseSignalHeld held;
    release(guarded[slot_]);
  }
  ::fcntl(fd_, F_SETLEASE, F_UNLCK);
  ::munmap(const_cast<std::uint8_t*>(begin_), size_);
}
