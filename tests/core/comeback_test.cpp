/*
 * Tests the order in which lapsed words are offered for rescue. recallNow gives each review
 * state's recall on a given day, and rescueOrder sorts the states by that recall, highest first,
 * breaking ties by word ID. rescueOrderFirst must return exactly the leading part of that order.
 * recallsNow must give the same recalls in input order. The tests also cover clock skew,
 * non-numeric stability and the comeback threshold.
 */
#include "engine/core/comeback.h"

#include <algorithm>

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/day.h"

namespace tesmel::core {
namespace {

constexpr const char* TODAY = "2024-06-30";

// Difficulty, interval and reps are fixed, so the cases differ only in stability and last-review
// day.
ReviewState fsrsState(std::string id, double stability, std::optional<DayKey> lastReview) {
  ReviewState state = newReviewState(id, TODAY);
  state.stability = stability;
  state.difficulty = 5;
  state.interval = 1;
  state.reps = 1;
  state.lastReview = std::move(lastReview);
  return state;
}

// Turns an order of pointers into word IDs, so a whole order compares as one vector of strings.
std::vector<std::string> ids(const std::vector<const ReviewState*>& order) {
  std::vector<std::string> out;
  for (const ReviewState* state : order) out.push_back(state->wordID);
  return out;
}

TEST(RescueOrder, SixStatesOfTheWorkedExample) {
  // D keeps the stability newReviewState gives it and has only an interval of 10 and a review ten
  // days back; its expected recall is 0.9.
  ReviewState sm2 = newReviewState("D", TODAY);
  sm2.interval = 10;
  sm2.lastReview = "2024-06-20";
  // E is left untouched, with no last review; its recall is expected to be 0.0 and it sorts last.
  ReviewState nothing = newReviewState("E", TODAY);
  // Given in an order unlike the expected one, with B before A.
  const std::vector<ReviewState> states = {
      nothing,
      fsrsState("B", 10, "2024-06-10"),
      fsrsState("C", 2.3065, "2024-06-27"),
      fsrsState("A", 5, "2024-06-20"),
      sm2,
      fsrsState("F", 1, std::nullopt),
  };
  // F has a stability but no last review, so nothing has elapsed and it gets 1.0. A (5, ten days)
  // and B (10, twenty days) give the same rounded value, so only their IDs order them.
  EXPECT_EQ(recallNow(states[5], TODAY), 1.0);
  EXPECT_EQ(recallNow(states[4], TODAY), 0.9);
  EXPECT_EQ(recallNow(states[2], TODAY), 0.88094796);
  EXPECT_EQ(recallNow(states[3], TODAY), 0.84588465);
  EXPECT_EQ(recallNow(states[1], TODAY), 0.84588465);
  EXPECT_EQ(recallNow(states[0], TODAY), 0.0);
  // The copy is compared at the end, to show that neither rescueOrder nor recallsNow changes the
  // states.
  const std::vector<ReviewState> copy = states;
  // Highest recall first: F 1.0, D 0.9, C 0.881, then the A/B tie in ID order, and E 0.0 last.
  EXPECT_EQ(ids(rescueOrder(states, TODAY)), (std::vector<std::string>{"F", "D", "C", "A", "B", "E"}));
  // In a batch, with each last-review day's arithmetic shared, the same values in order.
  std::vector<const ReviewState*> pointers;
  for (const ReviewState& state : states) pointers.push_back(&state);
  // A is added a second time, so the batch meets a repeated pointer and a last-review day it has
  // already seen.
  pointers.push_back(&states[3]);
  // The results follow pointer order, not rescue order, and the repeated A gives its value again
  // at the end.
  EXPECT_EQ(recallsNow(pointers, TODAY),
            (std::vector<double>{0.0, 0.84588465, 0.88094796, 0.84588465, 0.9, 1.0, 0.84588465}));
  EXPECT_EQ(states, copy);
}

TEST(RescueOrder, TiesCompareIdsAsUtf16CodeUnits) {
  // Capitals sort before lower case; a supplementary-plane character (a surrogate pair in
  // UTF-16) sorts before U+FF5E although its code point is larger.
  const std::vector<ReviewState> states = {
      fsrsState("abandon", 5, "2024-06-20"), fsrsState("May", 5, "2024-06-20"),
      fsrsState("\xEF\xBD\x9E", 5, "2024-06-20"), fsrsState("\xF0\x9F\x98\x80", 5, "2024-06-20")};
  // All four have equal recall, so this order comes from the ID comparison alone.
  EXPECT_EQ(ids(rescueOrder(states, TODAY)),
            (std::vector<std::string>{"May", "abandon", "\xF0\x9F\x98\x80", "\xEF\xBD\x9E"}));
}

TEST(RescueOrder, FirstFewAreThePrefixOfTheWholeOrder) {
  // Many ties and many distinct values, so a partial sort has work to do on both keys.
  std::vector<ReviewState> states;
  // 7919 shares no factor with 300, so i*7919 % 300 gives each of w0 to w299 once. The IDs stay
  // distinct, while 13 stabilities and 17 day offsets repeat recall values.
  for (int i = 0; i < 300; ++i) {
    states.push_back(fsrsState("w" + std::to_string(i * 7919 % 300), 1 + i % 13, addDays(TODAY, -(i % 17))));
  }
  const auto whole = rescueOrder(states, TODAY);
  std::vector<const ReviewState*> pointers;
  for (const ReviewState& state : states) pointers.push_back(&state);
  // The counts cover 0, one short of the size, the exact size, and 500, which is more than the 300
  // states and so is capped, as checked on the next line.
  for (const std::size_t count : {0u, 1u, 50u, 299u, 300u, 500u}) {
    const auto first = rescueOrderFirst(pointers, TODAY, count);
    ASSERT_EQ(first.size(), std::min<std::size_t>(count, states.size()));
    // Both orders hold pointers into states, so equal elements here mean the very same states in
    // the same places.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin())) << count;
  }
}

TEST(RecallNow, ClockSetBackCountsNoElapsedTime) {
  // The last review falls five days after TODAY; the negative gap counts as zero elapsed days, so
  // recall is 1.0.
  EXPECT_EQ(recallNow(fsrsState("w", 3, "2024-07-05"), TODAY), 1.0);
}

TEST(RecallNow, NonNumericStabilityHasNothingToSave) {
  // Both NaN stability and interval 0 are set, and the recall comes out as 0.0.
  ReviewState state = fsrsState("w", std::numeric_limits<double>::quiet_NaN(), "2024-06-01");
  state.interval = 0;
  EXPECT_EQ(recallNow(state, TODAY), 0.0);
}

// 50 is not a comeback; 51 is the smallest count that is.
TEST(Comeback, ThresholdIsStrictlyAboveTheBatchSize) {
  EXPECT_FALSE(isComeback(50));
  EXPECT_TRUE(isComeback(51));
}

}  // namespace
}  // namespace tesmel::core
