#pragma once
// What every label of an exchange diskette shares, whichever layer reads it.

// A label, volume or data set, is 128 bytes; the data set's name stands in positions 6 to 13.
inline constexpr int label_length = 128;
inline constexpr int data_set_name_width = 8;
