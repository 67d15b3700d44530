#pragma once
// Where a reader takes the bytes of an image from: the host file behind a drive (platform/), or
// bytes in memory (tests, fuzzers, tools, an unpacked stream). A reader asks for what it needs:
// a sector image its whole content at once, a flux image one track at a time, a KryoFlux set the
// other files of the set by name.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The number of bytes the source holds.
  virtual std::uint64_t size() const = 0;

  // Copies out.size() bytes from offset on into out; false when the source holds fewer there or
  // the host could not read them (out is then undefined).
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

  // Every byte, held as long as the source lives (the sectors of a diskette may point into
  // them); fewer than size() only when the host could not read them all.
  virtual std::span<const std::uint8_t> bytes() = 0;

  // The file of that name in the same folder (a name without a folder part), or nullptr when
  // there is none.
  virtual std::unique_ptr<ByteSource> open_beside(std::string_view file_name) = 0;

  // The source's own file name, without its folder.
  virtual std::string_view file_name() const = 0;
};

// Bytes in memory, not copied: they must outlive the source. Files "beside" it are other spans
// by name, for image sets of several files.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes, std::string file_name = "image",
                            std::map<std::string, std::span<const std::uint8_t>, std::less<>> beside = {});

  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override;
  std::span<const std::uint8_t> bytes() override { return bytes_; }
  std::unique_ptr<ByteSource> open_beside(std::string_view file_name) override;
  std::string_view file_name() const override { return file_name_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::string file_name_;
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> beside_;
};
