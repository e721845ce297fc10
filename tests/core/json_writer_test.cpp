/*
 * Checks that JsonWriter's chained calls place commas, escape quotes, backslashes and control
 * bytes, and write an empty optional as null. It also checks that appendJsonNumber writes doubles
 * that from_chars reads back to the same value.
 */
#include "engine/core/json_writer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tesmel {
namespace {

TEST(JsonWriter, PlacesCommasAndEscapes) {
  JsonWriter json;
  json.beginObject().key("a").value(1).key("b").beginArray().value("x\"\\\n\x01").null().value(true).endArray();
  json.key("c").beginObject().endObject().key("d").value(std::optional<std::string>()).endObject();
  EXPECT_EQ(json.text(), R"({"a":1,"b":["x\"\\\n\u0001",null,true],"c":{},"d":null})");
}

TEST(JsonWriter, DoublesReadBackExactly) {
  for (double d : {0.1, 2.5, 1.0 / 3.0, 5.31988776, 36500.0, 1e-7, 123456789.12345678, 1e21,
                   std::numeric_limits<double>::min(), std::numeric_limits<double>::max()}) {
    std::string text;
    appendJsonNumber(text, d);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, d) << text;
  }
  std::string text;
  appendJsonNumber(text, 3.0);
  // 3.0 is written without a fraction, -0.0 as 0 and NaN as null, with no separators, so the three
  // give "30null".
  appendJsonNumber(text, -0.0);
  appendJsonNumber(text, std::nan(""));
  EXPECT_EQ(text, "30null");
}

}  // namespace
}  // namespace tesmel
