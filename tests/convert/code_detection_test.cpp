#include "convert/code_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "convert/record_text.h"
#include "tools/host_text.h"
#include "tools/sample_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using enum KanjiCode;

std::string names_of(const std::vector<KanjiCode>& codes) {
  std::string names;
  for (KanjiCode code : codes) names += std::string(names.empty() ? "" : " ") + kanji_code_names[static_cast<int>(code)];
  return names;
}

std::string scores_of(const CodeDetection& found) {
  std::string scores = "scores";
  for (double score : found.scores) scores += " " + std::to_string(score);
  return scores;
}

// Every line of the records in a code, one after the other: what a conversion writes.
Bytes lines_of(const Bytes& records, int record_length, KanjiCode code) {
  const RecordTextForm form{.code = code};
  Bytes lines, line(line_buffer_size(record_length, form));
  for (std::size_t at = 0; at + static_cast<std::size_t>(record_length) <= records.size();
       at += static_cast<std::size_t>(record_length)) {
    const std::size_t length =
        convert_record_text(records.data() + at, static_cast<std::int16_t>(record_length), line.data(), form);
    lines.insert(lines.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return lines;
}

// Fields of text and binary bytes as one record of the code, padded with blanks.
Bytes record_of(KanjiCode code, const std::vector<std::string>& texts, const Bytes& binary_field, int record_length) {
  Bytes record;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Bytes text = host_text(texts[i], code);
    record.insert(record.end(), text.begin(), text.end());
    record.push_back(0x40);
    if (i + 1 < texts.size()) record.insert(record.end(), binary_field.begin(), binary_field.end());
  }
  record.resize(static_cast<std::size_t>(record_length), 0x40);
  return record;
}

Bytes operator+(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes repeated(const Bytes& record, int times) {
  Bytes records;
  for (int i = 0; i < times; ++i) records.insert(records.end(), record.begin(), record.end());
  return records;
}

CodeDetection detected(const Bytes& records, int record_length) {
  const CodeDetection found = detect_kanji_code(records, record_length, RecordTextForm{});
  EXPECT_GE(found.confidence, 0.0);
  EXPECT_LE(found.confidence, 1.0);
  EXPECT_NE(std::find(found.tie.begin(), found.tie.end(), found.guess), found.tie.end()) << "the guess is in its tie";
  return found;
}

TEST(CodeDetection, EveryDataSetOfTheSampleDisketteIsFoundInItsCode) {
  for (const SampleDataSet& set : sample_data_sets()) {
    SCOPED_TRACE(set.name);
    const CodeDetection found = detected(set.records, set.record_length);
    EXPECT_EQ(kanji_code_names[static_cast<int>(found.guess)], std::string(kanji_code_names[static_cast<int>(set.code)]));
    EXPECT_EQ(found.tie, std::vector<KanjiCode>{set.code}) << names_of(found.tie);
    EXPECT_GT(found.confidence, 0.999);
    for (int c = 0; c < 5; ++c) {
      if (static_cast<KanjiCode>(c) == set.code) continue;
      EXPECT_LT(found.scores[static_cast<std::size_t>(c)], found.scores[static_cast<int>(set.code)])
          << kanji_code_names[c] << " scores below the data set's own code";
    }
  }
}

// Codes that make the same lines of the whole data set are one answer, the first of them given.
TEST(CodeDetection, CodesThatMakeTheSameLinesAreATie) {
  struct Case {
    const char* what;
    Bytes record;
    std::vector<KanjiCode> tie;
  };
  const Case cases[] = {
      {"EBCDIC capitals, digits and blanks", record_of(JEF, {"CUSTOMER 10001", "TOKYO"}, {}, 80),
       {JEF, KEIS, EJSE, INTERNAL}},
      {"half-width katakana", record_of(JEF, {"ﾔﾏﾀﾞ ｼｮｳｼﾞ", "ﾄｳｷｮｳ"}, {}, 80), {JEF, KEIS, EJSE, INTERNAL}},
      // Small letters are INTERNAL lead bytes, which make other lines there.
      {"small letters", record_of(JEF, {"Customer list", "Tokyo"}, {}, 80), {JEF, KEIS, EJSE}},
      // Each code reads its shift bytes after the zero byte, but the lines end at the zero.
      {"shift bytes after a zero byte",
       record_of(JEF, {"CUSTOMER 10001"}, {}, 20) + Bytes{0x00, 0x28, 0xB0, 0xA1, 0x29, 0x0A, 0x42, 0xB0, 0xA1, 0x0A, 0x41},
       {JEF, KEIS, EJSE, INTERNAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int length = static_cast<int>(c.record.size());
    const Bytes records = repeated(c.record, 10);
    const CodeDetection found = detected(records, length);
    EXPECT_EQ(names_of(found.tie), names_of(c.tie));
    EXPECT_EQ(found.guess, JEF);
    EXPECT_GT(found.confidence, 0.99) << "the tied codes' shares together";
    for (KanjiCode code : c.tie) EXPECT_EQ(lines_of(records, length, code), lines_of(records, length, JEF));
  }
}

// Records whose binary fields hold the shift or lead bytes of other codes: the code whose text
// the records hold is found all the same, although the other codes make other lines of them.
TEST(CodeDetection, OneCodesShiftBytesInAnotherCodesDataAreNotTakenForShifts) {
  struct Case {
    KanjiCode code;
    Bytes binary_field;
  };
  const Case cases[] = {
      {KEIS, {0x12, 0x28, 0x29, 0x0C}},        // JEF's shifts in a packed amount of 1282900
      {KEIS, {0x28, 0x40, 0x40, 0x29, 0x0F}},  // around blanks, as JEF writes its double-byte blank
      {JEF, {0x0A, 0x42, 0x1A, 0x70}},         // the shifts in of KEIS and EJSE
      {EJSE, {0x28, 0x0A, 0x42, 0x1C}},
      {INTERNAL, {0x28, 0x29, 0x1A, 0x70, 0x3C}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kanji_code_names[static_cast<int>(c.code)]);
    Bytes records;
    for (const char* name : {"山田商事株式会社", "鈴木製作所", "高橋電機工業", "田中運輸"})
      for (const char* city : {"東京都千代田区", "大阪市北区"}) {
        const Bytes record = record_of(c.code, {"10001", name, city}, c.binary_field, 80);
        records.insert(records.end(), record.begin(), record.end());
      }
    const CodeDetection found = detected(records, 80);
    EXPECT_EQ(kanji_code_names[static_cast<int>(found.guess)], std::string(kanji_code_names[static_cast<int>(c.code)]))
        << scores_of(found);
    for (KanjiCode other : {JEF, KEIS, EJSE, INTERNAL}) {
      if (other == c.code) continue;
      EXPECT_NE(lines_of(records, 80, other), lines_of(records, 80, c.code))
          << kanji_code_names[static_cast<int>(other)] << " would make other lines, so only the code is right";
    }
  }
}

TEST(CodeDetection, BinaryRecordsAreBinary) {
  std::mt19937 random(7);
  Bytes packed, integers, noise;
  for (int i = 0; i < 2000; ++i) {
    packed.push_back(static_cast<std::uint8_t>(i % 16 == 15 ? (random() % 10) << 4 | 0x0C : random() % 10 << 4 | random() % 10));
    const std::uint32_t value = static_cast<std::uint32_t>(random()) >> (random() % 32);
    integers.push_back(static_cast<std::uint8_t>(value >> (8 * (i % 4))));
    noise.push_back(static_cast<std::uint8_t>(random()));
  }
  const SampleDataSet bindata = sample_data_sets().back();
  for (const auto& [what, records, length] : {std::tuple{"packed decimal", packed, 16}, {"integers", integers, 40},
                                              {"random bytes", noise, 100}, {"BINDATA", bindata.records, 32}}) {
    SCOPED_TRACE(what);
    const CodeDetection found = detected(records, length);
    EXPECT_EQ(found.guess, BINARY);
    EXPECT_EQ(found.tie, std::vector<KanjiCode>{BINARY});
    EXPECT_GT(found.confidence, 0.99);
  }
}

// A data set much larger than the records scored: the one kind of record that tells the codes
// apart is weighed though it stands only at the end, and the tie is judged over every record.
TEST(CodeDetection, AFewTellingRecordsAtTheEndOfALargeDataSetDecide) {
  const Bytes plain = record_of(KEIS, {"CUSTOMER", "10001 TOKYO"}, {}, 80);
  Bytes records = repeated(plain, 13000);
  const Bytes telling = record_of(KEIS, {"10001", "山田商事株式会社", "東京都千代田区丸の内一丁目"}, {}, 80);
  records.insert(records.end(), telling.begin(), telling.end());
  const CodeDetection found = detected(records, 80);
  EXPECT_EQ(found.guess, KEIS);
  EXPECT_EQ(found.tie, std::vector<KanjiCode>{KEIS}) << names_of(found.tie);

  // Without it, every code makes the same lines.
  records.erase(records.end() - 80, records.end());
  EXPECT_EQ(names_of(detected(records, 80).tie), "JEF KEIS EJSE INTERNAL");
}

TEST(CodeDetection, BytesAfterTheLastWholeRecordAreNotRead) {
  Bytes records = record_of(EJSE, {"山田商事株式会社"}, {}, 40);
  records.push_back(0x28);  // would be JEF's shift in, in a record of its own
  EXPECT_EQ(detected(records, 40).guess, EJSE);
  EXPECT_EQ(detected({}, 40).tie.size(), 4u) << "no records: every code makes no lines";
}

}  // namespace
