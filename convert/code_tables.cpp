/*
 * Each byte is replaced in place by the table entry it indexes.
 */
#include "convert/code_tables.h"

void translate_to_jis8(std::uint8_t* buffer, std::int32_t length) {
  for (std::int32_t i = 0; i < length; ++i) buffer[i] = ebcdic_to_jis8[buffer[i]];
}
