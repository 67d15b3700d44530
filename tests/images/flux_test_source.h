#pragma once
// What the flux readers' tests read through: bytes in memory, every read counted; a length
// claimed past them whose rest reads as zeros (a sparse file); reads that fail from an offset on
// (a file cut short while it is read); a stop asked for after so many reads; and the whole file
// never asked for, which a flux reader does not need.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "images/byte_source.h"

class TestByteSource final : public ByteSource {
 public:
  explicit TestByteSource(std::span<const std::uint8_t> bytes, std::uint64_t size = 0)
      : bytes_(bytes), size_(std::max<std::uint64_t>(size, bytes.size())) {}

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    bytes_read += out.size();
    if (++reads == stop_after_reads && stop != nullptr) stop->store(true);
    if (offset > size_ || out.size() > size_ - offset || (cut_at && offset + out.size() > *cut_at)) return false;
    std::fill(out.begin(), out.end(), 0);
    if (offset < bytes_.size()) {
      const auto from = bytes_.subspan(static_cast<std::size_t>(offset));
      std::copy_n(from.begin(), std::min(from.size(), out.size()), out.begin());
    }
    return true;
  }
  std::span<const std::uint8_t> bytes() override {
    ADD_FAILURE() << "the file was asked for whole";
    return bytes_;
  }
  std::unique_ptr<ByteSource> open_beside(std::string_view) override { return nullptr; }
  std::string_view file_name() const override { return "image"; }

  std::uint64_t bytes_read = 0;
  std::uint64_t reads = 0;
  std::optional<std::uint64_t> cut_at;  // no read reaches past it
  std::atomic<bool>* stop = nullptr;    // set at the read of that number
  std::uint64_t stop_after_reads = 0;

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t size_;
};
