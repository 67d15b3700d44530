/*
 * Makes a uniquely named directory for a test and removes it with its contents, next to small file
 * helpers that throw when a file cannot be opened or written.
 */
#include "tests/support/temporary_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TemporaryDirectory::TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's, so the pattern
  // must be a string of our own.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvexin-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // Read-only entries made by a test must not stop the removal.
  std::error_code ignored;
  // A directory is changed before the iterator steps into it, so one made unreadable can still be
  // entered.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    ::chmod(entry.path().c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// stat follows links: a link to nothing counts as absent, and a directory counts as present.
bool file_exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // The iterator gives names in no set order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}
