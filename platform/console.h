#pragma once
// The console of the machine: standard error, an ANSI terminal that takes Shift_JIS text.
// On the host the text leaves as it is (TARVEXIN_CONSOLE=sjis) or transcoded to UTF-8
// (TARVEXIN_CONSOLE=utf8); unset, the locale's character set decides.

#include <string>
#include <string_view>

// Writes a Shift_JIS text to standard error, unchanged.
void write_console(std::string_view text);

// Formatted write to standard error, as printf.
[[gnu::format(printf, 1, 2)]] void format_console(const char* format, ...);

// Writes a text to standard output unchanged ("setftime err", the JSON listing).
void write_standard_output(const char* text);

// Writes a text to standard output in the console's code, as write_console does to standard
// error (the text listing).
void write_standard_output_text(std::string_view text);

// Sends what the console holds to the host; the program calls it before it ends.
void flush_console();

// A host text (a path the user or the environment gave) for a message: the console sends it as
// the host gave it, on either console, where it would read the rest of the message as Shift_JIS
// and transcode it. The text goes between two control bytes that the console takes out; those
// two bytes inside the text itself are shown as ^N and ^O.
std::string host_text(std::string_view text);

// Text from a diskette (a data set name) as the screen may show it, so that no byte of it is
// taken by the terminal for a control: each byte below 20h and 7Fh as '^' and the byte XOR 40h
// (ESC as "^[", 7Fh as "^?"), each byte 80h to 9Fh as "M-" and that form of the byte less 80h
// (9Bh as "M-^["), as cat -v shows them; every other byte as it is.
std::string screen_text(std::string_view text);
