#pragma once
// The console of the machine: standard error, an ANSI terminal. The system's texts were written
// for a Shift_JIS console; on the host the console writes them in Shift_JIS unchanged
// (TARVEXIN_CONSOLE=sjis) or in UTF-8 (TARVEXIN_CONSOLE=utf8); unset, the locale's character set
// decides. Standard output takes the listing, the JSON document, the help and "setftime err".
//
// A message is a format with arguments. Each argument is text of one of three kinds, and the
// console writes each in its own code:
// - system text: a literal of the system, held in both codes (base/sjis_literal.h);
// - Shift_JIS text: text from a diskette in the form the screen shows it (a data set name,
//   a listing), transcoded to UTF-8 on a UTF-8 console;
// - host text: a path or name the host gave, sent as the host gave it on either console (its
//   SO and SI bytes shown as ^N and ^O, which no terminal takes for a change of character set);
// - plain text: ASCII made at run time (a number's digits, a code's name), the same in both codes.
// Numbers go in as on printf. Formats know %s, %d, %u, %lu and a width before them (%20s, %5d);
// the width of a text counts its Shift_JIS bytes, as the screens were laid out.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sjis_literal.h"

// other: the character set of the locale (EUC-JP, ASCII, ...), reached from UTF-8 through iconv.
enum class ConsoleCode { shift_jis, utf8, other };

// TARVEXIN_CONSOLE, or else the locale's character set.
ConsoleCode console_code_from_environment();

// A message of the Linux command line: English in the source, written in the language and code
// of the user's locale through the message catalog (xgettext finds them by the keyword "english").
struct EnglishText {
  const char* msgid;
};
constexpr EnglishText english(const char* msgid) { return {msgid}; }

// How the Linux command line's console speaks: the locale's character set, its messages from
// the catalog of the locale's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG as usual), and
// escape sequences only on a terminal that wants them.
struct LocaleSpeech {
  // TARVEXIN_CONSOLE's code, or else LC_CTYPE's: "UTF-8", "ANSI_X3.4-1968" for C and POSIX, ...
  std::string codeset;
  bool escapes = false;  // standard error is a terminal, NO_COLOR is unset and TERM is not "dumb"
};
// Reads the environment and binds the catalog: TARVEXIN_LOCALEDIR, or else the folder the
// installation puts it in beside the program.
LocaleSpeech locale_speech_from_environment();

// A stream that is a terminal, with NO_COLOR unset and TERM not "dumb": one that takes cursor
// moves and highlighting.
bool wants_escapes(int fd);

// The columns of the terminal a stream is (80 when it does not say), or 0 for a stream that is no
// terminal.
std::size_t terminal_columns(int fd);

struct ShiftJisText {
  std::string_view bytes;
};
struct HostText {
  std::string_view bytes;
};
struct PlainText {
  std::string_view bytes;
};
// UTF-8 made at run time (the host's reason for a failure, in the locale's language).
struct Utf8Text {
  std::string_view bytes;
};

struct ConsoleArgument {
  enum class Kind { system, shift_jis, host, plain, utf8, english, number, unsigned_number };
  Kind kind;
  SystemText system{};
  std::string_view text;
  long long number = 0;

  ConsoleArgument(SystemText t) : kind(Kind::system), system(t) {}
  ConsoleArgument(ShiftJisText t) : kind(Kind::shift_jis), text(t.bytes) {}
  ConsoleArgument(HostText t) : kind(Kind::host), text(t.bytes) {}
  ConsoleArgument(PlainText t) : kind(Kind::plain), text(t.bytes) {}
  ConsoleArgument(Utf8Text t) : kind(Kind::utf8), text(t.bytes) {}
  // A word of the Linux command line, in the locale's language like the message around it.
  ConsoleArgument(EnglishText t) : kind(Kind::english), text(t.msgid) {}
  ConsoleArgument(int n) : kind(Kind::number), number(n) {}
  ConsoleArgument(long n) : kind(Kind::number), number(n) {}
  ConsoleArgument(long long n) : kind(Kind::number), number(n) {}
  ConsoleArgument(unsigned long n) : kind(Kind::unsigned_number), number(static_cast<long long>(n)) {}
};

// A text made of pieces of those kinds, held here, to be written in one go (the text listing,
// a message made at run time).
struct ConsoleDocument {
  struct Piece {
    ConsoleArgument::Kind kind;
    SystemText system;
    std::string text;
  };
  std::vector<Piece> pieces;

  void add(SystemText text) { pieces.push_back({ConsoleArgument::Kind::system, text, {}}); }
  void add_shift_jis(std::string bytes) { pieces.push_back({ConsoleArgument::Kind::shift_jis, {}, std::move(bytes)}); }
  void add_host(std::string bytes) { pieces.push_back({ConsoleArgument::Kind::host, {}, std::move(bytes)}); }
  void add_plain(std::string bytes) { pieces.push_back({ConsoleArgument::Kind::plain, {}, std::move(bytes)}); }
};

class Console {
 public:
  explicit Console(ConsoleCode code);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ConsoleCode code() const { return code_; }

  // From here on the console speaks as the Linux command line does.
  void speak(const LocaleSpeech& speech);
  bool linux_face() const { return linux_face_; }
  // Whether standard error takes escape sequences: always on the DOS command line.
  bool escapes() const { return escapes_; }

  // To standard error.
  void write(SystemText text);
  void write(PlainText text) { append(text.bytes); }
  void write(ConsoleArgument text);
  void format(SystemText format, std::initializer_list<ConsoleArgument> arguments);
  // The message in the locale's language and code.
  void format(EnglishText format, std::initializer_list<ConsoleArgument> arguments);
  void write(EnglishText text) { format(text, {}); }
  // A message of the program on a line of its own: "tarvexin: " and the message.
  void message(EnglishText format, std::initializer_list<ConsoleArgument> arguments = {});
  // A message as it would be written, for a document or a line written anew in place.
  std::string translated(EnglishText text);
  std::string formatted(EnglishText format, std::initializer_list<ConsoleArgument> arguments);

  // To standard output: bytes as they are (JSON, the help), or a document in the console's code.
  // False when standard output did not take them all.
  bool write_standard_output(std::string_view bytes);
  bool write_standard_output(const ConsoleDocument& document);
  void write(const ConsoleDocument& document);

  // Sends what the console holds to the host; the driver calls it before the process ends.
  void flush();

 private:
  void append(std::string_view bytes);
  void append_in_code(const ConsoleArgument& text, std::string& out);
  void append_from_utf8(std::string_view utf8, std::string& out);
  void format_in_code(const char* format, std::initializer_list<ConsoleArgument> arguments);
  std::string formatted_in_code(const char* format, std::initializer_list<ConsoleArgument> arguments);
  std::string in_code(const ConsoleDocument& document);
  void send_pending();
  bool send_is_due();

  static constexpr std::size_t buffer_size = 8192;

  ConsoleCode code_;
  bool linux_face_ = false;
  bool at_line_start_ = true;  // the last byte sent to standard error ended a line, or was a CR
  bool escapes_ = true;
  std::string codeset_;  // the locale's, for ConsoleCode::other
  void* to_utf8_;  // iconv_t from CP932, opened at the first Shift_JIS text on a UTF-8 console
  void* from_utf8_ = nullptr;  // iconv_t from UTF-8 to the code, opened at its first use
  char pending_[buffer_size];
  std::size_t pending_length_ = 0;
  long last_send_ns_ = 0;
  int texts_since_clock_ = 0;
};

// Text from a diskette (a data set name) as the screen may show it, so that no byte of it is
// taken by the terminal for a control: each byte below 20h and 7Fh as '^' and the byte XOR 40h
// (ESC as "^[", 7Fh as "^?"), each byte 80h to 9Fh as "M-" and that form of the byte less 80h
// (9Bh as "M-^["), as cat -v shows them; every other byte as it is.
std::string screen_text(std::string_view text);
// The same, trailing blanks dropped: a name inside a sentence.
std::string screen_name(std::string_view text);
