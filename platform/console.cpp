#include "platform/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

enum class ConsoleCode { undecided, sjis, utf8 };

// Host text inside a message runs between these two bytes, which no message of the system holds.
constexpr char host_text_begins = '\x0e';  // SO
constexpr char host_text_ends = '\x0f';    // SI

// Output is gathered and sent at each line end, when the buffer fills, and at the latest
// a tenth of a second after the last send, so a running counter costs no system call per record.
constexpr std::size_t buffer_size = 8192;
constexpr long flush_interval_ns = 100'000'000;

struct Console {
  ConsoleCode code = ConsoleCode::undecided;
  iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);
  char pending[buffer_size];
  std::size_t length = 0;
  timespec last_send{};
  int texts_since_clock = 0;
  bool in_host_text = false;  // the pending text continues a host text
};

Console console;

ConsoleCode decide_console_code() {
  if (const char* setting = std::getenv("TARVEXIN_CONSOLE")) {
    if (std::strcmp(setting, "utf8") == 0) return ConsoleCode::utf8;
    if (std::strcmp(setting, "sjis") == 0) return ConsoleCode::sjis;
  }
  ConsoleCode code = ConsoleCode::sjis;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0) code = ConsoleCode::utf8;
  }
  std::setlocale(LC_CTYPE, "C");
  return code;
}

void write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a console that cannot take text has nothing to report to
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void decide_code_once() {
  if (console.code != ConsoleCode::undecided) return;
  console.code = decide_console_code();
  clock_gettime(CLOCK_MONOTONIC_COARSE, &console.last_send);
}

// System text, transcoded from Shift_JIS to UTF-8 on a UTF-8 console. A lead byte at the very
// end waits for the next send unless the text ends there; a byte that code page 932 does not
// know becomes U+FFFD. Returns how many bytes went.
std::size_t send_system_text(int fd, const char* bytes, std::size_t count, bool text_ends) {
  if (console.code != ConsoleCode::utf8) {
    write_all(fd, bytes, count);
    return count;
  }
  if (console.to_utf8 == reinterpret_cast<iconv_t>(-1)) console.to_utf8 = iconv_open("UTF-8", "CP932");
  if (console.to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    write_all(fd, bytes, count);
    return count;
  }
  char* in = const_cast<char*>(bytes);
  std::size_t in_left = count;
  char out[buffer_size * 3];
  while (in_left > 0) {
    char* out_next = out;
    std::size_t out_left = sizeof out;
    const std::size_t result = iconv(console.to_utf8, &in, &in_left, &out_next, &out_left);
    write_all(fd, out, static_cast<std::size_t>(out_next - out));
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == EINVAL && !text_ends) break;  // an incomplete character at the end
    if (errno == EILSEQ || errno == EINVAL) {
      write_all(fd, "\xEF\xBF\xBD", 3);
      ++in;
      --in_left;
    }
  }
  return count - in_left;
}

// The bytes in the console's code: system text as above, host text as the host gave it.
// Returns how many bytes went; in_host_text carries over to the next send.
std::size_t send_text(int fd, const char* bytes, std::size_t count, bool& in_host_text, bool text_ends) {
  std::size_t at = 0;
  while (at < count) {
    const char* marker = static_cast<const char*>(
        std::memchr(bytes + at, in_host_text ? host_text_ends : host_text_begins, count - at));
    const std::size_t part = marker != nullptr ? static_cast<std::size_t>(marker - (bytes + at)) : count - at;
    if (in_host_text) {
      write_all(fd, bytes + at, part);
    } else {
      const std::size_t sent = send_system_text(fd, bytes + at, part, marker != nullptr || text_ends);
      if (sent < part) return at + sent;
    }
    at += part;
    if (marker != nullptr) {
      in_host_text = !in_host_text;
      ++at;
    }
  }
  return at;
}

void send_pending() {
  if (console.length == 0) return;
  const std::size_t sent = send_text(STDERR_FILENO, console.pending, console.length, console.in_host_text, false);
  std::memmove(console.pending, console.pending + sent, console.length - sent);
  console.length -= sent;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &console.last_send);
}

// The clock is asked at every 32nd text only: a counter after every record would otherwise
// spend more on the question than on its text.
bool send_is_due() {
  if (++console.texts_since_clock < 32) return false;
  console.texts_since_clock = 0;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long elapsed = (now.tv_sec - console.last_send.tv_sec) * 1'000'000'000L +
                       (now.tv_nsec - console.last_send.tv_nsec);
  return elapsed >= flush_interval_ns;
}

void append(const char* bytes, std::size_t count) {
  decide_code_once();
  bool line_end = false;
  while (count > 0) {
    if (console.length == buffer_size) send_pending();
    const std::size_t room = buffer_size - console.length;
    const std::size_t part = count < room ? count : room;
    std::memcpy(console.pending + console.length, bytes, part);
    line_end = line_end || std::memchr(bytes, '\n', part) != nullptr;
    console.length += part;
    bytes += part;
    count -= part;
  }
  if (line_end || send_is_due()) send_pending();
}

}  // namespace

void write_console(std::string_view text) { append(text.data(), text.size()); }

void format_console(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
    append(text, static_cast<std::size_t>(length));
  } else if (length >= 0) {  // a long path in a message
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    append(longer.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

void write_standard_output(const char* text) {
  send_pending();
  write_all(STDOUT_FILENO, text, std::strlen(text));
}

void write_standard_output_text(std::string_view text) {
  decide_code_once();
  send_pending();
  bool in_host_text = false;
  send_text(STDOUT_FILENO, text.data(), text.size(), in_host_text, true);
}

void flush_console() {
  send_pending();
  if (console.length > 0) {  // a lead byte whose trail byte never came
    write_all(STDERR_FILENO, "\xEF\xBF\xBD", 3);
    console.length = 0;
  }
}

std::string host_text(std::string_view text) {
  std::string wrapped(1, host_text_begins);
  for (const char c : text) {
    if (c == host_text_begins || c == host_text_ends) {
      wrapped.push_back('^');
      wrapped.push_back(static_cast<char>(c ^ 0x40));
    } else {
      wrapped.push_back(c);
    }
  }
  wrapped.push_back(host_text_ends);
  return wrapped;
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
