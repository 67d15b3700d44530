/*
 * Builds the strings, sector numbers and damage lists that the JSON documents are put together
 * from. Diskette text and host text are first turned into UTF-8, then both pass through
 * append_escaped, which makes them fit to stand between quotes.
 */
#include "driver/json_text.h"

#include <cstdio>

#include "base/jis8.h"
#include "base/utf8.h"

namespace {

void append_escaped(std::string& json, const char* utf8, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up miss the control character test and are copied as
    // they are.
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    } else {
      json += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string cchrr(std::int32_t number) {
  char text[16];
  // Five digits is the least width, not a limit: 7 becomes 00007, and a longer number is written
  // whole.
  std::snprintf(text, sizeof text, "%05d", static_cast<int>(number));
  return text;
}

void append_jis8_text(std::string& json, std::string_view jis8) {
  for (const char c : jis8) {
    char utf8[longest_utf8_of_jis8];
    append_escaped(json, utf8, jis8_to_utf8(static_cast<std::uint8_t>(c), utf8));
  }
}

std::string host_text_utf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8_character_length(text);
    // A length of 0 marks a byte that begins no character. It is replaced and exactly one byte is
    // dropped, so the loop moves on and two stray bytes give two replacement characters.
    utf8.append(length == 0 ? "\xEF\xBF\xBD" : text.substr(0, length));
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return utf8;
}

void append_host_text(std::string& json, std::string_view text) {
  const std::string utf8 = host_text_utf8(text);
  append_escaped(json, utf8.data(), utf8.size());
}

std::string jis8_string(std::string_view jis8) {
  std::string json = "\"";
  append_jis8_text(json, jis8);
  return json + "\"";
}

std::string host_string(std::string_view text) {
  std::string json = "\"";
  append_host_text(json, text);
  return json + "\"";
}

// Adds the quotes and escapes nothing, so it serves fixed names and numbers; text from a diskette
// or a path goes through jis8_string or host_string.
std::string quoted(std::string_view ascii) { return "\"" + std::string(ascii) + "\""; }

const char* damage_kind_name(tarvexin::DamageKind kind) {
  return kind == tarvexin::DamageKind::crc_error ? "crc_error" : "unreadable";
}

std::string damaged_records_json(const std::vector<tarvexin::DamagedRecords>& ranges) {
  std::string json = "[";
  for (const tarvexin::DamagedRecords& range : ranges) {
    // The opening bracket makes the size 1, so a greater size means an entry stands before this
    // one and a comma is due.
    if (json.size() > 1) json += ", ";
    json += "{\"first_record\": " + std::to_string(range.first_record) +
            ", \"last_record\": " + std::to_string(range.last_record) + ", \"address\": " +
            quoted(cchrr(range.place.number)) + ", \"kind\": " + quoted(damage_kind_name(range.kind)) +
            ", \"bytes\": " + quoted(range.kind == tarvexin::DamageKind::crc_error ? "kept" : "filled") + "}";
  }
  return json + "]";
}

// Uses the same test of the size for its commas; without labels the result is [].
std::string damaged_labels_json(const std::vector<tarvexin::DamagedLabel>& labels) {
  std::string json = "[";
  for (const tarvexin::DamagedLabel& label : labels)
    json += (json.size() > 1 ? ", " : "") + std::string("{\"address\": ") + quoted(cchrr(label.place.number)) +
            ", \"kind\": " + quoted(damage_kind_name(label.kind)) + "}";
  return json + "]";
}
