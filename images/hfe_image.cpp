// HxC bit-cell images, HFE v1 and v3: a 512-byte header, a list of cylinders, and per cylinder
// 512-byte blocks whose first half holds cells of head 0 and second half cells of head 1. One
// bit is one cell, the first cell in the lowest bit of a byte, 1 a flux transition. In v3 a
// byte whose first four cells all hold a transition is an opcode instead.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "base/little_endian.h"
#include "images/diskette_image.h"
#include "images/flux_decoder.h"

namespace {

constexpr std::size_t block_size = 512;
constexpr std::size_t half_block = 256;
constexpr std::size_t revision_at = 0x08;
constexpr std::size_t cylinders_at = 0x09;
constexpr std::size_t sides_at = 0x0A;
constexpr std::size_t bitrate_at = 0x0C;  // kbit/s of MFM cells
constexpr std::size_t track_list_at = 0x12;  // in blocks
constexpr std::uint8_t last_v1_revision = 1;

// Opcodes of v3 as the file holds them (the bit-reversed values are F0h to F4h).
constexpr std::uint8_t opcode_low_bits = 0x0F;
constexpr std::uint8_t nop_opcode = 0x0F;
constexpr std::uint8_t index_opcode = 0x8F;
constexpr std::uint8_t bitrate_opcode = 0x4F;  // one argument: a cell lasts d/36 µs
constexpr std::uint8_t skip_bits_opcode = 0xCF;  // one argument n, then a byte of which the first n cells are left out
constexpr std::uint8_t random_opcode = 0x2F;  // 8 cells of weak flux
constexpr double bitrate_unit_ns = 1000.0 / 36;

constexpr SystemText header_fault = "ヘッダがファイルの終わりを越えています"_text;
constexpr SystemText revision_fault = "HFEの版が不明です"_text;
constexpr SystemText sides_fault = "面の数が範囲外です"_text;
constexpr SystemText track_list_fault = "トラック表がファイルの終わりを越えています"_text;
constexpr SystemText track_data_fault = "トラックデータがファイルの終わりを越えています"_text;
constexpr SystemText opcode_fault = "HFEの命令が不明です"_text;
constexpr SystemText skip_bits_fault = "スキップするビット数が範囲外です"_text;
constexpr SystemText cylinders_fault = "シリンダの数が多すぎます"_text;
constexpr SystemText overlapping_data_fault = "二つのシリンダが同じトラックデータを指しています"_text;

constexpr std::size_t most_cylinders = 100;  // a real diskette has up to 84 or so

// Where the i-th byte of a side lies among its cylinder's blocks.
constexpr std::size_t in_blocks(std::size_t i, std::size_t side) {
  return i / half_block * block_size + side * half_block + i % half_block;
}

constexpr std::uint8_t reversed(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) out = static_cast<std::uint8_t>(out << 1 | (byte >> bit & 1));
  return out;
}

// One side of a cylinder: its bytes gathered from the halves of the blocks, walked cell by cell.
class HfeTrack final : public FluxTrack {
 public:
  HfeTrack(std::vector<std::uint8_t> bytes, std::size_t base, std::size_t side, bool v3)
      : bytes_(std::move(bytes)), base_(base), side_(side), v3_(v3) {}

  int revolutions() const override { return 1; }
  // The run of cells without a transition goes on over the rewind: the track is a loop.
  void rewind(int) override { at_ = 0; }

  std::size_t next(std::span<std::uint32_t> out) override {
    std::size_t count = 0;
    while (at_ < bytes_.size() && count + 8 <= out.size() && fault == nullptr) {
      const std::uint8_t byte = bytes_[at_++];
      if (!v3_ || (byte & opcode_low_bits) != opcode_low_bits) {
        count += put(byte, 0, out.subspan(count));
        continue;
      }
      if (byte == nop_opcode || byte == index_opcode) continue;
      if (byte == random_opcode) {
        count += put(weak_cells(), 0, out.subspan(count));
        continue;
      }
      if (byte != bitrate_opcode && byte != skip_bits_opcode) {
        fail(at_ - 1, opcode_fault);
        break;
      }
      // An opcode whose argument the track lacks ends the track.
      if (at_ >= bytes_.size()) break;
      const std::uint8_t argument = reversed(bytes_[at_++]);
      if (byte == bitrate_opcode) continue;
      if (argument < 1 || argument > 7) {
        fail(at_ - 1, skip_bits_fault);
        break;
      }
      if (at_ >= bytes_.size()) break;
      const std::uint8_t data = bytes_[at_++];
      count += put(data == random_opcode ? weak_cells() : data, argument, out.subspan(count));
    }
    return count;
  }

  // The cell length of the track: the first bit rate opcode before any cell, else none.
  double first_bitrate_ns() const {
    for (std::size_t i = 0; v3_ && i + 1 < bytes_.size(); ++i) {
      if (bytes_[i] == bitrate_opcode) return reversed(bytes_[i + 1]) * bitrate_unit_ns;
      if (bytes_[i] != nop_opcode && bytes_[i] != index_opcode) break;
    }
    return 0;
  }

  const SystemText* fault = nullptr;
  std::size_t fault_offset = 0;

 private:
  // The cells of a byte from the skipped-th on, the transitions among them as intervals.
  std::size_t put(std::uint8_t byte, unsigned skipped, std::span<std::uint32_t> out) {
    std::size_t count = 0;
    unsigned from = skipped;
    for (unsigned transitions = static_cast<unsigned>(byte >> skipped << skipped); transitions != 0;
         transitions &= transitions - 1) {
      const unsigned cell = static_cast<unsigned>(std::countr_zero(transitions));
      out[count++] = run_ + (cell - from) + 1;
      run_ = 0;
      from = cell + 1;
    }
    run_ += 8 - from;
    return count;
  }

  // Weak flux reads differently each time: cells from a generator of our own, never the same.
  std::uint8_t weak_cells() {
    random_ = random_ * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(random_ >> 16 & 0x54);
  }

  void fail(std::size_t at, const SystemText& what) {
    fault = &what;
    fault_offset = base_ + in_blocks(at, side_);
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t base_, side_;  // where the cylinder's blocks begin in the file, and the side
  bool v3_;
  std::size_t at_ = 0;
  std::uint32_t run_ = 0;
  std::uint32_t random_ = 1;
};

}  // namespace

ImageReading read_hfe_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  std::array<std::uint8_t, block_size> header{};
  constexpr char v1_signature[] = "HXCPICFE";
  constexpr char v3_signature[] = "HXCHFEV3";
  if (source.size() < 8 || !source.read(0, std::span(header).first(8))) return {};
  const bool v1 = std::memcmp(header.data(), v1_signature, 8) == 0;
  const bool v3 = std::memcmp(header.data(), v3_signature, 8) == 0;
  if (!v1 && !v3) return {};
  if (!source.read(0, std::span(header).first(track_list_at + 2))) return image_broken(0, header_fault);
  if (v1 && header[revision_at] > last_v1_revision) return image_broken(revision_at, revision_fault);
  const std::size_t cylinders = header[cylinders_at], sides = header[sides_at];
  if (sides < 1 || sides > 2) return image_broken(sides_at, sides_fault);
  if (cylinders > most_cylinders) return image_broken(cylinders_at, cylinders_fault);
  const std::uint16_t bitrate = read_le16(header, bitrate_at);
  const std::uint64_t list_at = std::uint64_t{read_le16(header, track_list_at)} * block_size;
  std::vector<std::uint8_t> list(4 * cylinders);
  if (!source.read(list_at, list)) return image_broken(track_list_at, track_list_fault);
  // Where each cylinder's blocks lie; the last block may end where the last side's bytes end.
  const auto side_bytes = [&](std::size_t cylinder) -> std::size_t { return read_le16(list, 4 * cylinder + 2) / 2; };
  std::vector<FluxRegion> regions;
  for (std::size_t cylinder = 0; cylinder < cylinders; ++cylinder) {
    const std::size_t bytes = side_bytes(cylinder);
    regions.push_back({std::uint64_t{read_le16(list, 4 * cylinder)} * block_size,
                       bytes == 0 ? 0 : in_blocks(bytes - 1, sides - 1) + 1, static_cast<std::size_t>(list_at + 4 * cylinder)});
  }
  if (const std::optional<std::size_t> entry = overlapping_entry(regions)) return image_broken(*entry, overlapping_data_fault);

  diskette = {};
  diskette.format = "HFE";
  std::vector<std::uint8_t> blocks;
  for (std::size_t cylinder = 0; cylinder < cylinders; ++cylinder) {
    if (stop_asked(options)) return {ImageVerdict::stopped};
    const FluxRegion& region = regions[cylinder];
    blocks.resize(static_cast<std::size_t>(region.length));
    if (region.from > source.size() || !source.read(region.from, blocks)) return image_broken(region.entry, track_data_fault);
    for (std::size_t side = 0; side < sides; ++side) {
      std::vector<std::uint8_t> bytes(side_bytes(cylinder));
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = blocks[in_blocks(i, side)];
      HfeTrack flux(std::move(bytes), static_cast<std::size_t>(region.from), side, v3);
      const double opcode_ns = flux.first_bitrate_ns();
      const double cell_ns = opcode_ns > 0 ? opcode_ns : bitrate > 0 ? 1e6 / (2.0 * bitrate) : 0;
      DisketteTrack track;
      track.cylinder = static_cast<int>(cylinder);
      track.head = static_cast<int>(side);
      const FluxDecoding decoding = decode_flux_track(flux, {cell_ns, true}, options, diskette, track);
      if (flux.fault != nullptr) return image_broken(flux.fault_offset, *flux.fault);
      if (const ImageReading reading = flux_track_reading(decoding, static_cast<std::size_t>(region.from));
          reading.verdict != ImageVerdict::read)
        return reading;
      note_track_read(options, static_cast<int>(cylinder * sides + side + 1), static_cast<int>(cylinders * sides));
      diskette.tracks.push_back(std::move(track));
    }
  }
  keep_an_address_for_every_sector(diskette);
  return image_read();
}
