#pragma once
// The listing of a diskette (--list): written out as aligned text for the console, or as one
// JSON document.

#include <string>
#include <string_view>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// The listing as aligned text lines in the console's code, and as one JSON document (UTF-8).
ConsoleDocument listing_text(const tarvexin::Listing& listing);
std::string listing_json(const tarvexin::Listing& listing);

// A JSON string of host text (a path): UTF-8 as it is, any byte that is no part of a UTF-8
// character as U+FFFD.
std::string host_string(std::string_view text);

// An image that is no exchange diskette, described track by track, with the reason (English)
// why its labels cannot be read: as text lines of at most 80 columns, and as one JSON document
// whose volume is null.
ConsoleDocument description_text(const tarvexin::ImageDescription& description, const std::string& reason);
std::string description_json(const tarvexin::ImageDescription& description, const std::string& reason);

// Why the labels cannot be read, for an error of the label area; empty for an error that is no
// property of the diskette (memory, a stop).
std::string not_exchange_reason(const tarvexin::Error& error);
