#pragma once
// Which kanji code a data set is in, found from its records alone: each text code is scored on
// how likely its reading of the bytes is as Japanese host text (its shifts, the double-byte
// characters they make and how common those are, the single-byte characters around them), and
// BINARY on the bytes as chance gives them. Codes whose lines are the same for the whole data
// set (text without double-byte characters, say) are one answer, a tie.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/conversion_settings.h"
#include "convert/record_text.h"

struct CodeDetection {
  // A text code, or BINARY when no text code explains the bytes better than chance. In a tie,
  // the first of the tied codes in the order JEF, KEIS, EJSE, INTERNAL.
  KanjiCode guess = KanjiCode::BINARY;
  // The guess's share, with the codes tied to it, of the probability the model gives all five.
  double confidence = 0;
  // The codes whose lines are the guess's for the whole data set, the guess among them, in the
  // order above; more than one is a tie. A BINARY guess ties with nothing.
  std::vector<KanjiCode> tie;
  // log2 of the likelihood of the records read under each code, by KanjiCode value: higher is
  // better, the scores of a data set compare with one another only.
  std::array<double, 5> scores{};
};

// records holds the data set's records one after the other, record_length (1 to 32,767) bytes
// each; bytes after the last whole record are not read. The lines compared for a tie are those
// of form, whatever code it names. Each byte is read a few times at most: the scores come from
// at most some tens of kilobytes of records spread over the data set, every kind of record among
// them, and the tie is proved record by record, by the shift and lead bytes each code reads
// where there are none and by the lines themselves where there are.
CodeDetection detect_kanji_code(std::span<const std::uint8_t> records, std::int32_t record_length,
                                const RecordTextForm& form);
