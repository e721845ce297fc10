/*
 * Checks the fresh state that newReviewState builds and the isWeak rule over a state's recent
 * ratings.
 */
#include "engine/core/types.h"

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

TEST(NewReviewState, IsUngradedAndDueOnTheDayItIsMade) {
  // Every counter starts at zero and ease at 2.5; there is no last review, and nextReview is the
  // day passed in.
  const ReviewState state = newReviewState("drier [dryer]", "2024-05-01");
  EXPECT_EQ(state.wordID, "drier [dryer]");
  EXPECT_EQ(state.stability, 0);
  EXPECT_EQ(state.difficulty, 0);
  EXPECT_EQ(state.ease, 2.5);
  EXPECT_EQ(state.interval, 0);
  EXPECT_EQ(state.reps, 0);
  EXPECT_EQ(state.lapses, 0);
  EXPECT_FALSE(state.lastReview.has_value());
  EXPECT_EQ(state.nextReview, "2024-05-01");
  EXPECT_TRUE(state.recent.empty());
  EXPECT_EQ(state.updatedAt, 0);
}

// Weak when at least half of the recent ratings are 1 or 2: {3, 1} is one of two, {1, 2, 3, 4} two
// of four, while {4, 4, 1, 2, 3} is two of five and an empty list is not weak.
TEST(IsWeak, HalfOrMoreAgainOrHard) {
  struct Case {
    std::vector<RatingValue> recent;
    bool weak;
  } const cases[] = {
      {{3, 1}, true}, {{3, 3, 2}, false}, {{2}, true}, {{}, false}, {{4, 4, 1, 2, 3}, false}, {{1, 2, 3, 4}, true},
  };
  for (const Case& c : cases) {
    ReviewState state = newReviewState("go", "2024-01-01");
    state.recent = c.recent;
    EXPECT_EQ(isWeak(state), c.weak) << testing::PrintToString(c.recent);
  }
}

}  // namespace
}  // namespace tesmel::core
