#include "driver/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A thread that runs the second halves one worker hands it, one at a time.
class Companion {
 public:
  Companion() : thread_([this] { run(); }) {}
  ~Companion() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Waits until the half before has returned, then hands this one over.
  void hand_over(SecondHalf half) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !held_ && !busy_; });
    next_ = std::move(half);
    held_ = true;
    changed_.notify_all();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return held_ || closed_; });
      if (!held_) return;
      SecondHalf half = std::move(next_);
      held_ = false;
      busy_ = true;
      lock.unlock();
      half();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  SecondHalf next_;
  bool held_ = false;  // next_ waits to be run
  bool busy_ = false;  // a half runs
  bool closed_ = false;
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace

void run_in_two_halves(std::size_t count, int threads,
                       const std::function<SecondHalf(std::size_t, int)>& first_half) {
  std::atomic<std::size_t> next{0};
  const auto take_each = [&](int worker) {
    Companion companion;
    for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1))
      if (SecondHalf half = first_half(index, worker)) companion.hand_over(std::move(half));
  };  // the companion runs what it holds before it ends
  const std::size_t started = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
  if (started == 0) return;
  std::vector<std::thread> pool;
  pool.reserve(started - 1);
  for (std::size_t i = 1; i < started; ++i) pool.emplace_back(take_each, static_cast<int>(i));
  take_each(0);  // this thread is one of them
  for (std::thread& thread : pool) thread.join();
}

int processors_available() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
