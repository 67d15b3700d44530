#include "convert/record_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "convert/code_tables.h"
#include "tests/support/record_text_reference.h"
#include "tests/support/transcode.h"
#include "tools/ebcdic.h"
#include "tools/host_text.h"
#include "tools/record_sets.h"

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

struct Example {
  KanjiCode code;
  bool keep_trailing_spaces;
  bool omit_line_end;
  const char* record;
  const char* line;
};

constexpr const char* path_names[] = {"portable", "AVX-512"};

// The line up to its terminator, from a buffer of exactly line_buffer_size bytes followed by
// guard bytes that must survive; the buffer starts out dirty, as it does from record to record.
// The returned length must be the line's.
Bytes converted_on(RecordTextPath path, RecordTextForm form, const Bytes& record) {
  form.path = path;
  const std::size_t size = line_buffer_size(static_cast<std::int32_t>(record.size()), form);
  Bytes buffer(size + guard_length, guard);
  const std::size_t length =
      convert_record_text(record.data(), static_cast<std::int16_t>(record.size()), buffer.data(), form);
  for (std::size_t i = size; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], guard) << "written past the line buffer at " << i << " for" << shown(record);
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(buffer.data(), 0, size));
  if (end == nullptr) {
    ADD_FAILURE() << "line without terminator for" << shown(record);
    return buffer;
  }
  const std::uint8_t* start = buffer.data();
  EXPECT_EQ(length, static_cast<std::size_t>(end - start)) << "the length returned for" << shown(record);
  return Bytes(start, end);
}

// The line on the portable path; every other path this processor runs must give the same.
Bytes converted(const RecordTextForm& form, const Bytes& record) {
  const Bytes line = converted_on(RecordTextPath::portable, form, record);
  for (RecordTextPath path : record_text_paths) {
    if (path != RecordTextPath::portable && record_text_path_runs_here(path)) {
      EXPECT_EQ(shown(converted_on(path, form, record)), shown(line))
          << "the " << path_names[static_cast<int>(path)] << " path for" << shown(record);
    }
  }
  return line;
}

RecordTextForm form_of(KanjiCode code, bool keep_trailing_spaces, bool omit_line_end,
                       LineForm form = LineForm::shift_jis) {
  return {.code = code,
          .keep_trailing_spaces = keep_trailing_spaces,
          .omit_line_end = omit_line_end,
          .utf8 = form == LineForm::utf8};
}

class RecordText : public ::testing::Test {
 protected:
  static void check(std::span<const Example> table, LineForm form = LineForm::shift_jis) {
    for (const Example& example : table) {
      SCOPED_TRACE(::testing::Message() << kanji_code_names[static_cast<int>(example.code)]
                                        << (example.keep_trailing_spaces ? " /S" : "")
                                        << (example.omit_line_end ? " /S1" : "") << ":" << shown(hex(example.record)));
      const RecordTextForm text_form = form_of(example.code, example.keep_trailing_spaces, example.omit_line_end, form);
      EXPECT_EQ(shown(converted(text_form, hex(example.record))), shown(hex(example.line)));
    }
  }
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
      {KEIS, false, false, "0A 42 40 40", "81 40 0A"},  // KEIS has JEF's double-byte blank
      {KEIS, false, false, "0A 42 C0 C0", "90 BE 0A"},
      {EJSE, false, false, "C1 1A 70 40 40", "41 81 AC 0A"},  // unmasked: 0x2020 is no character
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
      {JEF, false, false, "C1 00 C2", "41 0A"},  // a zero byte ends the line
      {JEF, false, false, "28 41 A1 29 00 C2", "81 AC 0A"},
      {JEF, false, false, "40 40 40", "20 0A"},  // the first byte is never removed
      {JEF, false, false, "28 29 40 40", "20 0A"},
      {JEF, false, false, "C1 28 40 40 40", "41 81 40 0A"},  // blanks in kanji mode are kanji bytes
      {EJSE, false, false, "C1 1A 70 C1 40 40", "41 81 AC 0A"},
      {INTERNAL, false, false, "C1 40 74 40 40", "41 20 81 AC 0A"},  // the lead byte takes a blank as its cell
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
  check(table);
}

// A double-byte code that names no JIS X 0208 character is the geta mark 81h ACh, and the line
// goes on after it: at the start, in the middle and at the end of a record, two in a row, and
// before blanks that are removed. In JEF and KEIS a pair names one only with both bytes from
// A1h to FEh: 41h A1h is JEF's extension kanji 丂, 73h FAh a KEIS one.
TEST_F(RecordText, ACodeThatNamesNoCharacterIsTheGetaMark) {
  using enum KanjiCode;
  const Example table[] = {
      {JEF, false, false, "C1 28 80 80 29 C2", "41 81 AC 42 0A"},
      {JEF, false, false, "C1 40 40 28 80 80 29", "41 20 20 81 AC 0A"},
      {JEF, false, false, "28 41 A1 29 C1", "81 AC 41 0A"},
      {JEF, false, false, "28 B0 A1 A1 A0 A0 A1 FF A1 A1 FF", "88 9F 81 AC 81 AC 81 AC 81 AC 0A"},
      {JEF, false, false, "28 B0 21 29 40 40", "81 AC 0A"},
      {JEF, true, false, "28 B0 21 29 40 40", "81 AC 20 20 0A"},
      {KEIS, false, false, "0A 42 73 FA 0A 41 C1", "81 AC 41 0A"},
      {KEIS, false, false, "C1 0A 42 B0 A1 A1 7E B0 A1 0A 41 C2", "41 88 9F 81 AC 88 9F 42 0A"},
      {KEIS, false, false, "0A 42 B0 A1 FF FF 40 40 40 40", "88 9F 81 AC 81 40 81 40 0A"},
      {EJSE, false, false, "1A 70 20 4F F0 4F", "81 AC 88 9F 0A"},
      {EJSE, false, false, "C1 1A 70 F0 4F F0 40 F0 07 1A 71 40 40", "41 88 9F 81 AC 81 AC 0A"},
      {INTERNAL, false, false, "C1 79 40 C2", "41 81 AC 42 0A"},  // row 0x21, cell 0x20
      {INTERNAL, false, false, "74 20 C1", "81 AC 41 0A"},
      {INTERNAL, false, false, "79 40 79 07 40", "81 AC 81 AC 0A"},
      {INTERNAL, false, false, "C1 74 4F 79 40", "41 88 9F 81 AC 0A"},
  };
  check(table);
}

// UTF-8 lines from what the conversion knows: JIS8 below 80h as itself (0x15 and its line break
// included), a katakana byte as U+FF61 on, any other byte from 80h as U+FFFD, a double-byte
// character as CP932 reads its Shift_JIS code, and U+3013 where it reads none or the code names
// no character.
TEST_F(RecordText, Utf8LinesPutTheSameCharactersOut) {
  using enum KanjiCode;
  const Example table[] = {
      {JEF, false, false, "28 B0 A1 29 C1 81", "E4 BA 9C 41 EF BD B1 0A"},  // 亜Aｱ
      {KEIS, false, false, "0A 42 B0 A1 0A 41 C1 81", "E4 BA 9C 41 EF BD B1 0A"},
      {EJSE, false, false, "1A 70 F0 4F 1A 71 C1 81", "E4 BA 9C 41 EF BD B1 0A"},
      {INTERNAL, false, false, "74 4F C1 81", "E4 BA 9C 41 EF BD B1 0A"},
      {JEF, false, false, "28 40 40 29 40 40", "E3 80 80 0A"},  // the double-byte blank stays
      {KEIS, false, false, "0A 42 40 40", "E3 80 80 0A"},
      {JEF, false, false, "C1 20 15 04 B2", "41 EF BF BD 0A EF BF BD EF BF BD 0A"},  // 80h, LF, 9Ch, E0h
      {JEF, false, false, "28 A1 F8 A1 DF A1 C1", "C2 A7 C3 97 EF BD 9E 0A"},  // §×～ as CP932 has them
      {JEF, false, false, "28 AD A1 F9 A1", "E2 91 A0 E7 BA 8A 0A"},  // ① and 纊 of the vendors' rows
      {JEF, false, false, "28 A9 A1 A2 AE 80 80 41 A1", "E3 80 93 E3 80 93 E3 80 93 E3 80 93 0A"},
      {JEF, false, false, "C1 00 81", "41 0A"},  // a zero byte still ends the line
      {JEF, false, false, "81 40 40", "EF BD B1 0A"},
      {JEF, true, true, "81 40", "EF BD B1 20"},  // no line end with /S1
      {JEF, true, false, "81 82 83 84 85 86 87 88 89 8A 8C 8D 8E 8F 90 9D",
       "EF BD B1 EF BD B2 EF BD B3 EF BD B4 EF BD B5 EF BD B6 EF BD B7 EF BD B8 "
       "EF BD B9 EF BD BA EF BD BB EF BD BC EF BD BD EF BD BE EF BD BF EF BE 8A 0A"},  // three times the record
  };
  check(table, LineForm::utf8);
}

// Every JIS X 0208 code, one JEF record a row: its UTF-8 is what glibc's CP932 converter makes
// of its Shift_JIS code, and U+3013 where that converter makes nothing.
TEST_F(RecordText, EveryDoubleByteCodeInUtf8IsWhatCp932ReadsInItsShiftJisCode) {
  for (int row = 0x21; row <= 0x7E; ++row) {
    Bytes record = {0x28};
    for (int cell = 0x21; cell <= 0x7E; ++cell)
      record.insert(record.end(), {static_cast<std::uint8_t>(row | 0x80), static_cast<std::uint8_t>(cell | 0x80)});
    const Bytes sjis = converted(form_of(KanjiCode::JEF, true, true), record);
    ASSERT_EQ(sjis.size(), 2u * 94);
    std::string expected;
    for (std::size_t at = 0; at < sjis.size(); at += 2)
      expected += transcode("UTF-8", "CP932", std::string(sjis.begin() + at, sjis.begin() + at + 2)).value_or("〓");
    const Bytes utf8 = converted(form_of(KanjiCode::JEF, true, true, LineForm::utf8), record);
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), expected) << "row " << std::hex << row;
  }
}

// Bytes that change the state under some code, the double-byte blank, invalid halves, the zero
// and the line break, so that random records hit every rule and their interplay.
constexpr std::uint8_t telling_bytes[] = {0x28, 0x29, 0x0A, 0x1A, 0x41, 0x42, 0x70, 0x71, 0x40,
                                          0x00, 0x15, 0x80, 0xB0, 0xA1, 0x74, 0x79, 0xC1, 0xFF};

// Records of every code, with and without /S and /S1, into both forms, each against the rules
// read byte by byte, on every path: make_record(random, code, n) gives the n-th record.
template <class MakeRecord>
void expect_the_rules_on(int records_per_setting, std::uint32_t seed, MakeRecord make_record) {
  using enum KanjiCode;
  std::mt19937 random(seed);
  for (KanjiCode code : {JEF, KEIS, EJSE, INTERNAL}) {
    for (int flags = 0; flags < 8; ++flags) {
      const bool keep = flags & 1;
      const bool omit = flags & 2;
      const LineForm form = flags & 4 ? LineForm::utf8 : LineForm::shift_jis;
      const RecordTextForm text_form = form_of(code, keep, omit, form);
      for (int n = 0; n < records_per_setting; ++n) {
        const Bytes record = make_record(random, code, n);
        const Bytes line = converted(text_form, record);
        const Bytes expected = line_by_the_rules(code, keep, omit, record, form);
        if (line != expected)
          FAIL() << kanji_code_names[static_cast<int>(code)] << (keep ? " /S" : "") << (omit ? " /S1" : "")
                 << (form == LineForm::utf8 ? " UTF-8" : "") << ":" << shown(record) << "\n gives" << shown(line)
                 << "\n  not" << shown(expected);
      }
    }
  }
}

TEST_F(RecordText, FastLoopMatchesTheRulesOnRandomRecords) {
  expect_the_rules_on(3000, 20240603, [](std::mt19937& random, KanjiCode, int n) {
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
    return record;
  });
}

// Records as the hosts write them, with runs of single-byte text and of kanji of every length
// between the code's shifts, so that runs, shifts and pairs fall on every place of the blocks a
// faster path takes at once: now and then a pair that names no character, the double-byte
// blank, a zero byte, a line break, kanji mode left on into the blanks at the end.
Bytes well_formed_record(std::mt19937& random, KanjiCode code, std::size_t length) {
  using enum KanjiCode;
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto text_byte = [&] {
    for (;;) {
      const auto b = static_cast<std::uint8_t>(chance(3) ? (chance(50) ? 0x00 : 0x15) : 0x40 + random() % 0xC0);
      const bool stop = code == JEF ? b == 0x28 || b == 0x29 : code == KEIS ? b == 0x0A : code == EJSE ? b == 0x1A
                                                                                     : internal_lead_to_jis_row[ebcdic_to_jis8[b]] != 0;
      if (!stop) return b;
    }
  };
  auto half = [&] {
    if (chance(4)) return static_cast<std::uint8_t>(random());  // most bytes name no half
    if (code == EJSE) return static_cast<std::uint8_t>(jis8_to_ebcdic[0x21 + random() % 94]);
    return static_cast<std::uint8_t>(0xA1 + random() % 94);
  };
  auto shift = [&](Bytes& record, bool into_kanji) {
    if (code == JEF) record.push_back(into_kanji ? 0x28 : 0x29);
    if (code == KEIS || code == EJSE) {
      record.push_back(code == KEIS ? 0x0A : 0x1A);
      const bool keis_pair = chance(50);  // either code's shift bytes follow either escape
      record.push_back(into_kanji ? (keis_pair ? 0x42 : 0x70) : (keis_pair ? 0x41 : 0x71));
    }
  };
  Bytes record;
  while (record.size() < length) {
    for (std::size_t n = random() % 70; n > 0; --n) record.push_back(text_byte());
    if (code == INTERNAL) {
      for (std::size_t n = random() % 40; n > 0; --n) {
        static constexpr std::uint8_t leads[] = {0x60, 0x74, 0x79, 0x80, 0x9F, 0xE0, 0xFF};
        record.push_back(leads[random() % std::size(leads)]);
        record.push_back(chance(10) ? 0x40 : static_cast<std::uint8_t>(random()));
      }
      continue;
    }
    shift(record, true);
    for (std::size_t n = random() % 40; n > 0; --n) {
      if (chance(5)) {
        record.insert(record.end(), {0x40, 0x40});
      } else {
        record.push_back(half());
        record.push_back(half());
      }
    }
    if (!chance(5)) shift(record, false);  // or left on
  }
  record.resize(length, 0x40);
  if (chance(50)) std::fill(record.begin() + static_cast<std::ptrdiff_t>(random() % length), record.end(), 0x40);
  return record;
}

TEST_F(RecordText, EveryPathMatchesTheRulesOnWellFormedRecords) {
  expect_the_rules_on(1500, 20261220, [](std::mt19937& random, KanjiCode code, int n) {
    return well_formed_record(random, code, 1 + random() % (n % 4 == 0 ? 700 : 200));
  });
}

// The dense business records and the hostile ones that the benchmarks time, of lengths from a
// few bytes to several blocks, so that pairs, shifts and escapes fall on both sides of a block's
// end and a half waits over text and over blocks.
TEST_F(RecordText, EveryPathMatchesTheRulesOnDenseAndHostileRecords) {
  const DenseRepertoire repertoire = dense_repertoire();
  expect_the_rules_on(1500, 20261221, [&](std::mt19937& random, KanjiCode code, int n) {
    const int length = 1 + static_cast<int>(random() % (n % 4 == 0 ? 400 : 140));
    if (n % 2 == 0) return hostile_record(random, length);
    Bytes record = host_bytes(dense_text(random, length, repertoire), code);
    record.resize(static_cast<std::size_t>(length), 0x40);
    return record;
  });
}

}  // namespace
