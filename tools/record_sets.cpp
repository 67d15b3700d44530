/*
 * Makes random record contents of two kinds from a generator the caller owns. dense_text composes
 * well-formed text from dense_repertoire, alternating letters and kanji so that shifts come often,
 * and keeps it short enough for the record in whichever kanji code it is later written.
 * hostile_record writes raw bytes instead, mixing valid pieces with broken shifts, stray halves
 * and noise. Both draw from the generator in a fixed order, so a seed gives the same records
 * again, and adding or moving a draw changes all that follow.
 */
#include "tools/record_sets.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "convert/code_tables.h"
#include "tools/ebcdic.h"

namespace {

// The bytes of a shift: one in JEF, two in KEIS and EJSE.
constexpr int narrowest_shift = 1;
// The wider value keeps text within the record, the narrower one keeps shift pairs from coming too
// close; dense_text needs both because it does not know the code.
constexpr int widest_shift = 2;

// A uniform pick from first to last, both included.
int between(std::mt19937& random, int first, int last) {
  // Needs first <= last. The remainder is used because the numbers of std::mt19937 are fixed by
  // the standard, while those of std::uniform_int_distribution may differ between libraries.
  return first + static_cast<int>(random() % static_cast<unsigned>(last - first + 1));
}

std::uint8_t ebcdic_of(int jis8) { return jis8_to_ebcdic[static_cast<std::size_t>(jis8)]; }

template <class T>
const T& any_of(std::mt19937& random, const std::vector<T>& set) {
  // The set must not be empty, as its size is the divisor. The reference points into the set.
  return set[random() % set.size()];
}

}  // namespace

DenseRepertoire dense_repertoire() {
  DenseRepertoire repertoire;
  for (HostCharacter c = '0'; c <= '9'; ++c) repertoire.letters_and_digits.push_back(c);
  for (HostCharacter c = 'A'; c <= 'Z'; ++c) repertoire.letters_and_digits.push_back(c);
  for (int row = 0x30; row <= 0x4E; ++row)  // the first level, whose rows are full up to 4Eh
    for (int cell = 0x21; cell <= 0x7E; ++cell) repertoire.kanji.push_back(static_cast<HostCharacter>(row << 8 | cell));
  // The hiragana, whose row ends at cell 73h: 83 characters beside the 31 * 94 = 2,914 kanji.
  for (int code = 0x2421; code <= 0x2473; ++code) repertoire.kanji.push_back(static_cast<HostCharacter>(code));
  return repertoire;
}

std::vector<HostCharacter> dense_text(std::mt19937& random, int record_length, const DenseRepertoire& repertoire) {
  std::vector<HostCharacter> text;
  for (int cost = 0;;) {
    // A kanji field and the letters before it, from one shift pair to the next.
    const int kanji = between(random, 1, 6);
    const int kanji_cost = 2 * kanji + 2 * widest_shift;
    // Keeps a field between 6 and 20 bytes in any code with shifts. One kanji takes 2 to 14
    // letters: 2 + 2 + 2 = 6 bytes with narrow shifts, 14 + 2 + 4 = 20 with wide ones. Six kanji
    // take 1 to 4 letters.
    const int letters = between(random, std::max(1, 6 - 2 * kanji - 2 * narrowest_shift), 20 - kanji_cost);
    // Checked before anything is added, so the text consists of whole fields and leaves at most 19
    // bytes of the record unused, counted with wide shifts. A record too short for the first field
    // gives empty text.
    if (cost + letters + kanji_cost > record_length) return text;
    for (int i = 0; i < letters; ++i) text.push_back(any_of(random, repertoire.letters_and_digits));
    for (int i = 0; i < kanji; ++i) text.push_back(any_of(random, repertoire.kanji));
    cost += letters + kanji_cost;
  }
}

std::vector<std::uint8_t> hostile_record(std::mt19937& random, int record_length) {
  const auto length = static_cast<std::size_t>(record_length);
  auto chance = [&](int percent) { return between(random, 0, 99) < percent; };
  auto byte_of = [&](std::initializer_list<std::uint8_t> bytes) {
    return *std::next(bytes.begin(), static_cast<std::ptrdiff_t>(random() % bytes.size()));
  };
  std::vector<std::uint8_t> record;
  while (record.size() < length) {
    // The default case takes both 6 and 7, so one piece in four is a plain random byte.
    switch (between(random, 0, 7)) {
      case 0:  // letters and digits
        for (int n = between(random, 1, 8); n > 0; --n)
          record.push_back(ebcdic_of(chance(50) ? between(random, 'A', 'Z') : between(random, '0', '9')));
        break;
      case 1: {  // a shift into kanji of some code, halves, and mostly the shift back
        const int code = between(random, 0, 3);
        static constexpr std::uint8_t escapes[] = {0x0A, 0x1A};
        if (code == 0) record.push_back(0x28);
        // The second byte is drawn apart from the escape, so KEIS and EJSE get mixed: 0A 70 is as
        // likely as 0A 42.
        if (code == 1 || code == 2) record.insert(record.end(), {escapes[code - 1], byte_of({0x42, 0x70})});
        if (code == 3) record.push_back(0x0E);
        // Counts halves, not kanji, so an odd number leaves the last character cut in two, and 0
        // gives an empty field.
        for (int n = between(random, 0, 9); n > 0; --n) {
          const int kind = between(random, 0, 9);
          record.push_back(kind < 5   ? static_cast<std::uint8_t>(between(random, 0xA1, 0xFE))  // JEF, KEIS, IBM930
                           : kind < 7 ? ebcdic_of(between(random, 0x21, 0x7E))            // EJSE
                           : kind < 8 ? std::uint8_t{0x40}
                                      : static_cast<std::uint8_t>(random()));
        }
        // The other 30 % leave the kanji open, and the next piece is then read inside it.
        if (chance(70)) {
          if (code == 0) record.push_back(0x29);
          if (code == 1 || code == 2) record.insert(record.end(), {escapes[code - 1], byte_of({0x41, 0x71})});
          if (code == 3) record.push_back(0x0F);
        }
        break;
      }
      case 2:  // a shift or escape byte alone
        record.push_back(byte_of({0x28, 0x29, 0x0A, 0x1A, 0x41, 0x42, 0x70, 0x71, 0x0E, 0x0F}));
        break;
      case 3:  // a control byte
        record.push_back(chance(50) ? byte_of({0x00, 0x15}) : static_cast<std::uint8_t>(between(random, 0x01, 0x3F)));
        break;
      case 4: {  // an INTERNAL lead byte and any cell
        int lead;
        // Draws again until the value is a lead byte; the table has some in this range, small
        // letters among them.
        do lead = between(random, 0x60, 0xFF);
        while (internal_lead_to_jis_row[lead] == 0);
        record.insert(record.end(), {ebcdic_of(lead), static_cast<std::uint8_t>(random())});
        break;
      }
      case 5:  // blanks
        record.insert(record.end(), static_cast<std::size_t>(between(random, 1, 4)), 0x40);
        break;
      default:  // any byte
        record.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  // The last piece may run past the end. Cutting it there can split a shift or a kanji at the
  // record's edge.
  record.resize(length);
  // One record in five ends in blanks from a random place, possibly from its first byte, which can
  // also cut a piece short. The length is a divisor here, so record_length must be at least 1.
  if (chance(20)) std::fill(record.begin() + static_cast<std::ptrdiff_t>(random() % length), record.end(), 0x40);
  return record;
}
