/*
 * Finds a name's index, which is the code's value; without a match, code keeps what it held.
 */
#include "convert/conversion_settings.h"

#include "dos/dos_text.h"


bool kanji_code_named(std::string_view text, KanjiCode& code) {
  for (int value = 0; value < static_cast<int>(std::size(kanji_code_names)); ++value) {
    if (equal_ignoring_case(text, kanji_code_names[value])) {
      code = static_cast<KanjiCode>(value);
      return true;
    }
  }
  return false;
}
