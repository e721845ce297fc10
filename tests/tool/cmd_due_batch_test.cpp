/*
 * Runs due-batch against the fixture dictionary with generated review states all due before today.
 * It checks that exclusions are removed before the limit is applied, that the default limit yields
 * 50 ids, and that a negative limit yields an empty list. It also checks that a non-string
 * exclusion fails with status 1 naming the field.
 */
#include <gtest/gtest.h>

#include "tests/core/word_fixture.h"
#include "tests/support/paths.h"
#include "tests/tool/tool_run.h"

namespace tesmel::tool {
namespace {


// Builds count states with ids from testing::fillerId, each next due 2024-06-29, one day before
// the tests' today.
std::string dueStates(int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    json += (i ? "," : "") + std::string("{\"wordID\":\"") + testing::fillerId(i) +
            "\",\"stability\":5,\"difficulty\":5,\"interval\":5,\"reps\":1,\"lastReview\":\"2024-06-20\","
            "\"nextReview\":\"2024-06-29\"}";
  }
  return json + "]";
}

// From eight due words, f00 and f02 are excluded first, so limit 3 takes f01, f03 and f04.
TEST(DueBatchCommand, ExcludesBeforeTheLimit) {
  const test::TempDir dir;
  const std::string dict = dir.write("words.json", testing::fixtureDictionaryJson());
  const auto run = testing::run({"due-batch", "--dict", dict},
                               R"({"states":)" + dueStates(8) + R"(,"limit":3,"excluding":["f00","f02"],"today":"2024-06-30"})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[\"f01\",\"f03\",\"f04\"]\n");

  const auto defaults = testing::run({"due-batch", "--dict", dict},
                                    R"({"states":)" + dueStates(60) + R"(,"today":"2024-06-30"})");
  ASSERT_EQ(defaults.status, 0) << defaults.err;
  // 49 commas mean 50 ids printed out of 60 due when no limit is given.
  EXPECT_EQ(std::count(defaults.out.begin(), defaults.out.end(), ','), 49);

  const auto none = testing::run({"due-batch", "--dict", dict},
                                R"({"states":)" + dueStates(8) + R"(,"limit":-2,"today":"2024-06-30"})");
  // A limit of -2 returns no words rather than an error.
  EXPECT_EQ(none.out, "[]\n");

  const auto bad = testing::run({"due-batch", "--dict", dict},
                               R"({"states":[],"excluding":[1],"today":"2024-06-30"})");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("\"excluding\""), std::string::npos);
}

}  // namespace
}  // namespace tesmel::tool
