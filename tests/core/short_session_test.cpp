/*
 * Pins estimatedMinutes to a table of word counts and checks that a short session is offered from
 * 21 due words, not from 20.
 */
#include "engine/core/short_session.h"

#include <limits>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

TEST(EstimatedMinutes, WorkedTable) {
  // Minutes rise by one every eight words (7 gives 1, 8 gives 2, 16 gives 3), and zero words still
  // gives one minute.
  const std::pair<std::int64_t, std::int64_t> table[] = {{0, 1}, {1, 1},  {7, 1},  {8, 2},   {15, 2},
                                                         {16, 3}, {20, 3}, {50, 7}, {999, 134}};
  for (const auto& [words, minutes] : table) EXPECT_EQ(estimatedMinutes(words), minutes) << words << " words";
}

TEST(EstimatedMinutes, NegativeAndHugeCounts) {
  // Negative counts give one minute, and the largest int64 still gives a positive result.
  EXPECT_EQ(estimatedMinutes(-5), 1);
  EXPECT_GT(estimatedMinutes(std::numeric_limits<std::int64_t>::max()), 0);
}

TEST(ShortSession, OfferedAboveTwentyDueWords) {
  EXPECT_FALSE(offersShortSession(20));
  EXPECT_TRUE(offersShortSession(21));
}

}  // namespace
}  // namespace tesmel::core
