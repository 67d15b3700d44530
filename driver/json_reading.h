#pragma once
// JSON (RFC 8259) read into a tree: what a batch reads back of its manifest. Text that is not one
// JSON value, or nests deeper than most_json_depth, is nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int most_json_depth = 64;

struct JsonNode {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool truth = false;
  std::string text;  // a string's UTF-8, a number as written
  std::vector<JsonNode> elements;  // an array's; an object's members' values
  std::vector<std::string> names;  // an object's members' names, in their order

  // The member of that name (the last of several), or nullptr.
  const JsonNode* member(std::string_view name) const;
  // A string member's text, a boolean member's value: nothing when the member is missing or of
  // another kind.
  std::optional<std::string_view> string_member(std::string_view name) const;
  std::optional<bool> boolean_member(std::string_view name) const;
};

std::optional<JsonNode> parse_json_node(std::string_view text);
