#pragma once
// Text through glibc's iconv, the reference the tests hold the program's Shift_JIS against.

#include <optional>
#include <string>
#include <string_view>

// The text in the code `to`, read in the code `from` (iconv names: "CP932", "UTF-8", ...);
// nothing when iconv refuses some of it.
std::optional<std::string> transcode(const char* to, const char* from, std::string_view text);
