// SuperCard Pro flux images: a header, a table of track offsets, and per track a header giving
// each revolution's duration, length and place, then the intervals as big-endian 16-bit counts
// of 25 ns ticks. Each track's flux is read when it is decoded, a chunk at a time.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "base/little_endian.h"
#include "images/diskette_image.h"
#include "images/flux_decoder.h"

namespace {

constexpr std::size_t revolutions_at = 0x05;
constexpr std::size_t start_track_at = 0x06;
constexpr std::size_t end_track_at = 0x07;
constexpr std::size_t flags_at = 0x08;
constexpr std::size_t cell_width_at = 0x09;
constexpr std::size_t heads_at = 0x0A;
constexpr std::size_t resolution_at = 0x0B;
constexpr std::size_t track_table_at = 0x10;
constexpr std::size_t track_entries = 168;  // cylinder x 2 + head
// That is 16 + 4 x 168 = 688 bytes. A track offset below it would point into the header or the
// table and is refused.
constexpr std::size_t header_size = track_table_at + 4 * track_entries;

constexpr std::uint8_t index_cued_flag = 0x01;  // each revolution starts at the index
constexpr std::uint8_t extended_flag = 0x40;
constexpr std::uint8_t both_heads = 0;
constexpr std::uint8_t last_heads_value = 2;  // 1: head 0 only, 2: head 1 only

constexpr std::size_t track_header_size = 4;  // "TRK" and the track number
constexpr std::size_t revolution_entry_size = 12;  // duration, intervals, offset from the track header
constexpr double tick_ns_at_resolution_0 = 25;
constexpr std::uint32_t overflow_word = 0;  // no transition for 65,536 ticks
constexpr std::size_t chunk_words = 8192;

constexpr SystemText header_fault = "ヘッダがファイルの終わりを越えています"_text;
constexpr SystemText revolutions_fault = "周回数が0です"_text;
constexpr SystemText cell_width_fault = "フラックスの語長が16ビットではありません"_text;
constexpr SystemText extended_fault = "拡張形式のSCPは読めません"_text;
constexpr SystemText heads_fault = "ヘッドの値が範囲外です"_text;
constexpr SystemText track_range_fault = "トラックの範囲が不正です"_text;
constexpr SystemText outside_file_fault = "トラックのオフセットがファイルの外を指しています"_text;
constexpr SystemText track_header_fault = "トラックヘッダが表と合いません"_text;
constexpr SystemText flux_past_end_fault = "フラックスデータがファイルの終わりを越えています"_text;
constexpr SystemText overlapping_flux_fault = "二つの周回が同じフラックスデータを指しています"_text;

struct Revolution {
  std::uint64_t offset;  // of its first word in the file
  std::uint32_t words;
};

// Hands the decoder the intervals of one revolution at a time. rewind() has to come before next(),
// since current_ starts with no words and next() would give nothing. The source is held by
// reference and must outlive the track.
class ScpTrack final : public FluxTrack {
 public:
  ScpTrack(ByteSource& source, std::vector<Revolution> revolutions, std::uint32_t most_ticks_without_flux)
      : source_(source), revolutions_(std::move(revolutions)), most_ticks_without_flux_(most_ticks_without_flux) {}

  int revolutions() const override { return static_cast<int>(revolutions_.size()); }

  // Works on a copy, which next() uses up, so the same revolution can be played again. The number
  // is not checked against revolutions(), and a cut_at already set stays set.
  void rewind(int revolution) override {
    current_ = revolutions_[static_cast<std::size_t>(revolution)];
    overflow_ = 0;
  }

  // Fills out with intervals in ticks and returns how many. 0 means the revolution is used up or a
  // read failed, which cut_at tells apart. out must have room for at least one interval, or the
  // loop would make no progress.
  std::size_t next(std::span<std::uint32_t> out) override {
    std::size_t count = 0;
    // A chunk may hold nothing but overflow words. The loop then reads on, because returning 0
    // would look like the end of the revolution.
    while (count == 0 && current_.words > 0 && !cut_at) {
      // A word gives at most one interval, so taking no more words than out has room for keeps
      // count within it.
      const std::uint32_t words = std::min<std::uint32_t>({current_.words, chunk_words, static_cast<std::uint32_t>(out.size())});
      if (!source_.read(current_.offset, std::span(buffer_).first(2 * words))) {
        cut_at = current_.offset;  // the file ended, or could not be read, while it was read
        return 0;
      }
      current_.offset += 2 * words;
      current_.words -= words;
      for (std::size_t i = 0; i < words; ++i) {
        const std::uint32_t word = static_cast<std::uint32_t>(buffer_[2 * i] << 8 | buffer_[2 * i + 1]);
        if (word != overflow_word) {
          // The words 0000h, 0000h, 0010h make one interval of 2 x 65,536 + 16 = 131,088 ticks.
          // overflow_ is a member so that such a run may cross from one chunk, or one call, into
          // the next.
          out[count++] = overflow_ + word;
          overflow_ = 0;
        } else if ((overflow_ += 0x10000) >= most_ticks_without_flux_) {
          // The rest of the chunk is dropped too, but the intervals already put in out are still
          // returned.
          current_.words = 0;  // so long without a transition: the revolution ends
          break;
        }
      }
    }
    return count;
  }

  std::optional<std::uint64_t> cut_at;

 private:
  ByteSource& source_;
  std::vector<Revolution> revolutions_;
  std::uint32_t most_ticks_without_flux_;
  Revolution current_{0, 0};
  std::uint32_t overflow_ = 0;
  std::array<std::uint8_t, 2 * chunk_words> buffer_{};
};

// The flux of a track the table holds, its revolutions checked.
struct TrackFluxAt {
  std::size_t index;
  std::uint64_t at;  // its track header
  std::vector<Revolution> revolutions;
};

struct TrackPlace {
  int cylinder, head;
};

}  // namespace

// An empty reading means the signature is not there. Header faults are returned before diskette is
// touched; a stop or fault after that can leave it partly filled.
ImageReading read_scp_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  std::array<std::uint8_t, header_size> header{};
  // The signature is read apart from the rest of the header, so a short file that begins with it
  // is reported as broken, not passed over as another format.
  if (source.size() < 3 || !source.read(0, std::span(header).first(3)) || header[0] != 'S' || header[1] != 'C' ||
      header[2] != 'P')
    return {};
  if (!source.read(0, header)) return image_broken(0, header_fault);
  const std::size_t revolutions = header[revolutions_at];
  const std::uint8_t flags = header[flags_at], heads = header[heads_at];
  const std::size_t start_track = header[start_track_at], end_track = header[end_track_at];
  if (revolutions == 0) return image_broken(revolutions_at, revolutions_fault);
  if (header[cell_width_at] != 0 && header[cell_width_at] != 16) return image_broken(cell_width_at, cell_width_fault);
  if ((flags & extended_flag) != 0) return image_broken(flags_at, extended_fault);
  if (heads > last_heads_value) return image_broken(heads_at, heads_fault);
  // The range decides which empty entries count as missing tracks. An entry outside it that has an
  // offset is still read.
  if (start_track > end_track || end_track >= track_entries) return image_broken(start_track_at, track_range_fault);

  std::array<std::uint32_t, track_entries> offsets{};
  bool even = false, odd = false;
  for (std::size_t index = 0; index < track_entries; ++index) {
    offsets[index] = read_le32(header, track_table_at + 4 * index);
    if (offsets[index] != 0) (index % 2 == 0 ? even : odd) = true;
  }
  // One head alone: every other entry, or (as older writers left it) consecutive entries.
  const bool consecutive = heads != both_heads && even && odd;
  // Entry 5 is normally cylinder 2, head 1. With consecutive entries and a heads value of 2 it is
  // cylinder 5, head 1. heads is not 0 when consecutive holds, so heads - 1 is a valid head.
  const auto place = [&](std::size_t index) {
    return consecutive ? TrackPlace{static_cast<int>(index), heads - 1}
                       : TrackPlace{static_cast<int>(index / 2), static_cast<int>(index % 2)};
  };
  const auto expected = [&](std::size_t index) {
    return index >= start_track && index <= end_track && (consecutive || heads == both_heads || index % 2 == heads - 1u);
  };
  // Not index-cued, the first revolution began anywhere: it is left out.
  const std::size_t skipped = (flags & index_cued_flag) == 0 && revolutions > 1 ? 1 : 0;
  // A resolution byte of 0 gives 25 ns a tick, 1 gives 50 ns and 3 gives 100 ns.
  const FluxTiming timing = {tick_ns_at_resolution_0 * (header[resolution_at] + 1), false};

  diskette = {};
  diskette.format = "SCP";
  // Every track header first: the flux of the file is read once, not as often as entries point at it.
  std::vector<TrackFluxAt> tracks;
  std::vector<FluxRegion> regions;
  for (std::size_t index = 0; index < track_entries; ++index) {
    if (stop_asked(options)) return {ImageVerdict::stopped};
    const std::size_t entry_at = track_table_at + 4 * index;
    if (offsets[index] == 0) {
      // An empty entry for a head or cylinder the header does not claim is no track at all; one it
      // claims is kept as missing.
      if (!expected(index)) continue;
      DisketteTrack track;
      track.cylinder = place(index).cylinder;
      track.head = place(index).head;
      track.missing = true;
      diskette.tracks.push_back(std::move(track));
      continue;
    }
    const std::uint64_t at = offsets[index];
    std::vector<std::uint8_t> track_header(track_header_size + revolution_entry_size * revolutions);
    if (at < header_size || !source.read(at, track_header)) return image_broken(entry_at, outside_file_fault);
    // With consecutive entries the header may carry either numbering: for entry 5 and a heads
    // value of 2, track number 5 or 2 x 5 + 1 = 11.
    if (track_header[0] != 'T' || track_header[1] != 'R' || track_header[2] != 'K' ||
        (track_header[3] != index && !(consecutive && track_header[3] == 2 * index + heads - 1)))
      return image_broken(at, track_header_fault);
    // The reference holds until the next emplace_back, which may move the elements, so it is used
    // within this pass alone.
    TrackFluxAt& track = tracks.emplace_back(TrackFluxAt{index, at, {}});
    for (std::size_t r = skipped; r < revolutions; ++r) {
      const std::size_t entry = track_header_size + revolution_entry_size * r;
      const std::uint32_t words = read_le32(track_header, entry + 4);
      const std::uint64_t from = at + read_le32(track_header, entry + 8);
      // Testing from first keeps the subtraction from wrapping, and widening words before doubling
      // keeps 80000000h words from becoming 0 bytes.
      if (from > source.size() || 2 * std::uint64_t{words} > source.size() - from)
        return image_broken(at + entry, flux_past_end_fault);
      track.revolutions.push_back({from, words});
      regions.push_back({from, 2 * std::uint64_t{words}, static_cast<std::size_t>(at + entry)});
    }
  }
  if (const std::optional<std::size_t> entry = overlapping_entry(regions)) return image_broken(*entry, overlapping_flux_fault);

  // ScpTrack counts in ticks, so the time limit is converted with this image's tick length.
  const auto most_ticks_without_flux = static_cast<std::uint32_t>(most_ns_without_flux / timing.tick_ns);
  int tracks_read = 0;
  for (TrackFluxAt& at : tracks) {
    if (stop_asked(options)) return {ImageVerdict::stopped};
    DisketteTrack track;
    track.cylinder = place(at.index).cylinder;
    track.head = place(at.index).head;
    ScpTrack flux(source, std::move(at.revolutions), most_ticks_without_flux);
    const FluxDecoding decoding = decode_flux_track(flux, timing, options, diskette, track);
    // To the decoder a failed read looks like the end of a revolution, so this is tested before
    // its result is used.
    if (flux.cut_at) return image_broken(static_cast<std::size_t>(*flux.cut_at), flux_past_end_fault);
    if (const ImageReading reading = flux_track_reading(decoding, static_cast<std::size_t>(at.at));
        reading.verdict != ImageVerdict::read)
      return reading;
    note_track_read(options, ++tracks_read, static_cast<int>(tracks.size()));
    diskette.tracks.push_back(std::move(track));
  }
  // The missing tracks were added in the first pass, ahead of all decoded ones; sorting puts them
  // back among their neighbours.
  std::sort(diskette.tracks.begin(), diskette.tracks.end(), [](const DisketteTrack& a, const DisketteTrack& b) {
    return a.cylinder != b.cylinder ? a.cylinder < b.cylinder : a.head < b.head;
  });
  keep_an_address_for_every_sector(diskette);
  return image_read();
}
