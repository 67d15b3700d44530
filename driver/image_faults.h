#pragma once
// The image readers say what is wrong with an image in the system's Japanese; the Linux command
// line says it in the locale's language, so each of their texts has its English here, which the
// catalog gives back as the same Japanese.

#include <optional>
#include <string_view>

#include "platform/console.h"

// The English of a reader's fault text (its UTF-8 form), or nothing for a text it does not know.
std::optional<EnglishText> english_image_fault(std::string_view utf8);
