#pragma once
// The listing of a diskette (--list): written out as aligned text for the console, or as one
// JSON document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// The listing as aligned text lines in the console's code, and as one JSON document (UTF-8).
// Where the whole table is wider than width (a terminal's columns; 0: no limit) it is the table
// of 80 columns, the reasons of the data sets not converted after it.
ConsoleDocument listing_text(const tarvexin::Listing& listing, std::size_t width = 0);
std::string listing_json(const tarvexin::Listing& listing);

// The words of a text, between its blanks.
std::vector<std::string> words_of(std::string_view text);

// The words one blank apart after start, a line ending before a word that would pass width (0:
// no limit) and the next beginning with indent blanks.
std::string wrapped(const std::string& start, std::size_t indent, const std::vector<std::string>& words,
                    std::size_t width);

// An image that is no exchange diskette, described track by track, with the reason (English)
// why its labels cannot be read: as text lines of at most 80 columns (the reason wrapped to
// width), and as one JSON document whose volume is null.
ConsoleDocument description_text(const tarvexin::ImageDescription& description, const std::string& reason,
                                 std::size_t width = 0);
std::string description_json(const tarvexin::ImageDescription& description, const std::string& reason);

// Why the labels cannot be read, for an error of the label area; empty for an error that is no
// property of the diskette (memory, a stop).
std::string not_exchange_reason(const tarvexin::Error& error);
// Pieces of the listing that the report shows too: the volume's identifier and owner (JIS8,
// trailing blanks dropped), a creation date as YYYY-MM-DD (empty where the label names no day).
std::string volume_identifier_of(const tarvexin::Listing& listing);
std::string owner_of(const tarvexin::Listing& listing);
std::string creation_date_of(std::int32_t yymmdd);
// The code AUTO finds, then the word for a tie where other codes give the same lines, or how
// sure it is (two decimals).
std::string code_guess_text(const tarvexin::CodeGuess& code, std::string_view tie);

// Pieces of the JSON document for other documents of the program (a batch's manifest): a data
// set's entry, on one line, with more members (", \"name\": value" each) at its end; the volume
// identifier of the listing's volume label as a string.
std::string listing_data_set_json(const tarvexin::ListedDataSet& data_set, std::string_view more_members);
std::string volume_identifier_json(const tarvexin::Listing& listing);
