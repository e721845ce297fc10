/*
 * Drives the schedule command through the in-process runner with one JSON state of stability,
 * difficulty and whole-day elapsed time. It checks the four printed outcomes to the last digit,
 * the first-review case at zero stability, and that each malformed input gives status 1, an error
 * naming the bad field or position, and no standard output.
 */
#include <gtest/gtest.h>

#include "tests/tool/tool_run.h"

namespace tesmel::tool {
namespace {


TEST(ScheduleCommand, WritesTheFourOutcomesExactly) {
  // In each expected outcome the interval is the stability rounded up, e.g. 1.72636178 gives 2 and
  // 94.60471789 gives 95; numbers print with at most eight decimals and without trailing zeros, so
  // a difficulty of exactly 1 prints as 1.
  const auto run = testing::run({"schedule"}, R"({"stability":13.82690327,"difficulty":2.11121424,"elapsed":14})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "[{\"stability\":1.72636178,\"difficulty\":7.39223814,\"interval\":2},"
            "{\"stability\":39.76516891,\"difficulty\":4.74828477,\"interval\":40},"
            "{\"stability\":56.95670978,\"difficulty\":2.1043314,\"interval\":57},"
            "{\"stability\":94.60471789,\"difficulty\":1,\"interval\":95}]\n");
}

TEST(ScheduleCommand, ZeroStabilityIsAFirstReviewAndElapsedMayBeAWholeDouble) {
  // Only the first outcome is compared; 3.0 is accepted because it has no fractional part, whereas
  // 1.5 below is refused.
  const auto run = testing::run({"schedule"}, R"({"stability":0,"difficulty":5,"elapsed":3.0})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("[{\"stability\":0.212,\"difficulty\":6.4133,\"interval\":1},")) << run.out;
}

TEST(ScheduleCommand, RejectsBadInputNamingTheField) {
  const struct {
    const char* input;
    const char* says;
  } cases[] = {
      {R"({"stability":1,"difficulty":5,"elapsed":-1})", "\"elapsed\""},
      {R"({"stability":1,"difficulty":5,"elapsed":1.5})", "\"elapsed\""},
      {R"({"stability":1,"elapsed":1})", "\"difficulty\""},
      {R"({"stability":"1","difficulty":5,"elapsed":1})", "\"stability\""},
      {R"([1,2])", "JSON object"},
      {R"({"stability":1,)", "line 1"},
  };
  for (const auto& c : cases) {
    const auto run = testing::run({"schedule"}, c.input);
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.input << " -> " << run.err;
    // On every failure standard output stays empty, so a caller never sees a partial result.
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace tesmel::tool
