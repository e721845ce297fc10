/*
 * Pins the memory scheduler to worked values at eight decimal places. For each table row (a
 * memory, days elapsed and the expected recall), schedule must give the stability, difficulty and
 * interval for all four grades, and scheduleOne must agree with schedule grade by grade. Further
 * tests fix the derived constants, treating zero stability as a first review, the lapse cap,
 * difficulty reversion, half-up rounding and the bounds of rawInterval.
 */
#include "engine/core/fsrs.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tesmel::core {
namespace {

// Values at eight places are compared exactly: they are what every client stores.
struct Expected {
  // The outcome expected for one grade: the new stability, the new difficulty and the interval in
  // days.
  double stability;
  double difficulty;
  std::int64_t interval;
};

// One review: the memory before it, the days elapsed since the last one, the recall expected at
// that moment, and the outcome for each grade from again to easy.
struct Row {
  std::string name;
  Memory memory;
  std::int64_t elapsed;
  double retrievability;  // 0 when there is no curve (first review)
  Expected again, hard, good, easy;
};

// Rows chain on one another: "first good, three days later" starts from the good outcome of "never
// graded", and "good then good" starts from that row's good outcome. On the same day hard, good
// and easy keep stability 2.3065, while the intervals still step 2, 3, 4.
const Row TABLE[] = {
    {"never graded", {0, 0}, 0, 0,
     {0.212, 6.4133, 1}, {1.2931, 5.11217071, 2}, {2.3065, 2.11810397, 3}, {8.2956, 1, 8}},
    {"first again, one day later", {0.212, 6.4133}, 1, 0.76619573,
     {0.10088579, 8.80630447, 1}, {1.21921728, 7.60420977, 2}, {1.88678762, 6.40211507, 3},
     {3.34870974, 5.20002037, 4}},
    {"first hard, two days later", {1.2931, 5.11217071}, 2, 0.8673675,
     {0.40717516, 8.37863212, 1}, {4.46945539, 6.74045952, 4}, {6.57470191, 5.10228691, 7},
     {11.18501222, 3.4641143, 11}},
    {"first good, three days later", {2.3065, 2.11810397}, 3, 0.88094796,
     {0.63685069, 7.39450274, 1}, {9.23487052, 4.75285849, 9}, {13.82690327, 2.11121424, 14},
     {23.88306328, 1, 24}},
    {"first easy, eight days later", {8.2956, 1}, 8, 0.9024733,
     {1.38863246, 7.02698957, 1}, {26.70418346, 4.01060897, 27}, {38.90515015, 1, 39},
     {65.62422648, 1, 66}},
    {"first good, same day", {2.3065, 2.11810397}, 0, 1,
     {0.52337685, 7.39450274, 1}, {2.3065, 4.75285849, 2}, {2.3065, 2.11121424, 3}, {2.3065, 1, 4}},
    {"first good, ten days later", {2.3065, 2.11810397}, 10, 0.77436692,
     {0.75916016, 7.39450274, 1}, {16.01975499, 4.75285849, 16}, {25.10871981, 2.11121424, 25},
     {45.01277749, 1, 45}},
    {"good then good, fourteen days later", {13.82690327, 2.11121424}, 14, 0.899143,
     {1.72636178, 7.39223814, 2}, {39.76516891, 4.74828477, 40}, {56.95670978, 2.1043314, 57},
     {94.60471789, 1, 95}},
    {"longest memory, 36500 days later", {36500, 1}, 36500, 0,
     {25.93934645, 7.02698957, 26}, {36500, 4.01060897, 36500}, {36500, 1, 36501}, {36500, 1, 36502}},
};

TEST(Fsrs, DerivedConstantsAreRoundedToEightPlaces) {
  // Both constants are compared exactly, so they must already be rounded to the stored eight
  // places.
  EXPECT_EQ(FACTOR, 0.98034649);
  EXPECT_EQ(INTERVAL_MODIFIER, 1.0);
}

TEST(Fsrs, WorkedScheduleTable) {
  for (const Row& row : TABLE) {
    SCOPED_TRACE(row.name);
    // A row with recall 0 skips this check and is tested only through schedule.
    if (row.retrievability > 0) {
      EXPECT_EQ(retrievability(static_cast<double>(row.elapsed), row.memory.stability), row.retrievability);
    }
    const auto out = schedule(row.memory, row.elapsed);
    const Expected expected[] = {row.again, row.hard, row.good, row.easy};
    // g runs from 0 to 3 and becomes Ratings 1 to 4 in the cast below, in the table's order again,
    // hard, good, easy.
    for (std::size_t g = 0; g < 4; ++g) {
      SCOPED_TRACE("grade " + std::to_string(g + 1));
      EXPECT_EQ(out[g].memory.stability, expected[g].stability);
      EXPECT_EQ(out[g].memory.difficulty, expected[g].difficulty);
      EXPECT_EQ(out[g].interval, expected[g].interval);
      const Scheduled one = scheduleOne(row.memory, row.elapsed, static_cast<Rating>(g + 1));
      EXPECT_EQ(one.memory.stability, out[g].memory.stability);
      EXPECT_EQ(one.memory.difficulty, out[g].memory.difficulty);
      EXPECT_EQ(one.interval, out[g].interval);
    }
  }
}

TEST(Fsrs, RetrievabilityTiesAreExactAfterRounding) {
  // 10 days on stability 5 and 20 on 10 round to the same value, which is the A/B tie in the
  // rescue-order test. Elapsed equal to stability gives 0.9, and zero elapsed gives 1.
  EXPECT_EQ(retrievability(10, 5), 0.84588465);
  EXPECT_EQ(retrievability(20, 10), 0.84588465);
  EXPECT_EQ(retrievability(1, 1), 0.9);
  EXPECT_EQ(retrievability(0, 3.7), 1.0);
}

TEST(Fsrs, ZeroStabilityIsAFirstReviewWhateverTheDifficulty) {
  // With stability 0, difficulty 5 and seven elapsed days change nothing: every grade matches a
  // never-graded memory.
  const auto fresh = schedule({0, 0}, 0);
  const auto sm2Row = schedule({0, 5}, 7);
  for (std::size_t g = 0; g < 4; ++g) {
    EXPECT_EQ(sm2Row[g].memory.stability, fresh[g].memory.stability);
    EXPECT_EQ(sm2Row[g].memory.difficulty, fresh[g].memory.difficulty);
    EXPECT_EQ(sm2Row[g].interval, fresh[g].interval);
  }
}

TEST(Fsrs, LapseNeverRaisesStability) {
  // A tiny stability left alone for years: the forgetting stability exceeds it.
  const Memory small{0.212, 6.4133};
  // After 1000 days the again formula would exceed 0.212, so the old stability is kept.
  const Memory after = nextMemory(small, 1000, Rating::again);
  EXPECT_EQ(after.stability, 0.212);
}

TEST(Fsrs, MeanReversionPullsTowardsUnclampedEasyDifficulty) {
  // Easy from D 1: damping adds nothing, reversion towards -4.7716307 gives below 1, so clamped.
  EXPECT_EQ(nextMemory({10, 1}, 10, Rating::easy).difficulty, 1);
  // Good from D 1 drifts down slightly: 0.001 * -4.7716307 + 0.999 * 1.
  EXPECT_EQ(nextMemory({10, 1}, 10, Rating::good).difficulty, 1);
  // From difficulty 5 the blend is 4.9902283693, which roundTo8 stores as 4.99022837; it needs no
  // clamp.
  EXPECT_EQ(nextMemory({10, 5}, 10, Rating::good).difficulty, roundTo8(0.001 * -4.7716307 + 0.999 * 5));
}

TEST(Fsrs, RoundingGoesHalfUpTowardsPositiveInfinity) {
  // Halves go up towards positive infinity, so -2.5 becomes -2 rather than -3.
  EXPECT_EQ(roundHalfUp(2.5), 3);
  EXPECT_EQ(roundHalfUp(-2.5), -2);
  EXPECT_EQ(roundHalfUp(-2.6), -3);
  // In doubles 0.49999999999999994 + 0.5 rounds to 1.0, so a floor of that sum would round this
  // value the wrong way.
  EXPECT_EQ(roundHalfUp(0.49999999999999994), 0);  // floor(x + 0.5) would give 1
  EXPECT_EQ(roundTo8(0.123456785), roundHalfUp(0.123456785 * 1e8) / 1e8);
  // -1.5e-8 scales to -1.5, which rounds half up to -1 and comes back as -1e-8.
  EXPECT_EQ(roundTo8(-1.5e-8), -1e-8);
}

TEST(Fsrs, RawIntervalBounds) {
  // NaN, infinity and stabilities below one all give at least one day. 2.5 rounds half up to 3,
  // and a huge stability is capped.
  EXPECT_EQ(rawInterval(std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(rawInterval(std::numeric_limits<double>::infinity()), 1);
  EXPECT_EQ(rawInterval(0.212), 1);
  EXPECT_EQ(rawInterval(2.5), 3);
  EXPECT_EQ(rawInterval(1e9), MAXIMUM_INTERVAL);
}

}  // namespace
}  // namespace tesmel::core
