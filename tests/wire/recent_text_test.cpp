/*
 * Tests the bracketed, comma-separated text form of a grade list: writing and reading back
 * round-trip, spaces are tolerated, values outside 1 to 4 are dropped, and text without the form
 * gives no grades.
 */
#include "engine/wire/recent_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tesmel::wire {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(RecentText, GradesRoundTripInTheStoredForm) {
  const std::vector<int> grades = {3, 1, 4, 4, 2};
  EXPECT_EQ(recentText(grades), "[3,1,4,4,2]");
  EXPECT_EQ(parseRecentText(recentText(grades)), grades);
  EXPECT_EQ(recentText({}), "[]");
  EXPECT_THAT(parseRecentText("[]"), IsEmpty());
}

TEST(RecentText, OnlyGradesOneToFourAreRead) {
  EXPECT_THAT(parseRecentText("[ 3 , 4 ]"), ElementsAre(3, 4));
  EXPECT_THAT(parseRecentText("[10,2,0,-1,5]"), ElementsAre(2));
  EXPECT_THAT(parseRecentText("not grades"), IsEmpty());
  EXPECT_THAT(parseRecentText(""), IsEmpty());
}

}  // namespace
}  // namespace tesmel::wire
