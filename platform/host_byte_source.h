#pragma once
// A host file as the byte source of an image reader: read where the reader asks, and whole when
// it asks for every byte: mapped under a read lease (platform/mapped_file.h), or where the system
// grants none, read into memory of the source's own, populated in one go. What a reader read
// stays what the file held then, whatever changes the file afterwards; a cut the system does not
// tell of reads as zeros, and cut() says so.
//
// Only regular files are read, and devices (a real drive's raw device) as a file of their size;
// one whose size the system does not tell (a character device, a file of /proc) is read whole
// when it is opened, at most largest_whole_image bytes of it. A pipe, a socket or a directory is
// refused at once, never waited on; so is anything but a regular file beside an image (the other
// files of a set), and a file beside it that is there but cannot be opened is an error of that
// file, not a file that is missing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/byte_source.h"
#include "platform/file_identity.h"
#include "platform/host_write.h"
#include "platform/mapped_file.h"

// No diskette image a reader reads whole comes near this; a device that never ends is read this far.
inline constexpr std::uint64_t largest_whole_image = std::uint64_t{16} << 20;

class HostByteSource;

// What the host refused, of the source or of a file opened beside it.
struct HostRefusal {
  int error = 0;              // the errno, or not_a_regular_file
  std::string path;           // the file it was refused for
};

// The file at path; nullptr when it cannot be opened or is not a file that may be read (the
// refusal says why). The lease call is the host's unless a test gives its own.
std::unique_ptr<HostByteSource> open_host_byte_source(const std::string& path, HostRefusal& refusal,
                                                      LeaseCall lease = take_read_lease);

class HostByteSource final : public ByteSource {
 public:
  ~HostByteSource() override;
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
  std::span<const std::uint8_t> bytes() override;
  std::unique_ptr<ByteSource> open_beside(std::string_view file_name) override;
  std::string_view file_name() const override;

  // The first thing the host refused, of this file or of one opened beside it (EIO when a file
  // held fewer bytes than it said); error 0 when every opening and read went through.
  const HostRefusal& refusal() const { return shared_->refusal; }
  // Every file read, this one and those opened beside it.
  const std::vector<FileIdentity>& files() const { return shared_->files; }
  // The file was cut short under its mapping and a read met the cut: from there on, its bytes are
  // zeros, not the image's.
  bool cut() const { return mapped_file_ != nullptr && mapped_file_->cut(); }
  // The flag cut() reads, for those who read the bytes later; null where the file is not mapped.
  const std::atomic<bool>* cut_flag() const { return mapped_file_ != nullptr ? mapped_file_->cut_flag() : nullptr; }

 private:
  struct Shared {
    HostRefusal refusal;
    std::vector<FileIdentity> files;
    LeaseCall lease = take_read_lease;
  };
  friend std::unique_ptr<HostByteSource> open_host_byte_source(const std::string& path, HostRefusal& refusal,
                                                               LeaseCall lease);
  HostByteSource(int fd, std::string path, std::shared_ptr<Shared> shared);
  static std::unique_ptr<HostByteSource> open(const std::string& path, std::shared_ptr<Shared> shared, bool beside);
  void read_as_stream();
  void fail(int error_number);
  bool hold(std::size_t size);

  int fd_ = -1;  // -1 once the content is held whole
  std::string path_;
  std::uint64_t size_ = 0;
  std::unique_ptr<MappedFile> mapped_file_;
  // The bytes once held whole where the file is not mapped: pages of their own, populated at once.
  std::uint8_t* whole_ = nullptr;
  std::size_t held_ = 0;
  std::size_t mapped_ = 0;
  bool whole_read_ = false;
  std::shared_ptr<Shared> shared_;
};
