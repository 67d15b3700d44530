#pragma once
// The messages a run ends with, made from the error values of the library: an image that cannot
// be read, a disk error, a volume label the system cannot use, a transfer that failed.

#include <string>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// One line that names the image file and what is wrong with it (nothing for a stop).
void report_image_error(Console& console, const std::string& path, const tarvexin::ImageError& error);

// Two images given as one diskette whose volume labels differ: the line that names both.
void report_differing_volume_labels(Console& console, const std::string& first, const std::string& second);

// The messages of a disk error of that status between the highlighting.
void report_disk_error(Console& console, std::uint16_t status);

// The status of a drive whose image could not be read.
inline constexpr std::uint16_t not_ready_status = 0x0001;

// The message of an error of the labels or of a conversion; destination_prefix stands in front of
// a data set's name where a message names its file. On the Linux command line a disk error names
// data_set, the data set being converted (empty: a sector of the label cylinder).
void report_error(Console& console, const tarvexin::Error& error, const std::string& destination_prefix,
                  std::string_view data_set = {});

inline constexpr SystemText interrupted_message = "\n中断します\n"_text;
