/*
 * Tests the statistics over review states: activity counts past reviews per day, forecast counts
 * due days ahead, and overdueCount, streak and studiedByLevel. The reviewed helper sets reps to 1
 * only when a last review is given, so a state without one stands for a word never reviewed. Each
 * test passes today explicitly, and several cross month ends and the 2024 leap day to check the
 * day arithmetic.
 */
#include "engine/core/stats.h"

#include <gtest/gtest.h>

#include "engine/core/day.h"
#include "tests/core/word_fixture.h"

namespace tesmel::core {
namespace {

ReviewState reviewed(std::string_view id, std::optional<DayKey> lastReview, std::string_view nextReview) {
  ReviewState state = newReviewState(id, DayKey(nextReview));
  // reps is read from lastReview before lastReview is moved into the state; in the reverse order
  // the test would read a moved-from value.
  state.reps = lastReview ? 1 : 0;
  state.lastReview = std::move(lastReview);
  return state;
}

TEST(Stats, NoStates) {
  // A 30-day window ends on today for activity (06-01 to 06-30) and starts on today for forecast
  // (06-30 to 07-29), with a zero entry for every day even when no states exist.
  const auto past = activity({}, 30, "2024-06-30");
  const auto coming = forecast({}, 30, "2024-06-30");
  ASSERT_EQ(past.size(), 30u);
  ASSERT_EQ(coming.size(), 30u);
  EXPECT_EQ(past.front().date, "2024-06-01");
  EXPECT_EQ(past.back().date, "2024-06-30");
  EXPECT_EQ(coming.front().date, "2024-06-30");
  EXPECT_EQ(coming.back().date, "2024-07-29");
  for (const auto* days : {&past, &coming}) {
    for (const DayCount& day : *days) EXPECT_EQ(day.count, 0);
  }
  EXPECT_EQ(overdueCount({}, "2024-06-30"), 0);
  EXPECT_EQ(streak({}, "2024-06-30"), 0);
  EXPECT_TRUE(studiedByLevel({}, WordStore::parse("[]").value()).empty());
}

TEST(Stats, StreakCountsFromYesterdayUntilTodayHasAReview) {
  // A review yesterday alone gives 1 and one today adds a second day, while a last review two days
  // back gives 0, so a day without review yet does not break the streak.
  const std::vector<ReviewState> yesterday = {reviewed("a", "2024-06-29", "2024-07-02")};
  EXPECT_EQ(streak(yesterday, "2024-06-30"), 1);
  std::vector<ReviewState> both = yesterday;
  both.push_back(reviewed("b", "2024-06-30", "2024-07-03"));
  EXPECT_EQ(streak(both, "2024-06-30"), 2);
  EXPECT_EQ(streak(std::vector<ReviewState>{reviewed("a", "2024-06-28", "2024-07-01")}, "2024-06-30"), 0);
  // Across a month end.
  const std::vector<ReviewState> run = {reviewed("a", "2024-03-01", "2024-03-05"), reviewed("b", "2024-02-29", "2024-03-05"),
                                        reviewed("c", "2024-02-28", "2024-03-05"), reviewed("d", "2024-02-26", "2024-03-05")};
  // On 2024-03-01 the days 03-01, 02-29 and 02-28 run unbroken; 02-27 has no review, so 02-26 is
  // not reached and the streak is 3.
  EXPECT_EQ(streak(run, "2024-03-01"), 3);
}

TEST(Stats, DueTodayIsForecastAndDueYesterdayIsOverdue) {
  // Due today counts in the forecast's first day and not as overdue; due yesterday is only
  // overdue; due in 29 days lands on the window's last day and due in 30 days falls outside it, so
  // the forecast totals 2.
  const std::vector<ReviewState> states = {reviewed("today", "2024-06-25", "2024-06-30"),
                                           reviewed("yesterday", "2024-06-20", "2024-06-29"),
                                           reviewed("in29", "2024-06-25", "2024-07-29"),
                                           reviewed("in30", "2024-06-25", "2024-07-30")};
  const auto coming = forecast(states, 30, "2024-06-30");
  EXPECT_EQ(coming.front(), (DayCount{"2024-06-30", 1}));
  EXPECT_EQ(coming.back(), (DayCount{"2024-07-29", 1}));
  std::int64_t total = 0;
  for (const DayCount& day : coming) total += day.count;
  EXPECT_EQ(total, 2);
  EXPECT_EQ(overdueCount(states, "2024-06-30"), 1);
}

TEST(Stats, ActivityListsEveryCalendarDayOnceOverALeapDay) {
  const std::vector<ReviewState> states = {reviewed("a", "2024-02-29", "2024-03-05"),
                                           reviewed("b", "2024-02-29", "2024-03-05"),
                                           reviewed("c", "2024-03-02", "2024-03-05"), reviewed("new", std::nullopt, "2024-03-02")};
  // Five days back from 2024-03-02 pass 02-29 exactly once; its two reviews count 2, and the
  // never-reviewed state adds nothing to 03-02. A zero-day window gives an empty list.
  const auto past = activity(states, 5, "2024-03-02");
  EXPECT_EQ(past, (std::vector<DayCount>{{"2024-02-27", 0}, {"2024-02-28", 0}, {"2024-02-29", 2}, {"2024-03-01", 0},
                                         {"2024-03-02", 1}}));
  EXPECT_TRUE(activity(states, 0, "2024-03-02").empty());
}

TEST(Stats, StudiedByLevelSkipsUnknownIds) {
  const WordStore store = WordStore::parse(testing::fixtureDictionaryJson()).value();
  const std::vector<ReviewState> states = {reviewed("May", "2024-06-01", "2024-07-01"),
                                           reviewed("may", "2024-06-01", "2024-07-01"),
                                           reviewed("ledger", "2024-06-01", "2024-07-01"),
                                           reviewed("vanished", "2024-06-01", "2024-07-01")};
  // May and may are distinct level 1 ids and both count; ledger counts at level 7, and vanished,
  // absent from the store, is skipped.
  EXPECT_EQ(studiedByLevel(states, store), (std::map<int, std::int64_t>{{1, 2}, {7, 1}}));
}

}  // namespace
}  // namespace tesmel::core
