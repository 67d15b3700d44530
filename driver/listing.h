#pragma once
// The listing of a diskette (--list): written out as aligned text for the console, or as one
// JSON document.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// The listing as aligned text lines in the console's code, and as one JSON document (UTF-8).
ConsoleDocument listing_text(const tarvexin::Listing& listing);
std::string listing_json(const tarvexin::Listing& listing);

// Pieces of the listing that the report shows too: the volume's identifier and owner (JIS8,
// trailing blanks dropped), a creation date as YYYY-MM-DD (empty where the label names no day),
// the verdict ("convert", "pass", "refuse") and its reason in English (nullptr for none).
std::string volume_identifier_of(const tarvexin::Listing& listing);
std::string owner_of(const tarvexin::Listing& listing);
std::string creation_date_of(std::int32_t yymmdd);
const char* verdict_word(tarvexin::Verdict verdict);
const char* reason_words(tarvexin::Reason reason);
