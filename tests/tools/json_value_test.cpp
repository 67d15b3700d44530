// The strict JSON reading the listing's tests and fuzzer hold the program's JSON against: what
// it takes, what it refuses, and what it reads.
#include "tests/support/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonReading, TakesJsonAndRefusesEverythingNearIt) {
  const struct {
    std::string text;
    bool taken;
  } rows[] = {
      {R"({"a": [1, -2.5e3, 0, true, false, null], "b": {"c": "d"}})", true},
      {" \n[ ]\t", true},
      {R"("\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t")", true},
      {"\"\xEF\xBD\xB1\"", true},  // U+FF71
      {"", false},
      {"[1,]", false},
      {R"({"a": 1,})", false},
      {R"({"a": 1, "a": 2})", false},  // a name twice
      {R"({a: 1})", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[1e]", false},
      {"[+1]", false},
      {"[1] [2]", false},
      {"\"\x01\"", false},       // a bare control character
      {R"("\x41")", false},      // no such escape
      {R"("\ud800")", false},    // a surrogate alone
      {R"("\udc00")", false},
      {"\"\xC0\x80\"", false},   // an overlong form
      {"\"\xED\xA0\x80\"", false},  // a surrogate in UTF-8
      {"\"\xFF\"", false},
      {"\"\xE3\x81\"", false},   // a character cut short
      {"\"open", false},
      {"[nul]", false},
      {std::string(65, '[') + std::string(65, ']'), false},  // nested too deep
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const JsonReading reading = read_json(row.text);
    EXPECT_EQ(reading.value.has_value(), row.taken) << reading.fault;
    EXPECT_EQ(reading.fault.empty(), row.taken);
  }
}

TEST(JsonReading, ReadsValuesNamesInOrderAndEscapes) {
  const JsonReading reading = read_json(R"({"z": "\u00e9x", "a": [10, -0.5], "m": {"n": null}})");
  ASSERT_TRUE(reading.value);
  const JsonValue& json = *reading.value;
  EXPECT_EQ(json.names(), (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(json["z"].text, "\xC3\xA9x");
  EXPECT_EQ(json["a"][0].number, 10);
  EXPECT_EQ(json["a"][1].number, -0.5);
  EXPECT_TRUE(json["m"]["n"].is_null());
  EXPECT_FALSE(json.has("n"));
  EXPECT_THROW(json["n"], std::out_of_range);
}

}  // namespace
