#pragma once
// Work on several threads of the process: a batch converts that many images at a time.

#include <cstddef>
#include <functional>

// Calls work(index, worker) once for every index below count, on `threads` threads (at least one,
// at most count), each taking the next index as it comes free: indices begin in rising order.
// worker (0 to threads - 1) names the thread, for what each keeps of its own. Returns when every
// call has returned. work must not throw.
void run_on_threads(std::size_t count, int threads, const std::function<void(std::size_t index, int worker)>& work);

// The processors this process may run on: the default number of threads.
int processors_available();
