#include "convert/record_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"
#include "tests/support/record_text_reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t guard = 0xEE;
constexpr std::size_t guard_length = 16;

Bytes hex(const char* text) {
  Bytes bytes;
  std::istringstream in(text);
  unsigned value;
  while (in >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

std::string shown(const Bytes& bytes) {
  std::ostringstream out;
  for (std::uint8_t b : bytes) out << std::hex << (b < 0x10 ? " 0" : " ") << int{b};
  return out.str();
}

class RecordText : public ::testing::Test {
 protected:
  void TearDown() override { conversion_settings = ConversionSettings{}; }

  static void set(KanjiCode code, bool keep_trailing_spaces, bool omit_line_end) {
    conversion_settings.kanji_code = code;
    conversion_settings.keep_trailing_spaces = keep_trailing_spaces;
    conversion_settings.omit_line_end = omit_line_end;
  }

  // The line up to its terminator, from a buffer of exactly record length + 2 bytes followed by
  // guard bytes that must survive; the buffer starts out dirty, as it does from record to record.
  static Bytes converted(const Bytes& record) {
    Bytes buffer(record.size() + 2 + guard_length, guard);
    convert_record_text(record.data(), static_cast<std::int16_t>(record.size()), buffer.data());
    for (std::size_t i = record.size() + 2; i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], guard) << "written past the line buffer at " << i << " for" << shown(record);
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(buffer.data(), 0, record.size() + 2));
    if (end == nullptr) {
      ADD_FAILURE() << "line without terminator for" << shown(record);
      return buffer;
    }
    const std::uint8_t* start = buffer.data();
    return Bytes(start, end);
  }
};

struct Example {
  KanjiCode code;
  bool keep_trailing_spaces;
  bool omit_line_end;
  const char* record;
  const char* line;
};

TEST_F(RecordText, ExamplesOfEveryRule) {
  using enum KanjiCode;
  const Example table[] = {
      {JEF, false, false, "28 40 40 29", "81 40 0A"},  // 0x4040 is the double-byte blank
      {JEF, false, false, "28 B0 A1 29 C1", "88 9F 41 0A"},
      {KEIS, false, false, "0A 42 B0 A1 0A 41 C1", "88 9F 41 0A"},
      {EJSE, false, false, "1A 70 F0 4F 1A 71 C1", "88 9F 41 0A"},
      {INTERNAL, false, false, "74 4F C1", "88 9F 41 0A"},
      {JEF, false, false, "28 C0 C0", "90 BE 0A"},  // masked; no blank case but 0x4040
      {KEIS, false, false, "0A 42 40 40", "90 BE 0A"},
      {EJSE, false, false, "C1 1A 70 40 40", "41 0A"},  // unmasked: 0x2020 is no character
      {JEF, false, false, "28 B0 29 C1 28 A1", "41 88 9F 0A"},  // the pending byte survives the shift
      {KEIS, false, false, "0A 42 B0 0A 41 C1 0A 42 A1", "41 88 9F 0A"},
      {KEIS, false, false, "0A C1 42 B0 A1", "41 88 9F 0A"},  // the escape stays armed
      {EJSE, false, false, "1A C1 1A 70 F0 4F", "41 88 9F 0A"},
      {KEIS, false, false, "0A 42 0A B0 A1 41 C1", "88 9F 41 0A"},  // armed in kanji mode: pairs go on
      {EJSE, false, false, "1A 42 F0 4F", "88 9F 0A"},  // either shift pair after either escape
      {KEIS, false, false, "0A 70 B0 A1", "88 9F 0A"},
      {KEIS, false, false, "42 70 C1", "A2 6B 41 0A"},  // shift bytes without escape are text
      {KEIS, false, false, "28 29 C1", "88 89 41 0A"},  // other codes' shift bytes are text
      {JEF, false, false, "0A 42 C1", "8E A2 41 0A"},
      {EJSE, false, false, "28 0A C1", "88 8E 41 0A"},
      {INTERNAL, false, false, "74 74", "88 ED 0A"},  // the cell is taken even if it is a lead byte
      {INTERNAL, false, false, "C1 74", "41 0A"},     // a lead byte at the end is dropped
      {JEF, false, false, "C1 28 B0", "41 0A"},       // so is an odd byte in kanji mode
      {JEF, false, false, "C1 28 80 80 29 C2", "41 0A"},  // an invalid code cuts the line
      {JEF, false, false, "C1 40 40 28 80 80 29", "41 20 20 0A"},  // blanks before the cut stay
      {JEF, false, false, "C1 00 C2", "41 0A"},
      {INTERNAL, false, false, "C1 79 40 C2", "41 0A"},  // row 0x21, cell 0x20
      {JEF, false, false, "40 40 40", "20 0A"},  // the first byte is never removed
      {JEF, false, false, "28 29 40 40", "20 0A"},
      {JEF, false, false, "C1 28 40 40 40", "41 81 40 0A"},  // blanks in kanji mode are kanji bytes
      {EJSE, false, false, "C1 1A 70 C1 40 40", "41 0A"},
      {INTERNAL, false, false, "C1 40 74 40 40", "41 20 0A"},  // the lead byte takes a blank as its cell
      {JEF, false, false, "C1 C2 40 40", "41 42 0A"},
      {JEF, false, false, "28 29", "0A"},
      {JEF, false, false, "C1 C2", "41 42 0A"},  // fills the buffer to its last byte
      {JEF, true, false, "C1 40 40", "41 20 20 0A"},
      {JEF, true, true, "C1 40 40", "41 20 20"},
      {JEF, false, true, "C1 40 40", "41"},
      {JEF, true, true, "28 29", ""},
      {JEF, false, false, "C1 15 C2", "41 0A 42 0A"},  // 0x15 is a line break inside the line
      {KEIS, false, false, "C1 15 0A 42 B0 A1", "41 0A 88 9F 0A"},
  };
  for (const Example& example : table) {
    SCOPED_TRACE(::testing::Message() << kanji_code_names[static_cast<int>(example.code)]
                                      << (example.keep_trailing_spaces ? " /S" : "")
                                      << (example.omit_line_end ? " /S1" : "") << ":" << shown(hex(example.record)));
    set(example.code, example.keep_trailing_spaces, example.omit_line_end);
    EXPECT_EQ(shown(converted(hex(example.record))), shown(hex(example.line)));
  }
}

// Bytes that change the state under some code, the double-byte blank, invalid halves, the zero
// and the line break, so that random records hit every rule and their interplay.
constexpr std::uint8_t telling_bytes[] = {0x28, 0x29, 0x0A, 0x1A, 0x41, 0x42, 0x70, 0x71, 0x40,
                                          0x00, 0x15, 0x80, 0xB0, 0xA1, 0x74, 0x79, 0xC1, 0xFF};

TEST_F(RecordText, FastLoopMatchesTheRulesOnRandomRecords) {
  using enum KanjiCode;
  std::mt19937 random(20240603);
  for (KanjiCode code : {JEF, KEIS, EJSE, INTERNAL}) {
    for (int flags = 0; flags < 4; ++flags) {
      const bool keep = flags & 1;
      const bool omit = flags & 2;
      set(code, keep, omit);
      for (int n = 0; n < 3000; ++n) {
        // From plain random bytes to records made almost only of the telling bytes.
        const double telling_share = (n % 11) / 10.0;
        const std::size_t length = 1 + random() % (n % 5 == 0 ? 600 : 40);
        Bytes record(length);
        for (std::uint8_t& b : record) {
          if (std::uniform_real_distribution<>(0, 1)(random) < telling_share)
            b = telling_bytes[random() % sizeof telling_bytes];
          else
            b = static_cast<std::uint8_t>(random());
        }
        // Most records end in blanks, met in any state.
        if (n % 3 != 0) std::fill(record.begin() + static_cast<std::ptrdiff_t>(random() % length), record.end(), 0x40);
        const Bytes line = converted(record);
        const Bytes expected = line_by_the_rules(code, keep, omit, record);
        if (line != expected)
          FAIL() << kanji_code_names[static_cast<int>(code)] << (keep ? " /S" : "") << (omit ? " /S1" : "") << ":"
                 << shown(record) << "\n gives" << shown(line) << "\n  not" << shown(expected);
      }
    }
  }
}

}  // namespace
