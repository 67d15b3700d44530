#pragma once
// The sample diskette that comes with tarvexin, and full diskettes for timing whole runs.

#include "convert/conversion_settings.h"
#include "images/diskette_image.h"

// 77 cylinders: a customer list in each host kanji code (JEFTEXT, KEISTEXT, EJSETEXT,
// INTTEXT), kanji and katakana, several blocks each and a creation date; and BINDATA, binary
// records. Each text data set is meant to be converted with its own /KC=.
Diskette sample_diskette(int data_sector_size);

// One text data set, FULL, in the kanji code, filling every data cylinder up to the last one.
Diskette full_diskette(int data_sector_size, int cylinders, KanjiCode code);

// The same with 128-byte records in 2,048-byte blocks: dense records in the kanji code, or
// hostile ones (tools/record_sets.h).
Diskette dense_diskette(int data_sector_size, int cylinders, KanjiCode code);
Diskette hostile_diskette(int data_sector_size, int cylinders);
