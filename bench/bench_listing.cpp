// Listing a full 77-cylinder diskette, every data sector in one data set, from each sector image
// format: the image read and indexed, the label area loaded, every sector of the extent asked of
// the drive, and the JSON and text written. A listing is one run: the drive forgets its image
// before each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/listing.h"
#include "bench/bench_image_file.h"
#include "platform/machine.h"
#include "tools/sample_diskette.h"

namespace {

constexpr int cylinders = 77;

void list_full_diskette(benchmark::State& state) {
  const auto format = static_cast<BenchFormat>(state.range(0));
  const int data_sector_size = static_cast<int>(state.range(1));
  const std::string path = write_bench_image(bench_image_of(format, full_diskette(data_sector_size, cylinders, KanjiCode::JEF)));
  ::setenv("TARVEXIN_A", path.c_str(), 1);
  set_image_read_options({.every_revolution = true});
  std::int64_t sectors = 0;
  for (auto _ : state) {
    forget_diskette_images();
    const DisketteListing listing = gather_listing(0, "????????");
    const std::string json = listing_json(listing);
    const std::string text = listing_text(listing);
    benchmark::DoNotOptimize(json.data());
    benchmark::DoNotOptimize(text.data());
    sectors = listing.data_sets.empty() ? 0 : listing.data_sets[0].sectors.good;
  }
  state.SetLabel(std::to_string(sectors) + " sectors listed");
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(list_full_diskette)
    ->ArgNames({"format", "size"})
    ->ArgsProduct({{imd, imd_compressed, d88, raw}, {256, 512, 1024}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
