#pragma once
// The manifest's lines from the threads of a batch: each line goes into the file in a write of
// its own, and every line that came while the file was being synced goes in with the next sync,
// one for them all, so that no thread waits for the syncs of the others one after another.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/line_file.h"

class ManifestWriter {
 public:
  explicit ManifestWriter(LineFile& file) : file_(file) {}

  // Returns once the line is in the file and synced (0), or with the errno that kept it out.
  int commit(std::string line);

 private:
  struct Waiting {
    std::string line;
    int* result;
    bool* settled;
  };
  LineFile& file_;
  std::mutex mutex_;
  std::condition_variable settled_;
  std::vector<Waiting> waiting_;  // lines no thread has taken to write yet
  bool writing_ = false;
};
