/*
 * Checks that jsonSyntaxError gives nothing for valid JSON and, for invalid text, a message naming
 * the first fault with its zero-based byte and its one-based line and column.
 */
#include "engine/core/json_error.h"

#include <gtest/gtest.h>

namespace tesmel {
namespace {

TEST(JsonSyntaxError, AcceptsValidJson) {
  for (const char* ok : {"[]", " {\"a\": [1, -2.5e3, true, false, null, \"\\u00e9\\n\"]} ", "\"あ\"", "0"}) {
    EXPECT_FALSE(jsonSyntaxError(ok).has_value()) << ok;
  }
}

TEST(JsonSyntaxError, LocatesTheFirstFault) {
  struct Case {
    std::string text;
    std::string error;
  } const cases[] = {
      {"[1,]", "unexpected character, expected a value at byte 3 (line 1, column 4)"},
      {"[1 2]", "expected ',' or ']' at byte 3 (line 1, column 4)"},
      {"{\"a\" 1}", "expected ':' at byte 5 (line 1, column 6)"},
      {"[\"abc", "unclosed string at byte 5 (line 1, column 6)"},
      {"[01]", "expected ',' or ']' at byte 2 (line 1, column 3)"},
      {"[1]x", "text after the JSON value at byte 3 (line 1, column 4)"},
      {"[\"\xff\"]", "invalid UTF-8 at byte 2 (line 1, column 3)"},
      {"[\"\\x\"]", "bad escape at byte 3 (line 1, column 4)"},
      {"\n\n  tru", "unexpected character, expected a value at byte 4 (line 3, column 3)"},
      {"", "unexpected end of text, expected a value at byte 0 (line 1, column 1)"},
      {std::string(2000, '['), "nesting too deep at byte 1025 (line 1, column 1026)"},
  };
  // value_or("valid") makes text that was wrongly accepted show up in the failure as "valid".
  for (const Case& c : cases) EXPECT_EQ(jsonSyntaxError(c.text).value_or("valid"), c.error) << c.text.substr(0, 20);
}

}  // namespace
}  // namespace tesmel
