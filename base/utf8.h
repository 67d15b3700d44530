#pragma once
// A character as UTF-8: of the Basic Multilingual Plane (U+0000 to U+FFFF), or of any plane; and
// the length of a well-formed UTF-8 character.

#include <cstddef>
#include <string_view>

inline constexpr std::size_t longest_utf8_of_bmp = 3;

// Writes the UTF-8 bytes of the character to out; returns how many (1 to 3).
constexpr std::size_t put_utf8(char16_t character, char* out) {
  const unsigned c = character;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | c >> 12);
  out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

inline constexpr std::size_t longest_utf8 = 4;

// Any character (U+0000 to U+10FFFF) as UTF-8 at out; returns how many bytes (1 to 4).
constexpr std::size_t put_utf8_code_point(char32_t character, char* out) {
  const unsigned c = character;
  if (c < 0x10000) return put_utf8(static_cast<char16_t>(c), out);
  out[0] = static_cast<char>(0xF0 | c >> 18);
  out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The length of the well-formed UTF-8 character at the start of the text (1 to 4), or 0: a byte
// that begins none, a character cut short, an overlong form, a surrogate, or past U+10FFFF.
constexpr std::size_t utf8_character_length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned code_point = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (at(i) & 0x3Fu);
  }
  constexpr unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < least[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

static_assert(utf8_character_length("\xE6\x97\xA5") == 3 && utf8_character_length("\xC0\x80") == 0 &&
              utf8_character_length("\xED\xA0\x80") == 0 && utf8_character_length("\xF0\x9F") == 0);
