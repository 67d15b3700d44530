// convert_record_text in every text code, with and without /S and /S1, into Shift_JIS and into
// UTF-8 lines, on every path this processor runs, against the byte-at-a-time reading of its
// rules. The input is one record (up to the 32,767 bytes a record length holds); the line buffer
// is dirty, exactly line_buffer_size bytes long, and followed by guard bytes that must survive.
// The code detection then reads the input as a data set, of one record and of records of a few
// lengths, with and without line ends: its tie must hold exactly the codes whose lines are the
// guess's, and its confidence must be a share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "convert/code_detection.h"
#include "convert/record_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/record_text_reference.h"

namespace {

constexpr std::uint8_t guard = 0xEE;
constexpr std::size_t guard_length = 16;
constexpr std::size_t longest_record = 32767;

// Every line of the data set in the code, one after the other: what a conversion writes.
std::vector<std::uint8_t> lines_of(const std::vector<std::uint8_t>& records, std::size_t record_length,
                                   RecordTextForm form, KanjiCode code) {
  form.code = code;
  std::vector<std::uint8_t> lines, line(line_buffer_size(static_cast<std::int32_t>(record_length), form));
  for (std::size_t at = 0; at + record_length <= records.size(); at += record_length) {
    const std::size_t length =
        convert_record_text(records.data() + at, static_cast<std::int16_t>(record_length), line.data(), form);
    lines.insert(lines.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return lines;
}

void check_detection(const std::vector<std::uint8_t>& records, std::size_t record_length, const RecordTextForm& form) {
  const std::string what = "detection in records of " + std::to_string(record_length) + (form.omit_line_end ? " /S1" : "");
  const CodeDetection found = detect_kanji_code(records, static_cast<std::int32_t>(record_length), form);
  require(found.confidence >= 0 && found.confidence <= 1, what + ": the confidence is a share");
  require(std::all_of(found.scores.begin(), found.scores.end(), [](double score) { return std::isfinite(score); }),
          what + ": every score is a number");
  require(std::find(found.tie.begin(), found.tie.end(), found.guess) != found.tie.end(), what + ": the guess is in its tie");
  if (found.guess == KanjiCode::BINARY) {
    require(found.tie.size() == 1, what + ": BINARY ties with nothing");
    return;
  }
  require(found.tie.front() == found.guess, what + ": the guess is the first of its tie");
  const std::vector<std::uint8_t> guessed = lines_of(records, record_length, form, found.guess);
  for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL}) {
    const bool tied = std::find(found.tie.begin(), found.tie.end(), code) != found.tie.end();
    require(tied == (lines_of(records, record_length, form, code) == guessed),
            what + ": " + kanji_code_names[static_cast<int>(code)] +
                (tied ? " is tied but makes other lines" : " makes the guess's lines but is not tied"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A copy of its own length, so that a read past the record is one past its allocation.
  const std::vector<std::uint8_t> record(data, data + std::min(size, longest_record));
  const std::size_t length = record.size();
  constexpr const char* path_names[] = {" (portable)", " (AVX-512)"};
  for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL}) {
    for (int flags = 0; flags < 8; ++flags) {
      RecordTextForm form{.code = code,
                          .keep_trailing_spaces = (flags & 1) != 0,
                          .omit_line_end = (flags & 2) != 0,
                          .utf8 = (flags & 4) != 0};
      const std::vector<std::uint8_t> expected = line_by_the_rules(
          code, form.keep_trailing_spaces, form.omit_line_end, record, form.utf8 ? LineForm::utf8 : LineForm::shift_jis);
      for (RecordTextPath path : record_text_paths) {
        if (!record_text_path_runs_here(path)) continue;
        form.path = path;
        const std::string what = std::string(kanji_code_names[static_cast<int>(code)]) + ((flags & 1) ? " /S" : "") +
                                 ((flags & 2) ? " /S1" : "") + ((flags & 4) ? " UTF-8" : "") +
                                 path_names[static_cast<int>(path)];
        const std::size_t size = line_buffer_size(static_cast<std::int32_t>(length), form);
        std::vector<std::uint8_t> line(size + guard_length, guard);
        const std::size_t returned = convert_record_text(record.data(), static_cast<std::int16_t>(length), line.data(), form);
        require(std::all_of(line.begin() + static_cast<std::ptrdiff_t>(size), line.end(),
                            [](std::uint8_t b) { return b == guard; }),
                what + ": nothing is written past line_buffer_size");
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(line.data(), 0, size));
        require(end != nullptr, what + ": the line ends in a zero within line_buffer_size");
        require(returned == static_cast<std::size_t>(end - line.data()), what + ": the length returned is the line's");
        const std::uint8_t* begin = line.data();
        require(std::vector<std::uint8_t>(begin, end) == expected, what + ": the line is what the rules make of the record");
      }
    }
  }
  for (const RecordTextForm& form : {RecordTextForm{}, RecordTextForm{.keep_trailing_spaces = true, .omit_line_end = true}})
    for (std::size_t record_length : {length, std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{80}})
      if (record_length <= length) check_detection(record, record_length, form);
  return 0;
}
