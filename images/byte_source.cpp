/*
 * Serves an image from spans it does not copy, and treats a map of named spans as the folder
 * around it.
 */
#include "images/byte_source.h"

#include <algorithm>

MemoryByteSource::MemoryByteSource(std::span<const std::uint8_t> bytes, std::string file_name,
                                   std::map<std::string, std::span<const std::uint8_t>, std::less<>> beside)
    : bytes_(bytes), file_name_(std::move(file_name)), beside_(std::move(beside)) {}

bool MemoryByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Testing offset first keeps the subtraction from wrapping: of 10 bytes, offset 8 gives 2 but
  // not 3.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

// The files beside one of the set are the others of the set, and it itself.
std::unique_ptr<ByteSource> MemoryByteSource::open_beside(std::string_view file_name) {
  if (file_name == file_name_) return std::make_unique<MemoryByteSource>(bytes_, file_name_, beside_);
  const auto found = beside_.find(file_name);
  if (found == beside_.end()) return nullptr;
  const std::string name = found->first;
  const std::span<const std::uint8_t> bytes = found->second;
  auto others = beside_;
  // The opened file leaves the map and this one enters it, so each can open the other.
  others.erase(name);
  others.emplace(file_name_, bytes_);
  return std::make_unique<MemoryByteSource>(bytes, name, std::move(others));
}
