#pragma once
// The image files the benchmarks read: a diskette written in one of the sector image formats to
// a temporary file, which the benchmark removes when it is done.

#include <cstdint>
#include <string>
#include <vector>

#include "images/diskette_image.h"

enum BenchFormat { imd, imd_compressed, d88, raw };

std::vector<std::uint8_t> bench_image_of(BenchFormat format, const Diskette& diskette);

// The path of a new file below /tmp that holds the image.
std::string write_bench_image(const std::vector<std::uint8_t>& image);
