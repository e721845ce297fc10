/*
 * Tests the scheduler: applyRating updates a ReviewState for a grade given on a day. memoryOf
 * reads stability and difficulty, or maps them from SM-2 ease and interval when a row has none.
 * elapsedDays counts days since the last review, and previewIntervals predicts each grade's
 * interval without touching the state. Expected values are compared exactly, so any change to the
 * formulas shows here.
 */
#include "engine/core/review.h"

#include "engine/core/day.h"

#include <limits>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

// Builds a row already reviewed four times that carries SM-2 ease and interval on top of what
// newReviewState gives.
ReviewState sm2Row(double ease, std::int64_t interval, const DayKey& lastReview) {
  ReviewState state = newReviewState("sm2", lastReview);
  state.ease = ease;
  state.interval = interval;
  state.reps = 4;
  state.lastReview = lastReview;
  return state;
}

// A first good gives stability 2.3065 and an interval of 3 days, and records grade value 3 in
// recent. Ease stays 2.5. A first again counts a lapse and is due the next day.
TEST(ApplyRating, FirstGradeOfANewWord) {
  ReviewState good = newReviewState("decide", "2024-05-01");
  applyRating(Rating::good, good, "2024-05-01", 1714521600);
  EXPECT_EQ(good.stability, 2.3065);
  EXPECT_EQ(good.difficulty, 2.11810397);
  EXPECT_EQ(good.interval, 3);
  EXPECT_EQ(good.reps, 1);
  EXPECT_EQ(good.lapses, 0);
  EXPECT_EQ(good.lastReview, DayKey("2024-05-01"));
  EXPECT_EQ(good.nextReview, "2024-05-04");
  EXPECT_EQ(good.recent, std::vector<RatingValue>{3});
  EXPECT_EQ(good.updatedAt, 1714521600);
  EXPECT_EQ(good.ease, 2.5);
  EXPECT_EQ(good.wordID, "decide");

  ReviewState again = newReviewState("decide", "2024-05-01");
  applyRating(Rating::again, again, "2024-05-01", 1714521600);
  EXPECT_EQ(again.stability, 0.212);
  EXPECT_EQ(again.difficulty, 6.4133);
  EXPECT_EQ(again.interval, 1);
  EXPECT_EQ(again.lapses, 1);
  EXPECT_EQ(again.nextReview, "2024-05-02");
}

// Ease 2.5 with interval 10 maps to stability 10 and difficulty 6. Ten days later, grading good
// gives the previewed 28 days, keeps the ease and adds one rep.
TEST(ApplyRating, Sm2RowIsRestoredThroughTheMapping) {
  ReviewState row = sm2Row(2.5, 10, "2024-05-01");
  const Memory memory = memoryOf(row);
  EXPECT_EQ(memory.stability, 10);
  EXPECT_NEAR(memory.difficulty, 6.0, 1e-12);
  EXPECT_EQ(elapsedDays(row, memory, "2024-05-11"), 10);
  EXPECT_EQ(previewIntervals(row, "2024-05-11"), (std::array<std::int64_t, 4>{1, 21, 28, 44}));

  const ReviewState before = row;
  applyRating(Rating::good, row, "2024-05-11", 1);
  EXPECT_EQ(row.stability, 28.3556079);
  EXPECT_EQ(row.difficulty, 5.98922837);
  EXPECT_EQ(row.interval, 28);
  EXPECT_EQ(row.ease, before.ease);
  EXPECT_EQ(row.reps, before.reps + 1);
}

// A stored difficulty replaces the ease mapping; the easier 3.2 stretches the interval to 39 days.
TEST(ApplyRating, StoredDifficultyWinsOverTheEaseMapping) {
  ReviewState row = sm2Row(2.5, 10, "2024-05-01");
  row.difficulty = 3.2;
  EXPECT_EQ(memoryOf(row).difficulty, 3.2);
  applyRating(Rating::good, row, "2024-05-11", 1);
  EXPECT_EQ(row.stability, 38.63474833);
  EXPECT_EQ(row.difficulty, 3.19202837);
  EXPECT_EQ(row.interval, 39);
}

// Ease 1.3 maps to difficulty 10, and every grade then lands on the same new difficulty.
TEST(ApplyRating, LowestEaseMapsToHardestDifficulty) {
  for (int g = 1; g <= 4; ++g) {
    ReviewState row = sm2Row(1.3, 3, "2024-05-01");
    EXPECT_EQ(memoryOf(row).difficulty, 10);
    applyRating(static_cast<Rating>(g), row, "2024-05-06", 1);
    EXPECT_EQ(row.difficulty, 9.98522837) << "grade " << g;
  }
}

// Ease above its range clamps to difficulty 1 and below it to 10. An interval of 0 maps to
// stability 0.1.
TEST(MemoryFromSM2, ClampsEaseOutsideItsRange) {
  EXPECT_EQ(memoryFromSM2(4.0, 0).difficulty, 1);
  EXPECT_EQ(memoryFromSM2(9.0, 0).difficulty, 1);
  EXPECT_EQ(memoryFromSM2(0.5, 0).difficulty, 10);
  EXPECT_EQ(memoryFromSM2(2.5, 0).stability, 0.1);
}

// A row with neither stability nor interval is scheduled as a first review, ignoring the month
// since lastReview.
TEST(ApplyRating, PositiveDifficultyWithoutStabilityOrIntervalIsAFirstReview) {
  ReviewState row = newReviewState("w", "2024-05-01");
  row.difficulty = 7.5;
  row.lastReview = "2024-04-01";
  applyRating(Rating::hard, row, "2024-05-01", 1);
  EXPECT_EQ(row.stability, 1.2931);
  EXPECT_EQ(row.difficulty, 5.11217071);
  EXPECT_EQ(row.interval, 2);
}

// A lastReview after today gives 0, not a negative count, and a missing one also gives 0.
TEST(ElapsedDays, NeverNegativeAndZeroWithoutHistory) {
  ReviewState state = newReviewState("w", "2024-05-01");
  state.stability = 5;
  state.difficulty = 5;
  state.lastReview = "2024-05-09";  // a clock set back
  EXPECT_EQ(elapsedDays(state, memoryOf(state), "2024-05-01"), 0);
  state.lastReview.reset();
  EXPECT_EQ(elapsedDays(state, memoryOf(state), "2024-05-01"), 0);
  state.lastReview = "2024-02-28";
  EXPECT_EQ(elapsedDays(state, memoryOf(state), "2024-03-01"), 2);  // leap day counted
}

// A sixth grade drops the oldest, keeping five in order.
TEST(ApplyRating, RecentKeepsTheLastFiveGrades) {
  ReviewState state = newReviewState("w", "2024-05-01");
  state.recent = {1, 2, 3, 3, 4};
  applyRating(Rating::good, state, "2024-05-01", 1);
  EXPECT_EQ(state.recent, (std::vector<RatingValue>{2, 3, 3, 4, 3}));
}

// Counters already at the 64-bit maximum stay there instead of wrapping.
TEST(ApplyRating, CountersAtTheTopOfTheirRangeDoNotOverflow) {
  ReviewState state = newReviewState("w", "2024-05-01");
  state.reps = std::numeric_limits<std::int64_t>::max();
  state.lapses = std::numeric_limits<std::int64_t>::max();
  applyRating(Rating::again, state, "2024-05-01", 1);
  EXPECT_EQ(state.reps, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(state.lapses, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(state.interval, 1);
}

// Each preview equals the interval applyRating then sets, and nextReview is today plus that
// interval. The preview itself leaves the state equal to before.
TEST(PreviewIntervals, MatchesTheGradeAndChangesNothing) {
  ReviewState state = newReviewState("w", "2024-05-01");
  state.stability = 13.82690327;
  state.difficulty = 2.11121424;
  state.interval = 14;
  state.reps = 2;
  state.lastReview = "2024-05-01";
  const ReviewState before = state;
  const auto preview = previewIntervals(state, "2024-05-15");
  EXPECT_EQ(state, before);
  EXPECT_EQ(preview, (std::array<std::int64_t, 4>{2, 40, 57, 95}));
  for (int g = 1; g <= 4; ++g) {
    ReviewState graded = before;
    applyRating(static_cast<Rating>(g), graded, "2024-05-15", 1);
    EXPECT_EQ(graded.interval, preview[static_cast<std::size_t>(g - 1)]);
    EXPECT_EQ(graded.nextReview, addDays("2024-05-15", graded.interval));
  }
}

}  // namespace
}  // namespace tesmel::core
