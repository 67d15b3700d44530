#pragma once
// The listing of a diskette (--list): written out as aligned text for the console, or as one
// JSON document.

#include <string>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// The listing as aligned text lines in the console's code, and as one JSON document (UTF-8).
ConsoleDocument listing_text(const tarvexin::Listing& listing);
std::string listing_json(const tarvexin::Listing& listing);
