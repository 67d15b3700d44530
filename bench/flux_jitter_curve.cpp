// Good sectors against jitter: the flux writer's full 8-inch diskette (cylinder 0 head 0 FM
// 26 x 128, the rest MFM 26 x 256) and its FM track alone as SCP, and a real 360K KryoFlux capture
// with the same jitter put on its flux; each interval scaled by a random 1 +/- N %, or each
// transition moved by up to +/- X ns; 1 and 3 revolutions; every level the sum over seeds 1 to 5.
//   flux_jitter_curve [CAPTURE_FOLDER DUMP]
// CAPTURE_FOLDER holds track00.0.raw to track39.1.raw, DUMP the sectors they hold (512 bytes
// each, in cylinder, head and record order).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "images/diskette_image.h"
#include "tools/exchange_diskette.h"
#include "tools/flux_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int seeds = 5;

// Sectors that fail their CRC or lack data fall in neither field, so a lost sector shows only as a
// smaller good.
struct Count {
  int good = 0;   // read with a good CRC and the data written
  int wrong = 0;  // read with a good CRC and other data, or an ID never written
  Count& operator+=(const Count& other) {
    good += other.good;
    wrong += other.wrong;
    return *this;
  }
};

// Takes the physical track by cylinder and head, then compares IDs through sector_id_key; the
// first match wins. The result points into the diskette, so its tracks must not change while it is
// held.
const DisketteSector* find_sector(const Diskette& diskette, int cylinder, int head, const SectorId& id) {
  for (const DisketteTrack& track : diskette.tracks)
    if (track.cylinder == cylinder && track.head == head)
      for (const DisketteSector& sector : track.sectors)
        if (sector_id_key(sector.id) == sector_id_key(id)) return &sector;
  return nullptr;
}

bool good(const DisketteSector& sector) { return !sector.data_crc_error && !sector.data_unavailable; }

// Every sector read good against the one of its ID that the diskette holds.
Count count_against(const Diskette& read, const std::function<const Bytes*(int, int, const SectorId&)>& written) {
  Count count;
  for (const DisketteTrack& track : read.tracks)
    for (const DisketteSector& sector : track.sectors) {
      if (!good(sector)) continue;
      // A null pointer means the ID was never written, which counts as wrong. The bytes need to
      // last only until the comparison below, so a callback may reuse its buffer.
      const Bytes* data = written(track.cylinder, track.head, sector.id);
      const bool same = data != nullptr && sector_bytes(read, sector, sector.data_length) == *data;
      ++(same ? count.good : count.wrong);
    }
  return count;
}

Count read_scp(const Diskette& diskette, const FluxWriting& writing) {
  const Bytes scp = scp_image(diskette, writing);
  MemoryByteSource source(scp);
  Diskette read;
  // An image the reader rejects adds zero to both counts and the run goes on.
  if (read_scp_image(source, {}, read).verdict != ImageVerdict::read) return {};
  std::map<std::uint64_t, Bytes> data;
  return count_against(read, [&](int cylinder, int head, const SectorId& id) -> const Bytes* {
    const DisketteSector* sector = find_sector(diskette, cylinder, head, id);
    if (sector == nullptr) return nullptr;
    // The low 16 bits hold the physical track, so equal IDs on different tracks stay apart:
    // cylinder 5 head 1 gives 5 << 1 | 1 = 11 below the shifted ID key.
    const std::uint64_t key = std::uint64_t{sector_id_key(id)} << 16 | static_cast<std::uint64_t>(cylinder << 1 | head);
    // Only a newly added entry is filled, so a sector read twice is fetched from the diskette
    // once. Map nodes stay put as others are added, which keeps the returned address valid.
    auto [at, added] = data.try_emplace(key);
    if (added) at->second = sector_bytes(diskette, *sector, sector->data_length);
    return &at->second;
  });
}

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Capture {
  std::map<std::string, Bytes> files;
  Bytes dump;
};

// Jitters every stream in memory, opens the first by name with the whole set beside it, and checks
// the sectors against the dump. The capture must hold at least one file, since begin() is
// dereferenced.
Count read_capture(const Capture& capture, const FluxWriting& writing) {
  std::map<std::string, Bytes> jittered;
  for (const auto& [name, stream] : capture.files) jittered[name] = jittered_kryoflux_stream(stream, writing);
  // These are views into the vectors of jittered, which therefore has to stay unchanged until the
  // image is read.
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> beside;
  for (const auto& [name, stream] : jittered) beside.emplace(name, stream);
  const std::string first = jittered.begin()->first;
  MemoryByteSource source(jittered.at(first), first, beside);
  Diskette read;
  if (read_kryoflux_image(source, {}, read).verdict != ImageVerdict::read) return {};
  Bytes expected;
  return count_against(read, [&](int, int, const SectorId& id) -> const Bytes* {
    // The place comes from the ID's own cylinder and head, not the track's: cylinder 1, head 0,
    // record 3 gives (2 * 9 + 3 - 1) * 512 = 10240. Record 0 at cylinder 0 head 0 wraps the
    // unsigned sum, so the next line tests the record before the offset is used.
    const std::size_t at = ((std::size_t{id.cylinder} * 2 + id.head) * 9 + id.record - 1) * 512;
    if (id.record < 1 || id.record > 9 || id.size_code != 2 || at + 512 > capture.dump.size()) return nullptr;
    expected.assign(capture.dump.begin() + static_cast<std::ptrdiff_t>(at), capture.dump.begin() + static_cast<std::ptrdiff_t>(at + 512));
    return &expected;
  });
}

// The sum over the seeds, each seed in a thread of its own.
Count over_seeds(const std::function<Count(const FluxWriting&)>& read, FluxWriting writing) {
  // Sized up front so that each thread writes its own element without a lock and nothing
  // reallocates.
  std::vector<Count> counts(seeds);
  std::vector<std::thread> threads;
  for (int seed = 1; seed <= seeds; ++seed) {
    writing.seed = static_cast<std::uint32_t>(seed);
    // writing and seed are copied because the loop changes them while earlier threads run. read is
    // shared by the threads, so whatever it captures must only be read.
    threads.emplace_back([&, writing, seed] { counts[static_cast<std::size_t>(seed - 1)] = read(writing); });
  }
  for (std::thread& thread : threads) thread.join();
  Count sum;
  for (const Count& count : counts) sum += count;
  return sum;
}

std::string cell(const Count& count) {
  return std::to_string(count.good) + (count.wrong > 0 ? " (" + std::to_string(count.wrong) + " wrong)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  Capture capture;
  if (argc == 3) {
    for (int cylinder = 0; cylinder < 40; ++cylinder)
      for (int head = 0; head < 2; ++head) {
        const std::string name = std::string("track") + static_cast<char>('0' + cylinder / 10) +
                                 static_cast<char>('0' + cylinder % 10) + "." + static_cast<char>('0' + head) + ".raw";
        capture.files[name] = read_bytes(std::string(argv[1]) + "/" + name);
      }
    capture.dump = read_bytes(argv[2]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: flux_jitter_curve [CAPTURE_FOLDER DUMP]\n");
    return 2;
  }
  Diskette diskette = formatted_exchange_diskette(256, 77);
  fill_with_pattern(diskette);
  Diskette fm_track = diskette;
  std::erase_if(fm_track.tracks, [](const DisketteTrack& track) { return track.cylinder != 0 || track.head != 0; });

  struct Level {
    const char* kind;
    double scale, shift_ns;
  };
  std::vector<Level> levels = {{"clean", 0, 0}};
  for (int percent : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16})
    levels.push_back({"interval", percent / 100.0, 0});
  for (int ns : {100, 200, 300, 400, 500, 600}) levels.push_back({"shift", 0, static_cast<double>(ns)});

  // The totals to hold the good counts against: 5 x 26 = 130, 5 x 4,004 = 20,020 and 5 x 720 =
  // 3,600.
  std::printf("good sectors, the sum over seeds 1 to %d (of %d x 26 FM, %d x 4,004 on the diskette, %d x 720 of the capture)\n\n",
              seeds, seeds, seeds, seeds);
  std::printf("| jitter | revolutions | FM track | full diskette | real capture | seconds |\n|---|---|---|---|---|---|\n");
  for (const Level& level : levels)
    for (int revolutions : {1, 3}) {
      const auto start = std::chrono::steady_clock::now();
      const FluxWriting writing = {.revolutions = revolutions, .jitter_ns = level.shift_ns, .interval_jitter = level.scale};
      const Count fm = over_seeds([&](const FluxWriting& w) { return read_scp(fm_track, w); }, writing);
      const Count full = over_seeds([&](const FluxWriting& w) { return read_scp(diskette, w); }, writing);
      // Without a capture the reader is not called at all, as it needs a first file.
      const Count real = capture.files.empty() ? Count{}
                                               : over_seeds([&](const FluxWriting& w) { return read_capture(capture, w); }, writing);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A level sets at most one of scale and shift, and the label follows that one. Adding 0.5
      // rounds the percentage, so a product just under a whole number is not cut to one less.
      const std::string jitter = level.scale > 0       ? "+/-" + std::to_string(static_cast<int>(level.scale * 100 + 0.5)) + " %"
                                 : level.shift_ns > 0 ? "+/-" + std::to_string(static_cast<int>(level.shift_ns)) + " ns"
                                                      : "none";
      std::printf("| %s | %d | %s | %s | %s | %.1f |\n", jitter.c_str(), revolutions, cell(fm).c_str(), cell(full).c_str(),
                  capture.files.empty() ? "-" : cell(real).c_str(), seconds);
      // Flushed row by row, so that progress shows even when the output goes to a file or pipe.
      std::fflush(stdout);
    }
  return 0;
}
