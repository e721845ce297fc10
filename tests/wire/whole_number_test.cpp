/*
 * Tests wholeNumber, which turns a parsed JSON value into an int64, limiting values written as
 * doubles by a bound on their magnitude. Each case parses one JSON text and checks the result
 * under three bounds: ANY_INT64, EXACT_IN_DOUBLE and the service's own limit.
 */
#include "engine/wire/whole_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tesmel::wire {
namespace {

constexpr double SERVICE = 9.0e15;  // what tesmel-server accepts in a request

// Fails the test if the text is not valid JSON, then reads the value under the given bound.
std::optional<std::int64_t> read(const std::string& json, double limit) {
  simdjson::dom::parser parser;
  simdjson::dom::element value;
  EXPECT_EQ(parser.parse(json).get(value), simdjson::SUCCESS) << json;
  return wholeNumber(value, limit);
}

struct Case {
  const char* json;
  std::optional<std::int64_t> anyInt64, exactInDouble, service;
};

TEST(WholeNumber, EachReaderKeepsItsBound) {
  const std::optional<std::int64_t> none;
  // Under EXACT_IN_DOUBLE, 2^53 = 9007199254740992 is still taken and 9007199254740994, the next
  // double, is not; 9223372036854774784.0 is the largest double below 2^63, so only ANY_INT64
  // takes it.
  const Case cases[] = {
      {"3", 3, 3, 3},
      {"3.0", 3, 3, 3},
      {"-0.0", 0, 0, 0},
      {"-7", -7, -7, -7},
      {"3.5", none, none, none},
      {"\"3\"", none, none, none},
      {"true", none, none, none},
      {"null", none, none, none},
      // Written as integers, every int64 is taken whatever the bound; beyond it nothing is.
      {"9223372036854775807", INT64_MAX, INT64_MAX, INT64_MAX},
      {"-9223372036854775808", INT64_MIN, INT64_MIN, INT64_MIN},
      {"9223372036854775808", none, none, none},
      // Written as doubles, each reader has its bound.
      {"9000000000000000.0", 9'000'000'000'000'000, 9'000'000'000'000'000, 9'000'000'000'000'000},
      {"9000000000000001.0", 9'000'000'000'000'001, 9'000'000'000'000'001, none},
      {"9007199254740992.0", 9'007'199'254'740'992, 9'007'199'254'740'992, none},
      {"-9007199254740992.0", -9'007'199'254'740'992, -9'007'199'254'740'992, none},
      {"9007199254740994.0", 9'007'199'254'740'994, none, none},
      {"9223372036854774784.0", 9'223'372'036'854'774'784, none, none},
      {"9223372036854775808.0", none, none, none},
      {"-9223372036854775808.0", none, none, none},
      {"1e300", none, none, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.json, ANY_INT64), c.anyInt64) << c.json;
    EXPECT_EQ(read(c.json, EXACT_IN_DOUBLE), c.exactInDouble) << c.json;
    EXPECT_EQ(read(c.json, SERVICE), c.service) << c.json;
  }
}

TEST(WholeNumber, NoBoundReachesBeyondInt64) {
  // A bound above int64 range still rejects values an int64 cannot hold.
  EXPECT_EQ(read("9223372036854775808.0", 1e300), std::nullopt);
  EXPECT_EQ(read("1e300", 1e300), std::nullopt);
}

}  // namespace
}  // namespace tesmel::wire
