// Reading a whole 77-cylinder diskette sector by sector through read_sector, from each image
// format: after the first use of the drive every read is answered from memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_image_file.h"
#include "diskette/disk_bios.h"
#include "diskette/sector_address.h"
#include "platform/machine.h"
#include "tools/exchange_diskette.h"

namespace {

constexpr int cylinders = 77;

void read_whole_diskette(benchmark::State& state) {
  const auto format = static_cast<BenchFormat>(state.range(0));
  const auto data_sector_size = static_cast<std::int16_t>(state.range(1));
  const std::string path = write_bench_image(bench_image_of(format, formatted_exchange_diskette(data_sector_size, cylinders)));
  ::setenv("TARVEXIN_A", path.c_str(), 1);
  forget_diskette_images();
  set_data_sector_size(data_sector_size);
  std::uint8_t sector[1024];
  SectorAddress first;
  first.number = 1;
  address_from_number(first);
  read_sector(0, first, sector);  // the drive's first use reads and indexes the image

  std::int64_t sectors = 0;
  for (auto _ : state) {
    for (SectorAddress address = first; address.cylinder < cylinders; advance_address(address)) {
      read_sector(0, address, sector);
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
