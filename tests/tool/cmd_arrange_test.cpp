/*
 * Runs arrange with a fixed seed and checks the printed position order for several counts and
 * correct positions. A correct position outside 0 to count-1, or a count of 0, fails with status
 * 2.
 */
#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

// Each case uses the same seed and prints the option positions in display order. With count 8,
// only five positions come back, and they still include the correct position 2.
TEST(ArrangeCommand, WorkedValues) {
  const struct {
    const char* count;
    const char* correct;
    const char* order;
  } cases[] = {{"3", "0", "[1,2,0]\n"}, {"4", "0", "[3,1,2,0]\n"}, {"5", "2", "[3,2,0,1,4]\n"}, {"8", "2", "[7,1,0,4,2]\n"}};
  for (const auto& c : cases) {
    const ToolRun result = run({"arrange", "--count", c.count, "--correct", c.correct, "--seed", "2664951722"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.order);
  }
}

// With count 3, the valid correct positions are 0 to 2, so 3 is refused, and the message states
// that range.
TEST(ArrangeCommand, RefusesACorrectPositionOutsideTheCount) {
  const ToolRun result = run({"arrange", "--count", "3", "--correct", "3", "--seed", "1"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--correct must be an integer from 0 to 2"), std::string::npos) << result.err;
  EXPECT_EQ(run({"arrange", "--count", "0", "--correct", "0", "--seed", "1"}).status, 2);
}

}  // namespace
}  // namespace tesmel::tool::testing
