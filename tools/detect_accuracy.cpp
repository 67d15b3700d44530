// Runs the code detection over data sets made from a text and counts how often it is right, for
// tools/update_detection_accuracy.py: text data sets in each code at each size, with and
// without packed decimal fields between their text fields, and binary data sets.
//   detect_accuracy TEXT_FILE SETS_PER_CELL
// TEXT_FILE holds paragraphs of UTF-8 text, one a line, of characters every code holds. Prints a
// line a cell: kind, code, size, packed (yes/no), data sets, right, taken for BINARY. Every data
// set found wrong is told on standard error.
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/code_detection.h"
#include "convert/code_tables.h"
#include "convert/record_text.h"
#include "tools/host_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int sizes[] = {200, 2048, 20480};

// Record lengths that divide each size, so that a data set is the size exactly.
std::vector<int> record_lengths(int size) {
  std::vector<int> lengths;
  for (int length : {40, 50, 64, 80, 100, 128, 160, 200, 256})
    if (size % length == 0) lengths.push_back(length);
  return lengths;
}

// The host character of one UTF-8 character, from its JEF bytes: one EBCDIC byte, or a shift
// in, two halves and a shift out.
HostCharacter host_character(const std::string& utf8) {
  const Bytes bytes = host_text(utf8, KanjiCode::JEF);
  if (bytes.size() == 1) return ebcdic_to_jis8[bytes[0]];
  return static_cast<HostCharacter>((bytes[1] & 0x7F) << 8 | (bytes[2] & 0x7F));
}

// The text as host characters, paragraphs apart by a blank.
std::vector<HostCharacter> characters_of(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::map<std::string, HostCharacter> known;
  std::vector<HostCharacter> characters;
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at = 0; at < line.size();) {
      std::size_t length = 1;
      while (at + length < line.size() && (static_cast<unsigned char>(line[at + length]) & 0xC0) == 0x80) ++length;
      const std::string character = line.substr(at, length);
      auto found = known.find(character);
      if (found == known.end()) found = known.emplace(character, host_character(character)).first;
      characters.push_back(found->second);
      at += length;
    }
    characters.push_back(' ');
  }
  if (characters.size() < 100000) throw std::runtime_error("the text is too short for data sets of 20 KB");
  return characters;
}

// A packed decimal field: digits two to a byte, the sign in the last half-byte.
void put_packed(std::mt19937& random, int length, Bytes& out) {
  for (int i = 0; i + 1 < length; ++i) out.push_back(static_cast<std::uint8_t>(random() % 10 << 4 | random() % 10));
  constexpr std::uint8_t signs[] = {0x0C, 0x0D, 0x0F};
  out.push_back(static_cast<std::uint8_t>(random() % 10 << 4 | signs[random() % 3]));
}

// Records of the text from a place at random: text fields of 8 to 40 bytes as the code writes
// them, a blank after each, and with packed, a packed decimal field of 3 to 8 bytes after each
// text field; blanks fill what is left of a record.
Bytes text_data_set(const std::vector<HostCharacter>& text, KanjiCode code, int size, int record_length, bool packed,
                    std::mt19937& random) {
  std::size_t next = random() % (text.size() - 40000);
  Bytes records;
  while (static_cast<int>(records.size()) < size) {
    Bytes record;
    for (;;) {
      const int room = record_length - static_cast<int>(record.size());
      const int field = std::min(room, 8 + static_cast<int>(random() % 33));
      if (field < 4) break;
      std::size_t end = next;
      Bytes encoded;
      for (;;) {
        const Bytes longer = host_bytes(std::span(text).subspan(next, end + 1 - next), code);
        if (static_cast<int>(longer.size()) > field) break;
        ++end;
        encoded = longer;
      }
      next = end;
      if (encoded.empty()) break;
      record.insert(record.end(), encoded.begin(), encoded.end());
      if (static_cast<int>(record.size()) < record_length) record.push_back(0x40);
      const int packed_length = 3 + static_cast<int>(random() % 6);
      if (packed && static_cast<int>(record.size()) + packed_length <= record_length) put_packed(random, packed_length, record);
    }
    record.resize(static_cast<std::size_t>(record_length), 0x40);
    records.insert(records.end(), record.begin(), record.end());
  }
  return records;
}

enum class BinaryKind { packed_decimal, binary_integers, random_bytes };
constexpr const char* binary_kind_names[] = {"packed decimal", "binary integers", "random bytes"};

// Records of one kind of binary field: amounts in packed decimal; counters and amounts as
// big-endian integers of 2 and 4 bytes, mostly small; or bytes at random.
Bytes binary_data_set(BinaryKind kind, int size, int record_length, std::mt19937& random) {
  Bytes records;
  while (static_cast<int>(records.size()) < size) {
    Bytes record;
    while (static_cast<int>(record.size()) < record_length) {
      if (kind == BinaryKind::packed_decimal) {
        put_packed(random, 3 + static_cast<int>(random() % 6), record);
      } else if (kind == BinaryKind::binary_integers) {
        const int width = random() % 2 == 0 ? 2 : 4;
        const std::uint32_t value = static_cast<std::uint32_t>(random()) >> (random() % 32);
        for (int i = width - 1; i >= 0; --i) record.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      } else {
        record.push_back(static_cast<std::uint8_t>(random()));
      }
    }
    record.resize(static_cast<std::size_t>(record_length));
    records.insert(records.end(), record.begin(), record.end());
  }
  return records;
}

// Every line of the data set in a code, one after the other.
Bytes lines_of(const Bytes& records, int record_length, KanjiCode code) {
  const RecordTextForm form{.code = code};
  Bytes lines, line(line_buffer_size(record_length, form));
  for (std::size_t at = 0; at < records.size(); at += static_cast<std::size_t>(record_length)) {
    const std::size_t length =
        convert_record_text(records.data() + at, static_cast<std::int16_t>(record_length), line.data(), form);
    lines.insert(lines.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return lines;
}

struct Tally {
  int sets = 0;
  int right = 0;
  int taken_for_binary = 0;
};

void print(const char* kind, const char* code, int size, const char* packed, const Tally& tally) {
  std::printf("%s\t%s\t%d\t%s\t%d\t%d\t%d\n", kind, code, size, packed, tally.sets, tally.right, tally.taken_for_binary);
}

}  // namespace

int main(int argument_count, char** arguments) {
  if (argument_count != 3) {
    std::fprintf(stderr, "usage: detect_accuracy TEXT_FILE SETS_PER_CELL\n");
    return 2;
  }
  try {
    const std::vector<HostCharacter> text = characters_of(arguments[1]);
    const int sets = std::stoi(arguments[2]);
    for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL}) {
      const char* name = kanji_code_names[static_cast<int>(code)];
      for (int size : sizes) {
        for (bool packed : {false, true}) {
          std::mt19937 random(static_cast<std::mt19937::result_type>(static_cast<int>(code) * 1000003 + size * 2 + packed));
          const std::vector<int> lengths = record_lengths(size);
          Tally tally;
          for (int i = 0; i < sets; ++i) {
            const int record_length = lengths[random() % lengths.size()];
            const Bytes records = text_data_set(text, code, size, record_length, packed, random);
            const CodeDetection found = detect_kanji_code(records, record_length, RecordTextForm{});
            const bool right = found.guess != KanjiCode::BINARY &&
                               lines_of(records, record_length, found.guess) == lines_of(records, record_length, code);
            ++tally.sets;
            tally.right += right;
            tally.taken_for_binary += found.guess == KanjiCode::BINARY;
            if (!right)
              std::fprintf(stderr, "%s %d %s, records of %d: taken for %s (confidence %.3f)\n", name, size,
                           packed ? "packed" : "plain", record_length,
                           kanji_code_names[static_cast<int>(found.guess)], found.confidence);
          }
          print("text", name, size, packed ? "yes" : "no", tally);
        }
      }
    }
    for (BinaryKind kind : {BinaryKind::packed_decimal, BinaryKind::binary_integers, BinaryKind::random_bytes}) {
      for (int size : sizes) {
        std::mt19937 random(static_cast<std::mt19937::result_type>(static_cast<int>(kind) * 7919 + size));
        const std::vector<int> lengths = record_lengths(size);
        Tally tally;
        for (int i = 0; i < sets; ++i) {
          const int record_length = lengths[random() % lengths.size()];
          const Bytes records = binary_data_set(kind, size, record_length, random);
          const CodeDetection found = detect_kanji_code(records, record_length, RecordTextForm{});
          ++tally.sets;
          tally.right += found.guess == KanjiCode::BINARY;
          tally.taken_for_binary += found.guess == KanjiCode::BINARY;
          if (found.guess != KanjiCode::BINARY)
            std::fprintf(stderr, "%s %d, records of %d: taken for %s (confidence %.3f)\n",
                         binary_kind_names[static_cast<int>(kind)], size, record_length,
                         kanji_code_names[static_cast<int>(found.guess)], found.confidence);
        }
        print("binary", binary_kind_names[static_cast<int>(kind)], size, "no", tally);
      }
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "detect_accuracy: %s\n", failure.what());
    return 1;
  }
  return 0;
}
