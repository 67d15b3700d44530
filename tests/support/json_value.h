#pragma once
// A strict reading of JSON (RFC 8259), for holding the program's JSON against: one value with
// only white space around it; no trailing commas, no leading zeros, no bare control characters
// in strings, only the escapes the standard has, surrogates in pairs, well-formed UTF-8, and no
// name twice in one object. Anything else is refused with the offset and what is wrong.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's UTF-8, or a number as written
  std::vector<JsonValue> elements;      // of an array; of an object, its members' values
  std::vector<std::string> member_names;  // of an object, in document order

  // The member of that name; throws std::out_of_range when the object has none.
  const JsonValue& operator[](std::string_view name) const;
  const JsonValue& operator[](std::size_t index) const { return elements.at(index); }
  bool has(std::string_view name) const;
  bool is_null() const { return kind == Kind::null; }
  const std::vector<std::string>& names() const { return member_names; }
};

struct JsonReading {
  std::optional<JsonValue> value;  // nothing when the text is not JSON
  std::size_t fault_offset = 0;
  std::string fault;
};

JsonReading read_json(std::string_view text);
