#pragma once
// The sample diskette that comes with tarvexin, and a full diskette for timing whole runs.

#include "convert/conversion_settings.h"
#include "images/diskette_image.h"

// 77 cylinders: a customer list in each host kanji code (JEFTEXT, KEISTEXT, EJSETEXT,
// INTTEXT), kanji and katakana, several blocks each and a creation date; and BINDATA, binary
// records. Each text data set is meant to be converted with its own /KC=.
Diskette sample_diskette(int data_sector_size);

// One text data set, FULL, in the kanji code, filling every data cylinder up to the last one.
Diskette full_diskette(int data_sector_size, int cylinders, KanjiCode code);
