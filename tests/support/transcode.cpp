/*
 * Converts the whole text in one iconv call, into a buffer sized up front that is cut to the bytes
 * written.
 */
#include "tests/support/transcode.h"

#include <iconv.h>

std::optional<std::string> transcode(const char* to, const char* from, std::string_view text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size(), out_left = out.size();
  char* out_next = out.data();
  // The second call, without input, writes the closing shift sequence that a stateful code may
  // need.
  const bool converted = iconv(converter, &in, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1) &&
                         iconv(converter, nullptr, nullptr, &out_next, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  if (!converted) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}
