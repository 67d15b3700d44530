#pragma once
// Work on several threads of the process: a batch converts that many images at a time, and
// while a thread converts an image, a companion of it syncs the files of the one before and
// records it.

#include <cstddef>
#include <functional>

// What is left of a piece of work once its first half is done.
using SecondHalf = std::function<void()>;

// Calls first_half(index, worker) once for every index below count, on `threads` workers (at
// least one, at most count), each taking the next index as it comes free: indices begin in
// rising order. worker (0 to threads - 1) names the thread, for what each keeps of its own. The
// second half that a first half returns (none for an empty one) runs on the worker's companion
// thread while the worker goes on; a worker hands its companion the next second half only once
// the one before has returned. Returns when every half has returned. Neither half may throw.
void run_in_two_halves(std::size_t count, int threads,
                       const std::function<SecondHalf(std::size_t index, int worker)>& first_half);

// The processors this process may run on: the default number of threads.
int processors_available();
