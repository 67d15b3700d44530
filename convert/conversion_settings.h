#pragma once
// The settings of one run, as the command line gives them: a value the driver fills and passes
// down, which everything else only reads.

#include <cstdint>
#include <string_view>

enum class KanjiCode : std::uint8_t { BINARY = 0, JEF = 1, KEIS = 2, EJSE = 3, INTERNAL = 4 };

struct ConversionSettings {
  KanjiCode kanji_code = KanjiCode::JEF;
  int source_drive = 0;               // 0 = drive A to 15 = drive P
  char name_pattern[9] = "????????";  // 8 characters, upper case, '?' for any, then a terminator
  bool append = false;                // /A
  bool keep_trailing_spaces = false;  // /S
  bool omit_line_end = false;         // /S1
  bool utf8_text = false;             // --utf8: text data sets as UTF-8 with LF line ends
  bool no_clobber = false;            // --no-clobber: a data set whose file exists is passed over
  bool detect_code = false;           // AUTO: each data set's code found from its records
};

// The banner's name of each kanji code, indexed by its value.
inline constexpr const char* kanji_code_names[] = {"BINARY", "JEF", "KEIS", "EJSE", "INTERNAL"};

// The kanji code whose name the whole text is, the letters compared without regard to case.
bool kanji_code_named(std::string_view text, KanjiCode& code);
