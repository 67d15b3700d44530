#pragma once
// A whole-conversion fuzz input: one byte of options, one of what the run does besides (salvage,
// no-clobber), then the image file of drive A. The run's destination holds a few files of its own
// before the run, which seeds name as data sets.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"

struct ConversionOptions {
  KanjiCode kanji_code = KanjiCode::JEF;
  bool append = false;                // /A
  bool keep_trailing_spaces = false;  // /S
  bool omit_line_end = false;         // /S1 (with /S)
  bool utf8_text = false;             // --utf8
  bool quiet = false;                 // --quiet
  bool found_code = false;            // --code=AUTO in place of /KC=
};

// Bits 0 to 2 the kanji code (5 AUTO, 6 and 7 count from 0 again), bit 3 /A, bit 4 /S, bit 5
// /S1, bit 6 --utf8, bit 7 --quiet.
constexpr std::uint8_t found_code_bits = 5;
constexpr ConversionOptions options_of(std::uint8_t byte) {
  return {static_cast<KanjiCode>((byte & 7) % 5), (byte & 0x08) != 0, (byte & 0x10) != 0, (byte & 0x20) != 0,
          (byte & 0x40) != 0, (byte & 0x80) != 0, (byte & 7) == found_code_bits};
}

constexpr std::uint8_t options_byte(const ConversionOptions& options) {
  const int code = options.found_code ? found_code_bits : static_cast<int>(options.kanji_code);
  return static_cast<std::uint8_t>(code | (options.append ? 0x08 : 0) |
                                   (options.keep_trailing_spaces ? 0x10 : 0) | (options.omit_line_end ? 0x20 : 0) |
                                   (options.utf8_text ? 0x40 : 0) | (options.quiet ? 0x80 : 0));
}

// Bit 0 --salvage, bit 1 -n; the other bits play no part.
struct ConversionRun {
  bool salvage = false;
  bool no_clobber = false;
};

constexpr ConversionRun run_of(std::uint8_t byte) { return {(byte & 0x01) != 0, (byte & 0x02) != 0}; }

constexpr std::uint8_t run_byte(const ConversionRun& run) {
  return static_cast<std::uint8_t>((run.salvage ? 0x01 : 0) | (run.no_clobber ? 0x02 : 0));
}

// The command line of the run, as the user types it: every data set of drive A into drive B.
inline std::vector<std::string> command_line_of(const ConversionOptions& options) {
  std::vector<std::string> words = {"tarvexin", "a:*", "b:",
                                    options.found_code ? std::string("--code=AUTO")
                                                       : std::string("/KC=") +
                                                             kanji_code_names[static_cast<int>(options.kanji_code)]};
  if (options.append) words.push_back("/A");
  if (options.omit_line_end)
    words.push_back("/S1");
  else if (options.keep_trailing_spaces)
    words.push_back("/S");
  if (options.utf8_text) words.push_back("--utf8");
  if (options.quiet) words.push_back("--quiet");
  return words;
}

// Entries of the destination before every run: a text file that /A must append to, a read-only
// file, a directory, a pipe and a link to a file outside the destination, none of which but the
// first may change.
inline constexpr const char* existing_text_file = "TEST";
inline constexpr const char* existing_text = "OLD LINE\r\n";
inline constexpr const char* read_only_file = "RO";
inline constexpr const char* directory_entry = "DIR";
inline constexpr const char* pipe_entry = "PIPE";
inline constexpr const char* link_entry = "LINK";
