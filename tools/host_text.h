#pragma once
// Japanese text as a host system writes it into records: single-byte characters in EBCDIC
// (half-width katakana included) and kanji in one of the host kanji codes, with that code's
// shifts. For sample diskettes and fixtures; the converter reads such records back.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "convert/conversion_settings.h"

// A character of host text before it is put in a code: a JIS8 byte, or from 2121h on a JIS X
// 0208 code (row in the high byte, cell in the low).
using HostCharacter = std::uint16_t;
inline constexpr HostCharacter first_double_byte = 0x2121;

// The bytes of the characters in the kanji code (not BINARY). Throws std::invalid_argument for
// a character the code cannot hold (under INTERNAL, single-byte characters that would read as
// the lead byte of a kanji, such as small letters).
std::vector<std::uint8_t> host_bytes(std::span<const HostCharacter> text, KanjiCode code);

// The same for UTF-8 text (JIS X 0201 and 0208 characters only).
std::vector<std::uint8_t> host_text(std::string_view utf8, KanjiCode code);
