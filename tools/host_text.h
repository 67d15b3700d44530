#pragma once
// Japanese text as a host system writes it into records: single-byte characters in EBCDIC
// (half-width katakana included) and kanji in one of the host kanji codes, with that code's
// shifts. For sample diskettes and fixtures; the converter reads such records back.

#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/conversion_settings.h"

// The bytes of the UTF-8 text in the kanji code (not BINARY). Throws std::invalid_argument for
// a character the code cannot hold (under INTERNAL, single-byte characters that would read as
// the lead byte of a kanji, such as small letters).
std::vector<std::uint8_t> host_text(std::string_view utf8, KanjiCode code);
