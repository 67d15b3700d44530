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

// Pieces of the JSON document for other documents of the program (a batch's manifest): a data
// set's entry, on one line, with more members (", \"name\": value" each) at its end; the volume
// identifier of the listing's volume label as a string.
std::string listing_data_set_json(const tarvexin::ListedDataSet& data_set, std::string_view more_members);
std::string volume_identifier_json(const tarvexin::Listing& listing);
