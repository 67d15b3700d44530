#include "platform/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/short_search.h"
#include "platform/host_write.h"

namespace {

// Output is gathered and sent at each line end, when the buffer fills, and at the latest a tenth
// of a second after the last send, so a running counter costs no system call per record.
constexpr long flush_interval_ns = 100'000'000;

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// Bytes through the converter. What it cannot take becomes the replacement: a byte the code
// does not know or a lead byte without its trail byte (Shift_JIS to UTF-8: U+FFFD), or a
// character the code lacks or a byte that is no part of a UTF-8 character, a whole character's
// bytes at once (UTF-8 to another code: '?').
void append_converted(iconv_t converter, std::string_view bytes, std::string_view replacement, bool from_utf8,
                      std::string& out) {
  if (converter == no_converter) {
    out.append(bytes);
    return;
  }
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char chunk[1024];
  while (in_left > 0) {
    char* next = chunk;
    std::size_t room = sizeof chunk;
    const std::size_t result = iconv(converter, &in, &in_left, &next, &room);
    out.append(chunk, static_cast<std::size_t>(next - chunk));
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) break;
    out.append(replacement);
    do {
      ++in;
      --in_left;
    } while (from_utf8 && in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
  }
}

void append_utf8_of_shift_jis(iconv_t converter, std::string_view bytes, std::string& out) {
  append_converted(converter, bytes, "\xEF\xBF\xBD", false, out);
}

// Host text as the host gave it, but for SO and SI.
void append_host(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    if (c == '\x0e' || c == '\x0f') {
      out.push_back('^');
      out.push_back(static_cast<char>(c ^ 0x40));
    } else {
      out.push_back(c);
    }
  }
}

std::size_t shift_jis_width(const ConsoleArgument& argument) {
  if (argument.kind == ConsoleArgument::Kind::system) return std::strlen(argument.system.shift_jis());
  return argument.text.size();
}

}  // namespace

ConsoleCode console_code_from_environment() {
  if (const char* setting = std::getenv("TARVEXIN_CONSOLE")) {
    if (std::strcmp(setting, "utf8") == 0) return ConsoleCode::utf8;
    if (std::strcmp(setting, "sjis") == 0) return ConsoleCode::shift_jis;
  }
  ConsoleCode code = ConsoleCode::shift_jis;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0) code = ConsoleCode::utf8;
  }
  std::setlocale(LC_CTYPE, "C");
  return code;
}

bool wants_escapes(int fd) {
  const char* no_color = std::getenv("NO_COLOR");
  const char* terminal = std::getenv("TERM");
  return ::isatty(fd) == 1 && (no_color == nullptr || *no_color == '\0') &&
         (terminal == nullptr || std::strcmp(terminal, "dumb") != 0);
}

std::size_t terminal_columns(int fd) {
  if (::isatty(fd) != 1) return 0;
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

namespace {

constexpr const char* message_domain = "tarvexin";

// The catalogs stand where the installation puts them, found from the program's own place so
// that any installation prefix finds its own.
std::string installed_catalog_folder() {
  char program[4096];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return TARVEXIN_LOCALEDIR_FROM_BINDIR;
  std::string path(program, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + TARVEXIN_LOCALEDIR_FROM_BINDIR;
}

}  // namespace

std::string in_users_language(EnglishText text) { return dgettext(message_domain, text.msgid); }

std::string users_language() {
  // The catalog's header is the translation of the empty message.
  static constexpr char empty_message[] = "";
  const std::string header = dgettext(message_domain, empty_message);
  constexpr std::string_view field = "Language: ";
  const std::size_t at = header.find(field);
  if (at == std::string::npos) return "en";
  const std::size_t from = at + field.size();
  return header.substr(from, header.find('\n', from) - from);
}

LocaleSpeech locale_speech_from_environment() {
  LocaleSpeech speech;
  // Only the messages take the locale: the program's own workings stay in the C locale.
  std::setlocale(LC_MESSAGES, "");
  if (std::setlocale(LC_CTYPE, "") != nullptr) speech.codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  // TARVEXIN_CONSOLE names the console's code on either command line.
  if (const char* setting = std::getenv("TARVEXIN_CONSOLE")) {
    if (std::strcmp(setting, "utf8") == 0) speech.codeset = "UTF-8";
    if (std::strcmp(setting, "sjis") == 0) speech.codeset = "SHIFT_JIS";
  }
  const char* folder = std::getenv("TARVEXIN_LOCALEDIR");
  bindtextdomain(message_domain, folder != nullptr && *folder != '\0' ? folder : installed_catalog_folder().c_str());
  // Both the catalog and the host's reasons (strerror) come as UTF-8, and the console writes
  // them in the locale's code.
  bind_textdomain_codeset(message_domain, "UTF-8");
  bind_textdomain_codeset("libc", "UTF-8");
  speech.escapes = wants_escapes(STDERR_FILENO);
  return speech;
}

Console::Console(ConsoleCode code) : code_(code), to_utf8_(no_converter), last_send_ns_(now_ns()) {}

Console::~Console() {
  flush();
  if (to_utf8_ != no_converter) iconv_close(static_cast<iconv_t>(to_utf8_));
  if (from_utf8_ != nullptr && from_utf8_ != no_converter) iconv_close(static_cast<iconv_t>(from_utf8_));
}

void Console::speak(const LocaleSpeech& speech) {
  linux_face_ = true;
  escapes_ = speech.escapes;
  const std::string& set = speech.codeset;
  if (set == "UTF-8" || set == "utf8") {
    code_ = ConsoleCode::utf8;
  } else if (set == "SHIFT_JIS" || set == "SJIS" || set == "CP932" || set == "WINDOWS-31J") {
    code_ = ConsoleCode::shift_jis;
  } else {
    code_ = ConsoleCode::other;
    codeset_ = set.empty() ? "ANSI_X3.4-1968" : set;
  }
}

// UTF-8 in the console's code: CP932 for a Shift_JIS console.
void Console::append_from_utf8(std::string_view utf8, std::string& out) {
  if (code_ == ConsoleCode::utf8) {
    out.append(utf8);
    return;
  }
  if (from_utf8_ == nullptr) from_utf8_ = iconv_open(code_ == ConsoleCode::shift_jis ? "CP932" : codeset_.c_str(), "UTF-8");
  append_converted(static_cast<iconv_t>(from_utf8_), utf8, "?", true, out);
}

void Console::append_in_code(const ConsoleArgument& text, std::string& out) {
  switch (text.kind) {
    case ConsoleArgument::Kind::system:
      if (code_ == ConsoleCode::other)
        append_from_utf8(text.system.utf8, out);
      else
        out.append(code_ == ConsoleCode::utf8 ? text.system.utf8 : text.system.shift_jis());
      return;
    case ConsoleArgument::Kind::shift_jis: {
      if (code_ == ConsoleCode::shift_jis) {
        out.append(text.text);
        return;
      }
      if (to_utf8_ == no_converter) to_utf8_ = iconv_open("UTF-8", "CP932");
      if (code_ == ConsoleCode::utf8) {
        append_utf8_of_shift_jis(static_cast<iconv_t>(to_utf8_), text.text, out);
        return;
      }
      std::string utf8;
      append_utf8_of_shift_jis(static_cast<iconv_t>(to_utf8_), text.text, utf8);
      append_from_utf8(utf8, out);
      return;
    }
    case ConsoleArgument::Kind::utf8:
      append_from_utf8(text.text, out);
      return;
    case ConsoleArgument::Kind::english:
      append_from_utf8(dgettext(message_domain, text.text.data()), out);
      return;
    case ConsoleArgument::Kind::host:
      append_host(text.text, out);
      return;
    case ConsoleArgument::Kind::plain:
      out.append(text.text);
      return;
    case ConsoleArgument::Kind::number:
      out.append(std::to_string(text.number));
      return;
    case ConsoleArgument::Kind::unsigned_number:
      out.append(std::to_string(static_cast<unsigned long long>(text.number)));
      return;
  }
}

void Console::write(SystemText text) { append(code_ == ConsoleCode::utf8 ? text.utf8 : text.shift_jis()); }

void Console::write(ConsoleArgument text) {
  std::string out;
  append_in_code(text, out);
  append(out);
}

void Console::format(SystemText format, std::initializer_list<ConsoleArgument> arguments) {
  if (code_ == ConsoleCode::other) {
    std::string in_code;
    append_from_utf8(format.utf8, in_code);
    return format_in_code(in_code.c_str(), arguments);
  }
  format_in_code(code_ == ConsoleCode::utf8 ? format.utf8 : format.shift_jis(), arguments);
}

std::string Console::translated(EnglishText text) {
  std::string in_code;
  append_from_utf8(dgettext(message_domain, text.msgid), in_code);
  return in_code;
}

void Console::format(EnglishText format, std::initializer_list<ConsoleArgument> arguments) {
  append(formatted(format, arguments));
}

std::string Console::formatted(EnglishText format, std::initializer_list<ConsoleArgument> arguments) {
  return formatted_in_code(translated(format).c_str(), arguments);
}

void Console::message(EnglishText format, std::initializer_list<ConsoleArgument> arguments) {
  append(at_line_start_ ? "tarvexin: " : "\ntarvexin: ");
  this->format(format, arguments);
}

void Console::format_in_code(const char* format, std::initializer_list<ConsoleArgument> arguments) {
  append(formatted_in_code(format, arguments));
}

std::string Console::formatted_in_code(const char* format, std::initializer_list<ConsoleArgument> arguments) {
  const char* at = format;
  const ConsoleArgument* next = arguments.begin();
  std::string out;
  while (*at != '\0') {
    const char* percent = std::strchr(at, '%');
    if (percent == nullptr) {
      out.append(at);
      break;
    }
    out.append(at, static_cast<std::size_t>(percent - at));
    at = percent + 1;
    std::size_t width = 0;
    while (*at >= '0' && *at <= '9') width = width * 10 + static_cast<std::size_t>(*at++ - '0');
    while (*at == 'l') ++at;
    if (*at == '\0') break;
    const char directive = *at++;
    if (directive == '%' || next == arguments.end()) {
      out.push_back('%');
      continue;
    }
    const ConsoleArgument& argument = *next++;
    std::string piece;
    append_in_code(argument, piece);
    const bool number = argument.kind == ConsoleArgument::Kind::number ||
                        argument.kind == ConsoleArgument::Kind::unsigned_number;
    const std::size_t shown_width = number ? piece.size() : shift_jis_width(argument);
    if (shown_width < width) out.append(width - shown_width, ' ');
    out.append(piece);
  }
  return out;
}

bool Console::write_standard_output(std::string_view bytes) {
  send_pending();
  return write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

std::string Console::in_code(const ConsoleDocument& document) {
  std::string out;
  for (const ConsoleDocument::Piece& piece : document.pieces) {
    ConsoleArgument argument(piece.system);
    argument.kind = piece.kind;
    argument.text = piece.text;
    append_in_code(argument, out);
  }
  return out;
}

bool Console::write_standard_output(const ConsoleDocument& document) { return write_standard_output(in_code(document)); }

void Console::write(const ConsoleDocument& document) { append(in_code(document)); }

void Console::flush() { send_pending(); }

// A console that cannot take text has nothing to report to: what it refuses is let go.
void Console::append(std::string_view bytes) {
  // A carriage return last (a progress line wiped) leaves the cursor at a line's start too.
  if (!bytes.empty()) at_line_start_ = bytes.back() == '\n' || bytes.back() == '\r';
  if (pending_length_ + bytes.size() > buffer_size) send_pending();
  if (bytes.size() >= buffer_size) {
    write_all(STDERR_FILENO, bytes.data(), bytes.size());
    return;
  }
  std::memcpy(pending_ + pending_length_, bytes.data(), bytes.size());
  pending_length_ += bytes.size();
  if (holds_byte(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), '\n') || send_is_due())
    send_pending();
}

void Console::send_pending() {
  if (pending_length_ == 0) return;
  write_all(STDERR_FILENO, pending_, pending_length_);
  pending_length_ = 0;
  last_send_ns_ = now_ns();
}

// The clock is asked at every 32nd text only: a counter after every record would otherwise spend
// more on the question than on its text.
bool Console::send_is_due() {
  if (++texts_since_clock_ < 32) return false;
  texts_since_clock_ = 0;
  return now_ns() - last_send_ns_ >= flush_interval_ns;
}

std::string screen_name(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return screen_text(text);
}

std::string screen_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x80 && b <= 0x9F) {
      shown += "M-";
      b = static_cast<std::uint8_t>(b - 0x80);
    }
    if (b < 0x20 || b == 0x7F) {
      shown.push_back('^');
      shown.push_back(static_cast<char>(b ^ 0x40));
    } else {
      shown.push_back(static_cast<char>(b));
    }
  }
  return shown;
}
