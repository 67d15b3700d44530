#pragma once
// MS-DOS compares and upper-cases only the letters a to z; every other byte, the bytes of
// double-byte characters included, stays as it is.

#include <string_view>

constexpr char upper_case_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_case_letter(a[i]) != upper_case_letter(b[i])) return false;
  return true;
}
