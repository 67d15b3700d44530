#pragma once
// The pieces of the program's JSON documents (the listing, the damage report): strings of
// diskette text and of host text, sector numbers, and the damaged records of a data set.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvexin/tarvexin.h"

// A sector's CCHRR number as the labels write it, five digits.
std::string cchrr(std::int32_t number);

// JIS8 text into a JSON string: katakana as U+FF61 to U+FF9F, a byte that names no character as
// U+FFFD; host text (a path): UTF-8 as it is, any byte that is no part of a UTF-8 character as
// U+FFFD. The append forms add the characters alone, for a string made of both.
void append_jis8_text(std::string& json, std::string_view jis8);
// Host text as the JSON string holds it, unescaped.
std::string host_text_utf8(std::string_view text);
void append_host_text(std::string& json, std::string_view text);
std::string jis8_string(std::string_view jis8);
std::string host_string(std::string_view text);

std::string quoted(std::string_view ascii);

// "crc_error" or "unreadable".
const char* damage_kind_name(tarvexin::DamageKind kind);

// [{"first_record", "last_record", "address", "kind", "bytes": "kept" | "filled"}, ...]
std::string damaged_records_json(const std::vector<tarvexin::DamagedRecords>& ranges);

// [{"address", "kind"}, ...]: label sectors salvage took as read or passed over.
std::string damaged_labels_json(const std::vector<tarvexin::DamagedLabel>& labels);
