#pragma once
// The messages of the Linux command line for the error values of the library: in the locale's
// language, each naming what failed and where.

#include <string>
#include <string_view>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// A write to standard output that failed (errno host_error): a message, but for a broken pipe,
// whose reader has gone and wants no more.
void report_standard_output_failure(Console& console, int host_error);

// The disk error messages of a status, in English as the source holds them, one after another.
std::string disk_error_words(std::uint16_t status);

void linux_report_image_error(Console& console, const std::string& path, const tarvexin::ImageError& error);

// data_set names the data set being converted when a sector of it did not read (JIS8), empty for
// a sector of the label cylinder.
void linux_report_error(Console& console, const tarvexin::Error& error, const std::string& destination_prefix,
                        std::string_view data_set);
