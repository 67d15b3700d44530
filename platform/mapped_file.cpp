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

// A slot of the table the handlers look after. Its state goes free -> held when a mapping is
// guarded; a handler (on whatever thread the signal reaches) takes it held -> busy for the time
// it works on the mapping and gives it back; the mapping's owner waits for it to be held again
// before it lets the slot go free and unmaps. So no handler ever touches pages already unmapped.
enum SlotState : int { free_slot, held_slot, busy_slot };

struct Guarded {
  std::atomic<int> state{free_slot};
  std::atomic<std::uintptr_t> begin{0};  // written while the slot is claimed; looked up by the owner
  std::size_t size = 0;
  int fd = -1;
  std::atomic<bool>* cut = nullptr;
};

// Process-wide by nature, as the signal handlers are.
Guarded guarded[most_mapped_files];
struct sigaction previous_bus_action {};
std::uintptr_t page_size = 4096;

// Runs work on the slot if it is held, with the slot busy meanwhile.
template <typename Work>
bool with_held_slot(Guarded& slot, Work work) {
  int expected = held_slot;
  if (!slot.state.compare_exchange_strong(expected, busy_slot, std::memory_order_acquire)) return false;
  const bool done = work(slot);
  slot.state.store(held_slot, std::memory_order_release);
  return done;
}

// A lease breaks: the mapped bytes go into memory of this process's own, put in the mapping's
// place, and the lease is let go so that whoever waits for it may change the file. The calls are
// plain system calls and a copy, which a handler may make: a read of these pages that it
// interrupts finds the same bytes after it.
extern "C" void on_lease_break(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  for (Guarded& slot : guarded)
    with_held_slot(slot, [&](Guarded& held) {
      if (held.fd != info->si_fd) return false;
      const std::uintptr_t begin = held.begin.load(std::memory_order_relaxed);
      void* copy = ::mmap(nullptr, held.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (copy == MAP_FAILED) return false;  // the file's pages stay, with the watch for a cut below
      std::memcpy(copy, reinterpret_cast<const void*>(begin), held.size);
      ::mprotect(copy, held.size, PROT_READ);
      if (::mremap(copy, held.size, held.size, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(begin)) ==
          MAP_FAILED)
        ::munmap(copy, held.size);
      return true;
    });
  // Without a mapping of it, a lease has nothing to keep: it goes in any case.
  ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  errno = saved_errno;
}

// A fault inside a guarded mapping is a read past the end the file has now: the pages from there
// to the end of the mapping become pages of zeros, and the read goes on.
extern "C" void on_bus_error(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Guarded& slot : guarded) {
    const bool mended = with_held_slot(slot, [&](Guarded& held) {
      const std::uintptr_t begin = held.begin.load(std::memory_order_relaxed);
      if (address < begin || address - begin >= held.size) return false;
      const std::uintptr_t page = address & ~(page_size - 1);
      if (::mmap(reinterpret_cast<void*>(page), begin + held.size - page, PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
        return false;
      held.cut->store(true, std::memory_order_relaxed);
      return true;
    });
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
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_sigaction = on_lease_break;
    if (::sigaction(lease_signal(), &action, nullptr) != 0) return false;
    action.sa_sigaction = on_bus_error;
    return ::sigaction(SIGBUS, &action, &previous_bus_action) == 0;
  }();
  return installed;
}

Guarded* guard(int fd, const std::uint8_t* begin, std::size_t size, std::atomic<bool>* cut) {
  for (Guarded& slot : guarded) {
    int expected = free_slot;
    // Claimed busy, so that no handler reads the fields while they are written.
    if (!slot.state.compare_exchange_strong(expected, busy_slot, std::memory_order_acquire)) continue;
    slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_relaxed);
    slot.size = size;
    slot.fd = fd;
    slot.cut = cut;
    slot.state.store(held_slot, std::memory_order_release);
    return &slot;
  }
  return nullptr;
}

void unguard(const std::uint8_t* begin) {
  const auto ours = reinterpret_cast<std::uintptr_t>(begin);
  for (Guarded& slot : guarded) {
    if (slot.state.load(std::memory_order_acquire) == free_slot || slot.begin.load(std::memory_order_relaxed) != ours)
      continue;
    // A handler at work on the slot is short and never waits: wait for it to give the slot back.
    int expected = held_slot;
    while (!slot.state.compare_exchange_weak(expected, busy_slot, std::memory_order_acquire)) {
      if (expected == free_slot) break;
      expected = held_slot;
    }
    if (expected == free_slot) continue;
    // Seen before the slot was taken, the address may have been another mapping's of old.
    const bool found = slot.begin.load(std::memory_order_relaxed) == ours;
    slot.state.store(found ? free_slot : held_slot, std::memory_order_release);
    if (found) return;
  }
}

// The lease's signal waits on this thread while a mapping is set up, so that a break it raises
// at once finds the mapping guarded.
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

}  // namespace

int take_read_lease(int fd) {
  // With the signal named, its handler learns which file's lease breaks.
  if (::fcntl(fd, F_SETSIG, lease_signal()) != 0) return -1;
  return ::fcntl(fd, F_SETLEASE, F_RDLCK);
}

std::unique_ptr<MappedFile> MappedFile::map(int fd, std::size_t size, LeaseCall lease) {
  if (size == 0 || !install_handlers_once()) return nullptr;
  const LeaseSignalHeld held;
  if (lease(fd) != 0) return nullptr;
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (at == MAP_FAILED) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return nullptr;
  }
  std::unique_ptr<MappedFile> file(new MappedFile(fd, static_cast<const std::uint8_t*>(at), size));
  if (guard(fd, file->begin_, size, &file->cut_) == nullptr) return nullptr;  // unmapped again, the lease let go
  return file;
}

MappedFile::~MappedFile() {
  unguard(begin_);
  ::fcntl(fd_, F_SETLEASE, F_UNLCK);
  ::munmap(const_cast<std::uint8_t*>(begin_), size_);
}
