// The JSON a batch reads back of its manifest: one value and nothing else, RFC 8259's numbers,
// strings with every escape (a character beyond the first plane as two), nesting to a depth, and
// members found by name, the last of two.
#include "driver/json_reading.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only acceptance is checked here, not the parsed content. Nesting is probed on both sides of its
// limit: most_json_depth + 1 brackets are read and one more is refused, so the outermost value
// does not count towards the depth.
TEST(JsonReading, TakesOneValueOfTheStandardAndNothingElse) {
  const struct {
    std::string text;
    bool read;
  } table[] = {
      {"{}", true},
      {" [1, -0.5e+3, 0, 10, true, false, null, \"\", {\"a\": []}] ", true},
      {"\"a\"", true},
      {"", false},
      {"{} {}", false},
      {"{\"a\": 1,}", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"{a: 1}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {".5", false},
      {"1e", false},
      {"tru", false},
      {"nul", false},
      {"\"\\x\"", false},
      {"\"\\u12\"", false},
      {"\"a\nb\"", false},
      {"\"open", false},
      {"\"\\udc00\"", false},
      {"\"\\ud800\"", false},
      {"\"\\ud800\\u0041\"", false},
      {std::string(most_json_depth + 1, '[') + std::string(most_json_depth + 1, ']'), true},
      {std::string(most_json_depth + 2, '[') + std::string(most_json_depth + 2, ']'), false},
      {std::string(100000, '['), false},
  };
  for (const auto& row : table) {
    // The cut keeps the row of 100000 brackets from flooding a failure message; on the empty text
    // substr(0, 40) is still valid.
    SCOPED_TRACE(row.text.substr(0, 40));
    EXPECT_EQ(parse_json_node(row.text).has_value(), row.read);
  }
}

TEST(JsonReading, StringsAreTheirUtf8AndMembersAreFoundByName) {
  // Raw literals hand the backslashes to the parser undecoded.
  const std::optional<JsonNode> node = parse_json_node(
      R"({"image": "a\"b\\c\/d\b\f\n\r\t", "kana": "\uff71\u0041\ud83d\ude00", "raw": "ｱ", "n": -12.5e3,)"
      R"( "twice": 1, "twice": true, "list": [null, {"x": "y"}]})");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->kind, JsonNode::Kind::object);
  EXPECT_EQ(node->string_member("image"), "a\"b\\c/d\b\f\n\r\t");
  // The pair d83d, de00 gives 0x10000 + 0x3d * 0x400 + 0x200 = U+1F600, four bytes in UTF-8. "A"
  // is a literal of its own because \xB1A would be taken as one hex escape.
  EXPECT_EQ(node->string_member("kana"), "\xEF\xBD\xB1" "A" "\xF0\x9F\x98\x80");
  EXPECT_EQ(node->string_member("raw"), "ｱ");
  ASSERT_NE(node->member("n"), nullptr);
  EXPECT_EQ(node->member("n")->kind, JsonNode::Kind::number);
  // A number keeps its spelling from the document, exponent included.
  EXPECT_EQ(node->member("n")->text, "-12.5e3");
  // The first "twice" is the number 1, so true shows that the later member won.
  EXPECT_EQ(node->boolean_member("twice"), true);
  // A member of another kind yields nullopt, not its text.
  EXPECT_EQ(node->string_member("n"), std::nullopt);
  EXPECT_EQ(node->member("missing"), nullptr);
  const JsonNode* list = node->member("list");
  ASSERT_NE(list, nullptr);
  // Fatal on a mismatch, since the indexing below needs both elements.
  ASSERT_EQ(list->elements.size(), 2u);
  EXPECT_EQ(list->elements[0].kind, JsonNode::Kind::null);
  EXPECT_EQ(list->elements[1].string_member("x"), "y");
}

}  // namespace
