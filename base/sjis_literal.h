#pragma once
// The system's texts were written for the MS-DOS console, in Shift_JIS (code page 932). The
// source spells them in UTF-8 for reading; the literal suffix _text gives a text in both codes,
// the Shift_JIS bytes made while compiling, so that a console of either code writes its own form
// and nothing is converted back at run time. _sjis gives the Shift_JIS bytes alone, for tests
// and tools that compare screens byte for byte.
//
//   console.write("中断します\n"_text);
//
// Full-width characters come from sjis_table.inc, made by tools/update_sjis_table.py from
// glibc's CP932 converter; a character missing there stops the build at the literal.

#include <array>
#include <cstddef>
#include <cstdint>

namespace sjis_literal {

struct Mapping {
  char32_t code_point;
  std::uint16_t sjis;
};

inline constexpr Mapping full_width_table[] = {
#include "base/sjis_table.inc"
};

template <std::size_t N>
struct Utf8Text {
  char bytes[N];
  constexpr Utf8Text(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

// Decodes the UTF-8 sequence at position i of a literal; moves i past it.
constexpr char32_t next_code_point(const char* bytes, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(bytes[i++]);
  if (lead < 0x80) return lead;
  int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t cp = lead & (0x3F >> trailing);
  while (trailing-- > 0) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i++]) & 0x3F);
  return cp;
}

// The Shift_JIS code of one character: 00h to 7Fh and half-width katakana as one byte,
// everything else as two bytes from the table.
constexpr std::uint16_t to_sjis(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint16_t>(cp);
  if (cp >= 0xFF61 && cp <= 0xFF9F) return static_cast<std::uint16_t>(cp - 0xFF61 + 0xA1);
  std::size_t low = 0, high = std::size(full_width_table);
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (full_width_table[middle].code_point < cp)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == std::size(full_width_table) || full_width_table[low].code_point != cp)
    throw "character missing from base/sjis_table.inc: run tools/update_sjis_table.py";
  return full_width_table[low].sjis;
}

template <std::size_t N>
constexpr std::size_t sjis_length(const Utf8Text<N>& text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i + 1 < N;) length += to_sjis(next_code_point(text.bytes, i)) > 0xFF ? 2 : 1;
  return length;
}

template <Utf8Text T>
constexpr auto encode() {
  std::array<unsigned char, sjis_length(T) + 1> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i + 1 < sizeof(T.bytes);) {
    const std::uint16_t code = to_sjis(next_code_point(T.bytes, i));
    if (code > 0xFF) out[o++] = static_cast<unsigned char>(code >> 8);
    out[o++] = static_cast<unsigned char>(code & 0xFF);
  }
  return out;
}

template <Utf8Text T>
inline constexpr auto encoded = encode<T>();

}  // namespace sjis_literal

// A text of the system in the two codes a console writes: zero-terminated, with static storage.
// The Shift_JIS bytes are held as unsigned char (clang 14 cannot print a constant char array
// holding bytes above 7Fh).
struct SystemText {
  const unsigned char* shift_jis_bytes;
  const char* utf8;
  const char* shift_jis() const { return reinterpret_cast<const char*>(shift_jis_bytes); }
};

template <sjis_literal::Utf8Text T>
constexpr SystemText operator""_text() {
  return {sjis_literal::encoded<T>.data(), T.bytes};
}

// "..."_sjis: the text as a zero-terminated Shift_JIS string with static storage.
template <sjis_literal::Utf8Text T>
inline const char* operator""_sjis() {
  return reinterpret_cast<const char*>(sjis_literal::encoded<T>.data());
}
