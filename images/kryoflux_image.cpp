// KryoFlux stream sets: one file per track, <prefix>NN.S.raw with NN the cylinder and S the
// head. A stream is blocks: intervals of the sample clock in one to three bytes, overflows,
// padding, and out-of-band blocks that say where the index fell, what the hardware was and
// where the stream ended. There is no signature: a stream must begin with an out-of-band block
// of a known type and the right size, and hold together to its end.
#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/little_endian.h"
#include "images/diskette_image.h"
#include "images/flux_decoder.h"

namespace {

constexpr std::uint8_t last_flux2 = 0x07;  // 00h-07h: two bytes, the high bits first
constexpr std::uint8_t nop1 = 0x08, nop2 = 0x09, nop3 = 0x0A;
constexpr std::uint8_t overflow16 = 0x0B;  // the next interval is 65,536 ticks longer
constexpr std::uint8_t flux3 = 0x0C;       // 0Ch, then the interval in two bytes
constexpr std::uint8_t out_of_band = 0x0D;  // 0Dh, type, size (16 bits), payload
// 0Eh-FFh: a block of one byte, the interval itself

constexpr std::uint8_t stream_info = 0x01;  // stream position, transfer time
constexpr std::uint8_t index_block = 0x02;  // stream position, sample counter, index counter
constexpr std::uint8_t stream_end = 0x03;   // stream position, result
constexpr std::uint8_t hardware_info = 0x04;  // "name=value, ..." text
constexpr std::uint8_t end_of_file = 0x0D;
constexpr std::size_t out_of_band_header = 4;

constexpr double default_sample_clock = 24027428.5714285;  // Hz: 48,054,857 / 2
constexpr std::uint64_t largest_stream = std::uint64_t{16} << 20;  // a real one is well under 1 MB
constexpr int most_cylinders = 100;  // two digits

constexpr SystemText cut_block_fault = "ブロックがファイルの終わりで切れています"_text;
constexpr SystemText block_type_fault = "OOBブロックの種類が不明です"_text;
constexpr SystemText block_size_fault = "OOBブロックの長さが種類と合いません"_text;
constexpr SystemText stream_position_fault = "ストリーム位置が合いません"_text;
constexpr SystemText no_stream_end_fault = "ストリームの終わりがありません"_text;
constexpr SystemText too_large_fault = "ストリームファイルが大きすぎます"_text;
constexpr SystemText unreadable_fault = "ストリームファイルを読めません"_text;

// The payload size each out-of-band type has; the hardware text has its own.
constexpr int payload_size(std::uint8_t type) {
  return type == stream_info || type == stream_end ? 8 : type == index_block ? 12 : -1;
}

// The text is printable ASCII up to a closing NUL.
bool hardware_text(std::span<const std::uint8_t> payload) {
  if (payload.empty() || payload.back() != 0) return false;
  return std::all_of(payload.begin(), payload.end() - 1, [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

bool first_block_known(std::span<const std::uint8_t> stream) {
  if (stream.size() < out_of_band_header || stream[0] != out_of_band) return false;
  const std::uint8_t type = stream[1];
  const std::size_t size = read_le16(stream, 2);
  if (stream.size() - out_of_band_header < size) return false;
  if (type == hardware_info) return hardware_text(stream.subspan(out_of_band_header, size));
  return payload_size(type) == static_cast<int>(size);
}

// The sample clock from "sck=..." in the hardware text, when it gives a sensible one.
void read_sample_clock(std::string_view text, double& clock) {
  const std::size_t at = text.find("sck=");
  if (at == std::string_view::npos) return;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + at + 4, text.data() + text.size(), value);
  if (error == std::errc() && value >= 1e6 && value <= 1e9) clock = value;
}

struct ParsedStream {
  const SystemText* fault = nullptr;
  std::size_t fault_offset = 0;
  std::vector<std::uint32_t> index_positions;  // stream positions of the flux after each index
  std::uint32_t end_position = 0;
  double sample_clock = default_sample_clock;
};

// The length of the block at at, or 0 when the stream ends inside it.
std::size_t block_length(std::span<const std::uint8_t> stream, std::size_t at) {
  const std::uint8_t first = stream[at];
  const std::size_t length = first <= last_flux2 || first == nop2 ? 2
                             : first == nop3 || first == flux3    ? 3
                             : first == out_of_band               ? out_of_band_header
                                                                  : 1;
  if (stream.size() - at < length) return 0;
  if (first != out_of_band) return length;
  const std::size_t size = read_le16(stream, at + 2);
  return stream[at + 1] == end_of_file || stream.size() - at - length >= size ? length + size : 0;
}

ParsedStream parse_stream(std::span<const std::uint8_t> stream) {
  ParsedStream parsed;
  const auto fail = [&](std::size_t at, const SystemText& fault) {
    parsed.fault = &fault;
    parsed.fault_offset = at;
    return parsed;
  };
  std::uint32_t position = 0;
  bool ended = false;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t length = block_length(stream, at);
    if (length == 0) return fail(at, cut_block_fault);
    if (stream[at] != out_of_band) {
      position += static_cast<std::uint32_t>(length);
      at += length;
      continue;
    }
    const std::uint8_t type = stream[at + 1];
    if (type == end_of_file) break;
    const std::span<const std::uint8_t> payload = stream.subspan(at + out_of_band_header, length - out_of_band_header);
    if (type == hardware_info) {
      if (!hardware_text(payload)) return fail(at, block_size_fault);
      read_sample_clock({reinterpret_cast<const char*>(payload.data()), payload.size() - 1}, parsed.sample_clock);
    } else if (payload_size(type) < 0) {
      return fail(at + 1, block_type_fault);
    } else if (static_cast<int>(payload.size()) != payload_size(type)) {
      return fail(at + 2, block_size_fault);
    } else if (type == index_block) {
      parsed.index_positions.push_back(read_le32(payload, 0));
    } else if (read_le32(payload, 0) != position) {  // what the hardware counted and what the file holds differ
      return fail(at + out_of_band_header, stream_position_fault);
    } else if (type == stream_end) {
      ended = true;
    }
    at += length;
  }
  if (!ended) return fail(stream.size(), no_stream_end_fault);
  parsed.end_position = position;
  return parsed;
}

// The flux between one index and the next; with fewer than two indexes, all of it.
class KryoFluxTrack final : public FluxTrack {
 public:
  KryoFluxTrack(std::span<const std::uint8_t> stream, const ParsedStream& parsed)
      : stream_(stream), most_ticks_without_flux_(static_cast<std::uint32_t>(most_ns_without_flux * parsed.sample_clock / 1e9)) {
    boundaries_ = parsed.index_positions;
    std::sort(boundaries_.begin(), boundaries_.end());
    if (boundaries_.size() < 2) boundaries_ = {boundaries_.empty() ? 0 : boundaries_.front(), parsed.end_position};
  }

  int revolutions() const override { return static_cast<int>(boundaries_.size()) - 1; }

  void rewind(int revolution) override {
    from_ = boundaries_[static_cast<std::size_t>(revolution)];
    to_ = boundaries_[static_cast<std::size_t>(revolution) + 1];
    // Revolutions in turn go on from where the last one ended (past an index that fell inside a
    // block, by that block): only going back reads the stream from its start again, so that
    // many indexes cost no more than one reading of it.
    if (revolution <= revolution_) at_ = position_ = 0;
    revolution_ = revolution;
    overflow_ = 0;
    ended_ = false;
  }

  std::size_t next(std::span<std::uint32_t> out) override {
    std::size_t count = 0;
    while (count < out.size() && at_ < stream_.size() && position_ < to_ && !ended_) {
      const std::uint8_t first = stream_[at_];
      const std::size_t length = block_length(stream_, at_);
      if (length == 0) break;
      at_ += length;
      if (first == out_of_band) {
        if (stream_[at_ - length + 1] == end_of_file) at_ = stream_.size();
        continue;
      }
      const bool inside = position_ >= from_;
      position_ += static_cast<std::uint32_t>(length);
      if (!inside || (first >= nop1 && first <= nop3)) continue;
      if (first == overflow16) {
        overflow_ += 0x10000;
        if (overflow_ >= most_ticks_without_flux_) ended_ = true;  // so long without a transition: the revolution ends
        continue;
      }
      const std::uint8_t* block = &stream_[at_ - length];
      const std::uint32_t interval = first <= last_flux2 ? static_cast<std::uint32_t>(first << 8 | block[1])
                                     : first == flux3    ? static_cast<std::uint32_t>(block[1] << 8 | block[2])
                                                         : first;
      out[count++] = overflow_ + interval;
      overflow_ = 0;
    }
    return count;
  }

 private:
  std::span<const std::uint8_t> stream_;
  std::uint32_t most_ticks_without_flux_;
  std::vector<std::uint32_t> boundaries_;
  std::uint32_t from_ = 0, to_ = 0;
  std::size_t at_ = 0;
  std::uint32_t position_ = 0;
  int revolution_ = -1;  // the one last rewound to
  std::uint32_t overflow_ = 0;
  bool ended_ = false;
};

struct SetName {
  std::string prefix;  // what comes before NN.S.raw
  bool numbered = false;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// "<prefix>NN.S.raw": the set's other files differ in NN and S alone.
SetName set_name(std::string_view name) {
  constexpr std::string_view suffix = ".raw";
  if (name.size() < 8 || name.substr(name.size() - suffix.size()) != suffix) return {std::string(name), false};
  const std::string_view tail = name.substr(name.size() - 8, 4);  // "NN.S"
  if (!digit(tail[0]) || !digit(tail[1]) || tail[2] != '.' || (tail[3] != '0' && tail[3] != '1'))
    return {std::string(name), false};
  return {std::string(name.substr(0, name.size() - 8)), true};
}

std::string track_file_name(const std::string& prefix, int cylinder, int head) {
  char numbers[8];
  numbers[0] = static_cast<char>('0' + cylinder / 10);
  numbers[1] = static_cast<char>('0' + cylinder % 10);
  numbers[2] = '.';
  numbers[3] = static_cast<char>('0' + head);
  return prefix + std::string(numbers, 4) + ".raw";
}

// A fault in another file of the set names that file.
ImageReading broken_in(const ByteSource& named, const ByteSource& file, std::size_t offset, SystemText fault) {
  ImageReading reading = image_broken(offset, fault);
  if (file.file_name() != named.file_name()) reading.fault_file = file.file_name();
  return reading;
}

ImageReading read_track(ByteSource& named, ByteSource& file, const ImageReadOptions& options, Diskette& diskette,
                        DisketteTrack& track) {
  if (stop_asked(options)) return {ImageVerdict::stopped};
  if (file.size() > largest_stream) return broken_in(named, file, 0, too_large_fault);
  std::vector<std::uint8_t> stream(static_cast<std::size_t>(file.size()));
  if (!file.read(0, stream)) return broken_in(named, file, 0, unreadable_fault);
  const ParsedStream parsed = parse_stream(stream);
  if (parsed.fault != nullptr) return broken_in(named, file, parsed.fault_offset, *parsed.fault);
  KryoFluxTrack flux(stream, parsed);
  const ImageReading reading =
      flux_track_reading(decode_flux_track(flux, {1e9 / parsed.sample_clock, false}, options, diskette, track), 0);
  if (reading.verdict == ImageVerdict::broken) return broken_in(named, file, reading.fault_offset, reading.fault);
  return reading;
}

}  // namespace

ImageReading read_kryoflux_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  std::array<std::uint8_t, out_of_band_header> start{};
  if (source.size() < start.size() || !source.read(0, start) || start[0] != out_of_band) return {};
  std::vector<std::uint8_t> first(std::min<std::size_t>(out_of_band_header + read_le16(start, 2), source.size()));
  if (!source.read(0, first) || !first_block_known(first)) return {};

  diskette = {};
  diskette.format = "KryoFlux";
  const SetName name = set_name(source.file_name());
  if (!name.numbered) {  // a stream named otherwise is a set of one track
    DisketteTrack track;
    const ImageReading reading = read_track(source, source, options, diskette, track);
    if (reading.verdict != ImageVerdict::read) return reading;
    diskette.tracks.push_back(std::move(track));
    keep_an_address_for_every_sector(diskette);
    return image_read();
  }
  std::array<std::array<bool, 2>, most_cylinders> present{};
  int highest = -1;
  std::array<bool, 2> heads{};
  for (int cylinder = 0; cylinder < most_cylinders; ++cylinder)
    for (int head = 0; head < 2; ++head) {
      if (source.open_beside(track_file_name(name.prefix, cylinder, head)) == nullptr) continue;
      present[static_cast<std::size_t>(cylinder)][static_cast<std::size_t>(head)] = true;
      highest = cylinder;
      heads[static_cast<std::size_t>(head)] = true;
    }
  int tracks = 0, tracks_read = 0;
  for (const std::array<bool, 2>& cylinder : present) tracks += cylinder[0] + cylinder[1];
  // A file below the highest cylinder that is not there is a track the set should hold.
  for (int cylinder = 0; cylinder <= highest; ++cylinder)
    for (int head = 0; head < 2; ++head) {
      if (!heads[static_cast<std::size_t>(head)]) continue;
      DisketteTrack track;
      track.cylinder = cylinder;
      track.head = head;
      const std::unique_ptr<ByteSource> file =
          present[static_cast<std::size_t>(cylinder)][static_cast<std::size_t>(head)]
              ? source.open_beside(track_file_name(name.prefix, cylinder, head))
              : nullptr;
      if (file == nullptr) {
        track.missing = true;
      } else {
        const ImageReading reading = read_track(source, *file, options, diskette, track);
        if (reading.verdict != ImageVerdict::read) return reading;
        note_track_read(options, ++tracks_read, tracks);
      }
      diskette.tracks.push_back(std::move(track));
    }
  keep_an_address_for_every_sector(diskette);
  return image_read();
}
