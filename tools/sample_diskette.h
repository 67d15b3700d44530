#pragma once
// The sample diskette that comes with tarvexin, and full diskettes for timing whole runs.

#include <cstdint>
#include <vector>

#include "base/diskette_types.h"
#include "convert/conversion_settings.h"
#include "images/diskette_image.h"

// One data set of the sample diskette: its label's numbers, the code its records are in
// (BINARY for binary records) and the records one after the other.
struct SampleDataSet {
  const char* name;
  KanjiCode code;
  int record_length;
  int block_length;
  const char* creation_date;
  std::vector<std::uint8_t> records;
};

// The data sets of sample_diskette, in the order of their labels.
std::vector<SampleDataSet> sample_data_sets();

// 77 cylinders: a customer list in each host kanji code (JEFTEXT, KEISTEXT, EJSETEXT,
// INTTEXT), kanji and katakana, several blocks each and a creation date; and BINDATA, binary
// records. Each text data set is meant to be converted with its own /KC=. A Diskette 2D, or a
// diskette of the type; the same data sets on each.
Diskette sample_diskette(int data_sector_size);
Diskette sample_diskette(DisketteType type, int data_sector_size);

// One text data set, FULL, in the kanji code, filling every data cylinder up to the last one.
Diskette full_diskette(int data_sector_size, int cylinders, KanjiCode code);

// The same with 128-byte records in 2,048-byte blocks: dense records in the kanji code, or
// hostile ones (tools/record_sets.h).
Diskette dense_diskette(int data_sector_size, int cylinders, KanjiCode code);
Diskette hostile_diskette(int data_sector_size, int cylinders);
