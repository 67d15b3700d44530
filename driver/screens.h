#pragma once
// The screens of the program: the two help screens of the DOS command line and the banner on
// standard error, the usage text of --help and the line of --version on standard output.

#include "platform/console.h"

// The version the banner and the help screens show.
inline constexpr const char* banner_version = "Ver. 2.00";

void show_usage(Console& console);
void show_examples(Console& console);
void show_banner(Console& console, const char* kanji_code_name);

// In English; false when standard output did not take the text.
bool show_help(Console& console);
bool show_version(Console& console);
