#pragma once
// The flag a caller sets to stop work under way (Ctrl-C, a batch ended): looked at between
// tracks, sectors and records.

#include <atomic>

inline bool stop_asked(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}
