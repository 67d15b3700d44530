// The flux decoder alone on any intervals or bit cells: the first byte says which, whether
// every revolution is read, how many revolutions the rest is cut into and whether a stop is asked
// for once it has begun (bits 5-7: n, at the 2^(n-1)-th chunk of intervals it takes, in the first
// reading or a later one), the second the tick. Then each interval is a byte below F0h, or F0h-FEh
// and a byte (12 bits), or FFh and three bytes. Whatever it decodes must be a diskette's track,
// read no more than eleven times over (bit cells: twice, the loop run on into its start).
#include <algorithm>
#include <atomic>
#include <vector>

#include "images/flux_decoder.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/image_reader_check.h"

namespace {

class FuzzedTrack final : public FluxTrack {
 public:
  FuzzedTrack(std::vector<std::uint32_t> intervals, int revolutions, std::atomic<bool>* stop, unsigned stop_at_chunk)
      : intervals_(std::move(intervals)), revolutions_(revolutions), stop_(stop), stop_at_chunk_(stop_at_chunk) {}
  int revolutions() const override { return revolutions_; }
  void rewind(int revolution) override {
    require(revolution >= 0 && revolution < revolutions_, "the decoder asks for a revolution the track has");
    const std::size_t share = intervals_.size() / static_cast<std::size_t>(revolutions_);
    at_ = share * static_cast<std::size_t>(revolution);
    end_ = revolution + 1 == revolutions_ ? intervals_.size() : at_ + share;
  }
  std::size_t next(std::span<std::uint32_t> out) override {
    const std::size_t count = std::min(out.size(), end_ - at_);
    std::copy_n(intervals_.begin() + static_cast<std::ptrdiff_t>(at_), count, out.begin());
    at_ += count;
    taken += count;
    if (stop_ != nullptr && count > 0 && ++chunks_ == stop_at_chunk_) stop_->store(true);
    return count;
  }
  std::size_t size() const { return intervals_.size(); }

  std::size_t taken = 0;

 private:
  std::vector<std::uint32_t> intervals_;
  int revolutions_;
  std::atomic<bool>* stop_;
  unsigned stop_at_chunk_;
  unsigned chunks_ = 0;
  std::size_t at_ = 0, end_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool exact_cells = (data[0] & 1) != 0;
  const bool every_revolution = (data[0] & 2) != 0;
  const int revolutions = 1 + (data[0] >> 2 & 7);
  const double tick_ns = exact_cells ? 250.0 * (1 + data[1] % 8) : 5.0 + data[1];
  std::vector<std::uint32_t> intervals;
  for (std::size_t at = 2; at < size;) {
    const std::uint8_t first = data[at++];
    if (first < 0xF0) {
      intervals.push_back(first);
    } else if (first < 0xFF && at < size) {
      intervals.push_back(static_cast<std::uint32_t>((first - 0xF0) << 8 | data[at++]));
    } else if (first == 0xFF && at + 3 <= size) {
      intervals.push_back(static_cast<std::uint32_t>(data[at] << 16 | data[at + 1] << 8 | data[at + 2]));
      at += 3;
    } else {
      break;
    }
  }
  std::atomic<bool> stop = false;
  const unsigned stop_choice = data[0] >> 5;
  FuzzedTrack flux(std::move(intervals), revolutions, stop_choice != 0 ? &stop : nullptr,
                   stop_choice != 0 ? 1u << (stop_choice - 1) : 0);
  Diskette diskette;
  diskette.tracks.emplace_back();
  const FluxDecoding decoding = decode_flux_track(flux, {tick_ns, exact_cells}, {.every_revolution = every_revolution, .stop = &stop},
                                                  diskette, diskette.tracks.back());
  require(flux.taken <= (exact_cells ? 2 : 11) * flux.size(), "a track is read no more than so many times over");
  // The decoder looks for a stop after every chunk it takes.
  require(decoding != FluxDecoding::stopped || stop.load(), "the decoder stops only when asked to");
  require(decoding == FluxDecoding::stopped || !stop.load(), "a stop asked for stops the decoder");
  if (decoding != FluxDecoding::decoded) return 0;
  keep_an_address_for_every_sector(diskette);
  check_diskette(diskette, {});
  for (const DisketteSector& sector : diskette.tracks.back().sectors) {
    require(sector.data_unavailable == (sector.data_length == 0), "a sector has its data or none at all");
    require(every_revolution || !sector.data_conflict, "a conflict only when every revolution is read");
  }
  return 0;
}
