#pragma once
// Records to time and to try the record conversion on, beside the customer lists of the sample
// diskette: dense business records, whose text shifts in and out of kanji every few bytes, and
// hostile ones, made of every byte that changes a state under some code, set at random.

#include <cstdint>
#include <random>
#include <vector>

#include "tools/host_text.h"

struct DenseRepertoire {
  std::vector<HostCharacter> letters_and_digits;
  std::vector<HostCharacter> kanji;
};

// Capitals and digits; the first-level kanji and the hiragana.
DenseRepertoire dense_repertoire();

// The text of one dense record: fields of 1 to 6 kanji between fields of letters and digits, a
// shift pair every 6 to 20 bytes in the widest code (KEIS and EJSE, two bytes a shift), until
// the next field would not fit in record_length bytes there.
std::vector<HostCharacter> dense_text(std::mt19937& random, int record_length, const DenseRepertoire& repertoire);

// One hostile record of record_length bytes, the same for every code: the shifts and escapes of
// JEF, KEIS, EJSE and IBM930 (SO and SI), each with either shift pair, and some of their bytes
// alone; runs of double-byte halves of every code, valid or not, of odd lengths too; INTERNAL
// lead bytes with any cell; 00h, 15h and other control bytes; letters, digits and blanks, and
// now and then blanks to the end.
std::vector<std::uint8_t> hostile_record(std::mt19937& random, int record_length);
