#pragma once
// The record text rules read one byte at a time, as plainly as they are stated: what the fast
// conversion is held against, in the tests and in the fuzzer.

#include <cstdint>
#include <span>
#include <vector>

#include "convert/conversion_settings.h"

// The form of the line's characters: Shift_JIS as the records give them, or UTF-8.
enum class LineForm { shift_jis, utf8 };

// The line of one record in a text code, without its terminating zero.
std::vector<std::uint8_t> line_by_the_rules(KanjiCode code, bool keep_trailing_spaces, bool omit_line_end,
                                            std::span<const std::uint8_t> record,
                                            LineForm form = LineForm::shift_jis);
