#pragma once
// A host file as the byte source of an image reader: read where the reader asks, and whole when
// it asks for every byte, into memory of the source's own, populated in one go. What a reader
// read stays what the file held then, whatever changes the file afterwards. A device or a pipe,
// which cannot be read at an offset, is read whole when it is opened.

#include <cstdint>
#include <memory>
#include <string>

#include "images/byte_source.h"

// No diskette image a reader reads whole comes near this; a device that never ends is read this far.
inline constexpr std::uint64_t largest_whole_image = std::uint64_t{16} << 20;

class HostByteSource;

// The file at path, or nullptr with errno set when it cannot be opened.
std::unique_ptr<HostByteSource> open_host_byte_source(const std::string& path);

class HostByteSource final : public ByteSource {
 public:
  ~HostByteSource() override;
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
  std::span<const std::uint8_t> bytes() override;
  std::unique_ptr<ByteSource> open_beside(std::string_view file_name) override;
  std::string_view file_name() const override;

  // The errno of the first read the host refused, of this file or of one opened beside it (EIO
  // when a file held fewer bytes than it said); 0 when every read went through.
  int host_error() const { return *error_; }

 private:
  friend std::unique_ptr<HostByteSource> open_host_byte_source(const std::string& path);
  HostByteSource(int fd, std::string path, std::shared_ptr<int> error);
  static std::unique_ptr<HostByteSource> open(const std::string& path, std::shared_ptr<int> error);
  void fail(int error_number);
  bool hold(std::size_t size);

  int fd_ = -1;  // -1 once the content is held whole
  std::string path_;
  std::uint64_t size_ = 0;
  // The bytes once held whole: pages of their own, mapped and populated at once.
  std::uint8_t* whole_ = nullptr;
  std::size_t held_ = 0;
  std::size_t mapped_ = 0;
  bool whole_read_ = false;
  std::shared_ptr<int> error_;
};
