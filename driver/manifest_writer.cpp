/*
 * Lets one thread at a time append the lines of all that wait, with the lock released during the
 * write so that more can queue.
 */
#include "driver/manifest_writer.h"

int ManifestWriter::commit(std::string line) {
  int result = 0;
  bool settled = false;
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_.push_back({std::move(line), &result, &settled});
  // The queue holds pointers to this call's locals, so it may not return before the writing thread
  // has set settled.
  while (!settled) {
    if (writing_) {
      settled_.wait(lock);
      continue;
    }
    // This thread writes every line waiting, its own among them.
    writing_ = true;
    std::vector<Waiting> group = std::move(waiting_);
    waiting_.clear();
    lock.unlock();
    std::vector<std::string> lines;
    lines.reserve(group.size());
    for (Waiting& waiting : group) lines.push_back(std::move(waiting.line));
    const int error = append_lines(file_, lines);
    lock.lock();
    for (const Waiting& waiting : group) {
      *waiting.result = error;
      *waiting.settled = true;
    }
    writing_ = false;
    settled_.notify_all();
  }
  return result;
}
