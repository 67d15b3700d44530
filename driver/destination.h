#pragma once
// The destination prefix: what stands in front of each data set name in an output path.

#include <string>

// Settles the prefix from the second argument: empty, a drive ("b:"), or a path ending in a
// backslash. A destination that names no plain directory ends the process with its message.
std::string settle_destination_prefix(int argument_count, char** argument_vector);
