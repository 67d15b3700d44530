// Listing a full 77-cylinder diskette, every data sector in one data set, from each sector image
// format: the image read and indexed, the label area loaded, every sector of the extent asked of
// the drive, and the JSON and text written. A listing is one run: the image is read anew for each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/listing.h"
#include "bench/bench_image_file.h"
#include "tarvexin/tarvexin.h"
#include "tools/sample_diskette.h"

namespace {

constexpr int cylinders = 77;

void list_full_diskette(benchmark::State& state) {
  const auto format = static_cast<BenchFormat>(state.range(0));
  const int data_sector_size = static_cast<int>(state.range(1));
  const std::string path = write_bench_image(bench_image_of(format, full_diskette(data_sector_size, cylinders, KanjiCode::JEF)));
  std::int64_t sectors = 0;
  for (auto _ : state) {
    auto image = tarvexin::open_image(path, {.every_revolution = true});
    auto listing = image ? tarvexin::list(*image) : failure(tarvexin::Error{tarvexin::Error::Kind::stopped});
    if (!listing) {
      state.SkipWithError("the diskette does not list");
      return;
    }
    const std::string json = listing_json(*listing);
    const ConsoleDocument text = listing_text(*listing);
    benchmark::DoNotOptimize(json.data());
    benchmark::DoNotOptimize(text.pieces.data());
    sectors = listing->data_sets.empty() ? 0 : listing->data_sets[0].sectors.good;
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
