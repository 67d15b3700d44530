// Reading a whole 77-cylinder diskette sector by sector through read_sector, from each image
// format, each sector copied as the transfer copies it into its block: once the image is read,
// every read is answered from memory.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_image_file.h"
#include "diskette/disk_bios.h"
#include "diskette/sector_address.h"
#include "library/internals.h"
#include "tools/exchange_diskette.h"

namespace {

constexpr int cylinders = 77;

void read_whole_diskette(benchmark::State& state) {
  const auto format = static_cast<BenchFormat>(state.range(0));
  const auto data_sector_size = static_cast<std::int16_t>(state.range(1));
  const std::string path = write_bench_image(bench_image_of(format, formatted_exchange_diskette(data_sector_size, cylinders)));
  auto image = tarvexin::open_image(path);
  if (!image) {
    state.SkipWithError("the image does not read");
    return;
  }
  const Drive& drive = image->internals().drive;
  const DisketteGeometry geometry = diskette_2d_geometry(data_sector_size);
  std::uint8_t sector[1024];
  SectorRoom room;
  const SectorAddress first = sector_address(1, geometry);

  std::int64_t sectors = 0;
  for (auto _ : state) {
    for (SectorAddress address = first; address.cylinder < cylinders; advance_address(address, geometry)) {
      const SectorRead read = read_sector(drive, address, geometry, room);
      std::copy(read.bytes.begin(), read.bytes.end(), sector);
      benchmark::DoNotOptimize(sector);
      ++sectors;
    }
  }
  state.SetItemsProcessed(sectors);
  state.SetLabel(std::to_string(sectors / static_cast<std::int64_t>(state.iterations())) + " sectors");
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(read_whole_diskette)
    ->ArgNames({"format", "size"})
    ->ArgsProduct({{imd, imd_compressed, d88, raw}, {256, 512, 1024}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
