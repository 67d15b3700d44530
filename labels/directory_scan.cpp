#include "labels/directory_scan.h"

// Stand-in until data sets are converted: the label area holds nothing to hand on.
int scan_data_sets(int, const char*, const char*, std::int16_t, std::int16_t) { return 0; }
