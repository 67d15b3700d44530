#pragma once
// The console of the machine: standard error, an ANSI terminal that takes Shift_JIS text.
// On the host the text leaves as it is (TARVEXIN_CONSOLE=sjis) or transcoded to UTF-8
// (TARVEXIN_CONSOLE=utf8); unset, the locale's character set decides.

// Writes a zero-terminated Shift_JIS text to standard error, unchanged.
void write_console(const char* text);

// Formatted write to standard error, as printf.
[[gnu::format(printf, 1, 2)]] void format_console(const char* format, ...);

// Writes a text to standard output (the one message that goes there).
void write_standard_output(const char* text);

// Sends what the console holds to the host; the program calls it before it ends.
void flush_console();
