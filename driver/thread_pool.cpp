#include "driver/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void run_on_threads(std::size_t count, int threads, const std::function<void(std::size_t, int)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take_each = [&](int worker) {
    for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) work(index, worker);
  };
  const std::size_t started = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
  if (started <= 1) return take_each(0);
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
