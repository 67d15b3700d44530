#pragma once
// The destination prefix: what stands in front of each data set name in an output path.

#include <string>

#include "base/result.h"
#include "base/sjis_literal.h"
#include "dos/drives.h"
#include "platform/console.h"

// A destination that names no plain directory: the DOS message, and the Linux command line's,
// which names the destination.
struct DestinationFault {
  SystemText dos;
  EnglishText linux;
};

// Settles the prefix from the second argument: empty, a drive ("b:"), or a path ending in a
// separator. A destination with a drive letter keeps the DOS rules (an 8.3 name, no separator
// after it); one without is a host path, whose last component is kept whole and may be
// followed by separators, or be "." or "..". A destination that names no plain directory gives
// the message that says so. A directory whose owner write bit is clear is read-only to DOS and so
// no directory it can name; host_rules (the Linux command line) takes a host path's directory as
// the host does, and leaves each file's opening to say whether it can be written.
Result<std::string, DestinationFault> settle_destination_prefix(int argument_count, char** argument_vector,
                                                                const DriveImages& drives, bool host_rules = false);

// A second argument that begins with '/' is a host path (an absolute one) when it names an
// existing directory or holds another '/' after the first; any other is an option.
bool is_absolute_host_destination(const char* argument, const DriveImages& drives);
