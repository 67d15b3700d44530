#pragma once
// The destination prefix: what stands in front of each data set name in an output path.

#include <string>

#include "base/result.h"
#include "base/sjis_literal.h"
#include "dos/drives.h"

// Settles the prefix from the second argument: empty, a drive ("b:"), or a path ending in a
// separator. A destination with a drive letter keeps the DOS rules (an 8.3 name, no separator
// after it); one without is a host path, whose last component is kept whole and may be
// followed by separators, or be "." or "..". A destination that names no plain directory gives
// the message that says so.
Result<std::string, SystemText> settle_destination_prefix(int argument_count, char** argument_vector,
                                                          const DriveImages& drives);

// A second argument that begins with '/' is a host path (an absolute one) when it names an
// existing directory or holds another '/' after the first; any other is an option.
bool is_absolute_host_destination(const char* argument, const DriveImages& drives);
