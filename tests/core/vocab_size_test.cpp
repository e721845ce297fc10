/*
 * Tests the vocabulary-size estimate: the seeds for sampling and questions, per-level pool sizes,
 * the sample drawn from a dictionary, the learned part, and vocabEstimate with its range and
 * limits, then the records built from an estimate and their JSON text. WorkedEstimate holds one
 * full set of inputs whose results are pinned exactly, and most other tests change one field of a
 * copy. Raw values are integers in ten-thousandths of a word, and the shown estimate, low and high
 * are rounded from them. Reading checks each record on its own and drops invalid ones, and
 * trimming keeps the newest days.
 */
#include "engine/core/vocab_size.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/quiz_fixture.h"

namespace tesmel::core {
namespace {

// The worked estimate: twelve levels, A = 2,500,000, dictSize 12,024, all measurable.
struct WorkedEstimate {
  // Each row is {asked, correct, wrong} for levels 1 to 12, as the stored text shows; level 11 is
  // not asked, so it alone ends up in unmeasured.
  VocabPerLevel<VocabTally> tallies{{{3, 3, 0},
                                     {3, 3, 0},
                                     {3, 2, 1},
                                     {3, 2, 0},
                                     {3, 1, 1},
                                     {3, 1, 2},
                                     {3, 0, 1},
                                     {3, 0, 0},
                                     {3, 0, 3},
                                     {3, 0, 0},
                                     {0, 0, 0},
                                     {3, 1, 0}}};
  VocabPerLevel<std::int64_t> unlearned{899, 899, 899, 999, 1001, 999, 1003, 1002, 1005, 1004, 1007, 1007};
  VocabPerLevel<bool> measurable{true, true, true, true, true, true, true, true, true, true, true, true};
  std::int64_t learned = 2'500'000;
  std::int64_t dictSize = 12'024;

  std::optional<VocabEstimate> estimate() const {
    return vocabEstimate(tallies, unlearned, measurable, learned, dictSize);
  }
};

// One level asked alone, the rest not asked and empty: its B term is part, its variance
// term the variance.
VocabEstimate oneLevel(VocabTally tally, std::int64_t size) {
  // Every other level has zero tallies and zero unlearned words, so nothing but the one level
  // feeds the estimate and the range.
  WorkedEstimate input;
  input.tallies = {};
  input.unlearned = {};
  input.tallies[0] = tally;
  input.unlearned[0] = size;
  input.learned = 0;
  input.dictSize = VOCAB_MAX_DICT_SIZE;
  return *input.estimate();
}

// vocabLevelSeed depends on both the measurement seed and the level; these values pin its result
// exactly for several pairs.
TEST(VocabSeeds, WorkedLevelSeeds) {
  EXPECT_EQ(vocabLevelSeed(0, 1), 2197661959U);
  EXPECT_EQ(vocabLevelSeed(0, 12), 427229871U);
  EXPECT_EQ(vocabLevelSeed(123456789, 1), 3766562651U);
  // The levels of the worked sample.
  EXPECT_EQ(vocabLevelSeed(0, 2), 3383029962U);
  EXPECT_EQ(vocabLevelSeed(0, 3), 273430669U);
  EXPECT_EQ(vocabLevelSeed(0, 4), 565789240U);
}

// vocabQuestion asks the index for the question seeded by quizSeed(id, seed) and gives nothing for
// an id that cannot be asked, such as juliet.
TEST(VocabSeeds, QuestionSeedIsTheQuizSeedWithTheMeasurementSeedAsCount) {
  EXPECT_EQ(vocabQuestionSeed("abc", 0), 4010028731U);
  EXPECT_EQ(vocabQuestionSeed("abc", 256), 2954722160U);
  const std::vector<Word> words = elevenEntries();
  const QuizIndex index(words);
  EXPECT_EQ(vocabQuestion(index, "alpha", 1), index.question("alpha", quizSeed("alpha", 1)));
  EXPECT_FALSE(vocabQuestion(index, "juliet", 1));
}

TEST(VocabPools, SizesCountFirstOccurrencesOfLevelsOneToTwelve) {
  std::vector<Word> words = elevenEntries();
  words.push_back(quizEntry("alpha", 5, "【名】二度目"));  // a repeated id counts once, at its first place
  words.push_back(quizEntry("mike", 0, "【名】外"));
  words.push_back(quizEntry("november", 13, "【名】外"));
  words.push_back(quizEntry("oscar", 12, "【名】端"));
  // The repeated alpha, mike at level 0 and november at level 13 add nothing; oscar alone fills
  // level 12.
  const VocabPerLevel<std::int64_t> all{0, 3, 6, 2, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(vocabLevelSizes(words), all);
  const VocabIDSet studied{"alpha", "lima", "oscar", "nobody"};
  const VocabPerLevel<std::int64_t> unstudied{0, 2, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  // alpha (level 3), lima (level 2) and oscar (level 12) each take one word off their level;
  // nobody is not in the list and changes nothing.
  EXPECT_EQ(vocabUnlearnedSizes(words, studied), unstudied);
  const VocabSizes both = vocabSizes(words, studied);
  EXPECT_EQ(both.all, all);
  EXPECT_EQ(both.unlearned, unstudied);
  // The prepared dictionary gives the same, its ids at their first entries.
  const VocabDictionary prepared(words);
  EXPECT_EQ(prepared.levelSizes(), all);
  // Fourteen ids: the eleven entries plus mike, november and oscar, with the repeated alpha
  // counted once.
  EXPECT_EQ(prepared.ids().size(), 14U);
  // alpha's entry is its first one, at level 3, not the repeated one at level 5.
  EXPECT_EQ(prepared.entryAt(*prepared.ids().indexOf("alpha")).level, 3);
  const VocabSizes fromPrepared = vocabSizes(prepared, studied);
  EXPECT_EQ(fromPrepared.all, all);
  EXPECT_EQ(fromPrepared.unlearned, unstudied);
}

TEST(VocabSample, WorkedSampleOverTheElevenEntries) {
  const std::vector<Word> words = elevenEntries();
  const QuizIndex index(words);
  const std::vector<VocabItem> expected = {{"lima", 2},    {"delta", 2}, {"charlie", 3}, {"golf", 3},
                                           {"echo", 3},    {"bravo", 4}, {"india", 4}};
  // Items come grouped by ascending level; the elevenEntries list has nothing at level 1 or at
  // levels 5 to 12, so those levels yield no items and are not measurable.
  EXPECT_EQ(vocabSample(words, index, {}, 0), expected);
  const VocabPerLevel<bool> measurable{false, true, true, true, false, false, false, false, false, false, false, false};
  EXPECT_EQ(vocabMeasurableLevels(words, index, {}), measurable);
}

TEST(VocabSample, StudiedWordsAndUnaskableLevelsGiveNothing) {
  const std::vector<Word> words = elevenEntries();
  const QuizIndex index(words);
  // Level 2 keeps only juliet, which cannot be asked; level 4 keeps india alone.
  const VocabIDSet studied{"delta", "lima", "bravo"};
  const std::vector<VocabItem> sample = vocabSample(words, index, studied, 0);
  for (const VocabItem& item : sample) {
    EXPECT_FALSE(studied.contains(item.id));
    EXPECT_NE(item.level, 2);
  }
  // india is still level 4's last item once bravo is studied.
  EXPECT_EQ(sample.back(), (VocabItem{"india", 4}));
  const VocabPerLevel<bool> measurable{false, false, true, true, false, false, false, false, false, false, false, false};
  EXPECT_EQ(vocabMeasurableLevels(words, index, studied), measurable);
  // Another seed draws again, but only from the same pools.
  EXPECT_EQ(vocabSample(words, index, studied, 7).size(), sample.size());
  // The prepared dictionary draws the same.
  const VocabDictionary prepared(words);
  EXPECT_EQ(vocabSample(prepared, index, studied, 0), sample);
  EXPECT_EQ(vocabMeasurableLevels(prepared, index, studied), measurable);
}

// Each probability is clamped to 0 to 1 and rounded to units on its own before summing: NaN and
// negatives add 0, 1.5 adds 10,000, and 0.00004999 (0.4999 units) rounds to 0.
TEST(VocabLearnedPart, RoundsEachProbabilityToUnitsAsDecimals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> probabilities;
    std::int64_t learned;
  } cases[] = {
      {{0.57}, 5'700},  // 0.57 x 10,000 in binary floating point is 5,699.99...
      {{1, 1}, 20'000},
      {{0, -0.2, nan}, 0},
      {{0.00004999}, 0},
      {{1.5, 0.88094796}, 18'809},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vocabLearnedPart(c.probabilities), c.learned) << c.probabilities.size();
}

TEST(VocabEstimate, WorkedTwelveLevelEstimate) {
  const auto estimate = WorkedEstimate().estimate();
  ASSERT_TRUE(estimate);
  // estimateRaw is A plus the per-level parts: 2,500,000 + 31,861,110 = 34,361,110. low subtracts
  // the half of 16,660,000 given below; high adds the same half plus 1,007 x 10,000 for the
  // unasked level 11: 34,361,110 + 16,660,000 + 10,070,000 = 61,091,110.
  EXPECT_EQ(estimate->estimateRaw, 34'361'110);
  EXPECT_EQ(estimate->lowRaw, 17'701'110);
  EXPECT_EQ(estimate->highRaw, 61'091'110);
  EXPECT_EQ(estimate->estimate, 3'400);
  EXPECT_EQ(estimate->low, 1'800);
  EXPECT_EQ(estimate->high, 6'100);
  EXPECT_EQ(estimate->unmeasured, std::vector<int>{11});
}

// The rows fit part = size x 10,000 x (correct - wrong / 3) / asked, truncated toward zero: {3, 2,
// 1} at 899 gives 8,990,000 x 5 / 9 = 4,994,444, and {3, 0, 3} at 1,005 gives -3,350,000.
TEST(VocabEstimate, WorkedPerLevelTerms) {
  // B term and variance term of every asked row of the worked table; the sum of the
  // variance terms is 72,250,887, whose integer square root 8,500 gives half 16,660,000.
  const struct {
    VocabTally tally;
    std::int64_t size;
    std::int64_t part;
    std::int64_t variance;
  } rows[] = {
      {{3, 3, 0}, 899, 8'990'000, 4'337'012},   {{3, 2, 1}, 899, 4'994'444, 10'722'798},
      {{3, 2, 0}, 999, 6'660'000, 9'101'112},   {{3, 1, 1}, 1'001, 2'224'444, 10'720'998},
      {{3, 1, 2}, 999, 1'110'000, 12'715'272},  {{3, 0, 1}, 1'003, -1'114'444, 3'411'322},
      {{3, 0, 0}, 1'002, 0, 2'412'914},         {{3, 0, 3}, 1'005, -3'350'000, 3'823'962},
      {{3, 0, 0}, 1'004, 0, 2'422'556},         {{3, 1, 0}, 1'007, 3'356'666, 8'245'929},
  };
  for (const auto& row : rows) {
    const VocabEstimate alone = oneLevel(row.tally, row.size);
    // Alone, a negative part clamps to 0; the half is 1,960 x isqrt(variance term).
    EXPECT_EQ(alone.estimateRaw, std::max<std::int64_t>(row.part, 0)) << row.size;
    EXPECT_EQ(alone.estimateRaw - alone.lowRaw,
              std::min(alone.estimateRaw, 1'960 * static_cast<std::int64_t>(std::sqrt(row.variance))))
        << row.size;
  }
  // Truncation toward zero: -1,114,444.4 stays -1,114,444 inside the sum.
  WorkedEstimate input;
  input.tallies = {};
  input.tallies[0] = {3, 1, 0};
  input.tallies[1] = {3, 0, 1};
  input.unlearned = {};
  input.unlearned[0] = 1'007;
  input.unlearned[1] = 1'003;
  input.learned = 0;
  EXPECT_EQ(input.estimate()->estimateRaw, 3'356'666 - 1'114'444);
}

TEST(VocabEstimate, NoLevelAsked) {
  WorkedEstimate input;
  input.tallies = {};
  const auto estimate = input.estimate();
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->estimateRaw, 2'500'000);
  EXPECT_EQ(estimate->estimate, 300);  // an exact half goes up
  EXPECT_EQ(estimate->lowRaw, 2'500'000);
  EXPECT_EQ(estimate->low, 300);
  // With no level asked, the estimate is learned alone and high adds every unlearned word:
  // 2,500,000 + 11,724 x 10,000 = 119,740,000, shown to the nearest hundred as 12,000.
  EXPECT_EQ(estimate->highRaw, 119'740'000);
  EXPECT_EQ(estimate->high, 12'000);
  EXPECT_EQ(estimate->unmeasured, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // One unit under 2,500,000 falls below the half and rounds down.
  input.learned = 2'499'999;
  EXPECT_EQ(input.estimate()->estimate, 200);
}

// Clearing level 11's measurable flag leaves unmeasured empty but high unchanged. Removing its
// 1,007 unlearned words, with dictSize lowered to match, lowers high by 1,007 x 10,000, so an
// unasked level adds its whole pool to high.
TEST(VocabEstimate, UnaskedLevelWidensHighWhetherMeasurableOrNot) {
  WorkedEstimate input;
  const auto measurable = *input.estimate();
  input.measurable[10] = false;
  const auto unmeasurable = *input.estimate();
  EXPECT_EQ(unmeasurable.unmeasured, std::vector<int>{});
  EXPECT_EQ(unmeasurable.highRaw, measurable.highRaw);
  input.unlearned[10] = 0;
  input.dictSize -= 1'007;
  EXPECT_EQ(measurable.highRaw - input.estimate()->highRaw, 10'070'000);
}

TEST(VocabEstimate, AllWrongWithNothingLearnedIsZero) {
  WorkedEstimate input;
  // With every level all wrong the parts are negative and learned is 0; the estimate and low stop
  // at 0, while high keeps a positive width from the variance.
  for (VocabTally& tally : input.tallies) tally = {3, 0, 3};
  input.learned = 0;
  const auto estimate = input.estimate();
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->estimateRaw, 0);
  EXPECT_EQ(estimate->lowRaw, 0);
  EXPECT_EQ(estimate->estimate, 0);
  EXPECT_EQ(estimate->low, 0);
  EXPECT_GT(estimate->highRaw, 0);
}

TEST(VocabEstimate, InputsBeyondTheLimitsGiveNull) {
  const auto refuses = [](auto change) {
    WorkedEstimate input;
    change(input);
    return !input.estimate();
  };
  // Refused: asked above 100, wrong beyond asked minus correct, correct beyond asked, or a
  // negative count. The last case shows that 100 asked, all wrong, is still accepted.
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.tallies[0] = {101, 0, 0}; }));
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.tallies[0] = {3, 2, 2}; }));  // wrong > asked - correct
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.tallies[0] = {3, 4, 0}; }));
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.tallies[0] = {-1, 0, 0}; }));
  // An unlearned count above 100,000 or below 0 is refused, as are learned and dictSize beyond
  // their limits or negative.
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.unlearned[3] = 100'001; }));
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.unlearned[3] = -1; }));
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.learned = VOCAB_MAX_LEARNED + 1; }));
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.learned = -1; }));
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.dictSize = VOCAB_MAX_DICT_SIZE + 1; }));
  EXPECT_TRUE(refuses([](WorkedEstimate& in) { in.dictSize = -1; }));
  EXPECT_FALSE(refuses([](WorkedEstimate& in) { in.tallies[0] = {100, 0, 100}; }));

  const WorkedEstimate in;
  // Spans must hold exactly twelve levels: eleven tallies, eleven unlearned counts or thirteen
  // flags are all refused.
  EXPECT_FALSE(vocabEstimate(std::span(in.tallies).first(11), in.unlearned, in.measurable, in.learned, in.dictSize));
  EXPECT_FALSE(vocabEstimate(in.tallies, std::span(in.unlearned).first(11), in.measurable, in.learned, in.dictSize));
  const bool flags[13] = {};
  EXPECT_FALSE(vocabEstimate(in.tallies, in.unlearned, flags, in.learned, in.dictSize));
}

TEST(VocabEstimate, LargestInputsStayExact) {
  // Every level at its limits: the largest variance numerator is near 10^18.
  WorkedEstimate input;
  for (VocabTally& tally : input.tallies) tally = {100, 50, 50};
  input.unlearned.fill(VOCAB_MAX_LEVEL_SIZE);
  input.learned = VOCAB_MAX_LEARNED;
  input.dictSize = VOCAB_MAX_DICT_SIZE;
  const auto estimate = input.estimate();
  ASSERT_TRUE(estimate);
  // At the limits all three raw values equal VOCAB_MAX_LEARNED, and the shown estimate equals
  // VOCAB_MAX_DICT_SIZE.
  EXPECT_EQ(estimate->estimateRaw, VOCAB_MAX_LEARNED);
  EXPECT_EQ(estimate->highRaw, VOCAB_MAX_LEARNED);
  EXPECT_EQ(estimate->lowRaw, VOCAB_MAX_LEARNED);
  EXPECT_EQ(estimate->estimate, VOCAB_MAX_DICT_SIZE);

  for (VocabTally& tally : input.tallies) tally = {100, 0, 100};
  input.learned = 0;
  const auto allWrong = input.estimate();
  ASSERT_TRUE(allWrong);
  // Each level's variance term is 46,699,656; 1,960 x isqrt(12 x that) = 1,960 x 23,672.
  EXPECT_EQ(allWrong->highRaw, 46'397'120);
  EXPECT_EQ(allWrong->lowRaw, 0);
  EXPECT_EQ(allWrong->estimateRaw, 0);
}

TEST(VocabRecord, MadeFromAnEstimateAndChecked) {
  const WorkedEstimate in;
  const auto record =
      vocabRecord("2026-01-02", 123456789, in.tallies, in.unlearned, in.measurable, in.learned, in.dictSize);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->day, "2026-01-02");
  EXPECT_EQ(record->estimate, 3'400);
  EXPECT_EQ(record->low, 1'800);
  EXPECT_EQ(record->high, 6'100);
  EXPECT_EQ(record->unlearned, in.unlearned);
  EXPECT_EQ(record->levels, in.tallies);
  EXPECT_TRUE(isValidVocabRecord(*record));

  // The day is checked for shape and for month and day ranges only: 2026-02-30 passes, while month
  // 13 or 00, day 32 or 00, slashes, a two-digit year, a trailing character or a full-width digit
  // are refused.
  EXPECT_TRUE(vocabRecord("2026-02-30", 0, in.tallies, in.unlearned, in.measurable, in.learned, in.dictSize));
  // The seed must fit in 32 bits: UINT32_MAX passes, while -1 and 2^32 are refused.
  EXPECT_TRUE(vocabRecord("2026-01-02", UINT32_MAX, in.tallies, in.unlearned, in.measurable, in.learned, in.dictSize));
  for (const std::string_view day : {"2026-13-01", "2026-00-10", "2026-01-32", "2026-01-00", "2026/01/02", "26-01-02",
                                     "2026-1-02x", "２026-01-02"}) {
    EXPECT_FALSE(vocabRecord(day, 0, in.tallies, in.unlearned, in.measurable, in.learned, in.dictSize)) << day;
  }
  EXPECT_FALSE(vocabRecord("2026-01-02", -1, in.tallies, in.unlearned, in.measurable, in.learned, in.dictSize));
  EXPECT_FALSE(
      vocabRecord("2026-01-02", 1LL << 32, in.tallies, in.unlearned, in.measurable, in.learned, in.dictSize));
  // dictSize 0 is refused, as is a tally span of only eleven levels.
  EXPECT_FALSE(vocabRecord("2026-01-02", 0, in.tallies, in.unlearned, in.measurable, in.learned, 0));
  EXPECT_FALSE(vocabRecord("2026-01-02", 0, std::span(in.tallies).first(11), in.unlearned, in.measurable, in.learned,
                           in.dictSize));
}

// The worked record and its exact stored text.
VocabRecord workedRecord(std::string day) {
  const WorkedEstimate in;
  auto record = vocabRecord(day, 123456789, in.tallies, in.unlearned, in.measurable, in.learned, in.dictSize);
  if (!record) ADD_FAILURE() << "no record";
  return *record;
}

// The exact text for one record: fields in a fixed order with no whitespace; the last measurable
// flag is false because the test sets it before writing.
const char* const WORKED_TEXT =
    R"({"day":"2026-01-02","seed":123456789,"levels":[{"asked":3,"correct":3,"wrong":0},)"
    R"({"asked":3,"correct":3,"wrong":0},{"asked":3,"correct":2,"wrong":1},{"asked":3,"correct":2,"wrong":0},)"
    R"({"asked":3,"correct":1,"wrong":1},{"asked":3,"correct":1,"wrong":2},{"asked":3,"correct":0,"wrong":1},)"
    R"({"asked":3,"correct":0,"wrong":0},{"asked":3,"correct":0,"wrong":3},{"asked":3,"correct":0,"wrong":0},)"
    R"({"asked":0,"correct":0,"wrong":0},{"asked":3,"correct":1,"wrong":0}],)"
    R"("unlearned":[899,899,899,999,1001,999,1003,1002,1005,1004,1007,1007],)"
    R"("measurable":[true,true,true,true,true,true,true,true,true,true,true,false],)"
    R"("learned":2500000,"estimate":3400,"low":1800,"high":6100,"dictSize":12024})";

TEST(VocabRecordsText, WrittenByteForByte) {
  VocabRecord record = workedRecord("2026-01-02");
  record.measurable[11] = false;
  // An empty list writes as []. Writing skips invalid records: the one with low 3,500 above its
  // estimate of 3,400 leaves no trace, so three records give two texts, and reading them back
  // gives record and zero.
  EXPECT_EQ(vocabRecordsToJSON({}), "[]");
  EXPECT_EQ(vocabRecordsToJSON(std::vector{record}), std::string("[") + WORKED_TEXT + "]");
  VocabRecord zero = record;
  zero.seed = 0;
  zero.learned = 0;
  VocabRecord invalid = record;
  invalid.low = 3'500;  // above the estimate
  const std::string two = vocabRecordsToJSON(std::vector{record, invalid, zero});
  std::string zeroText = WORKED_TEXT;
  // Seed and learned at 0 are written as a plain 0.
  zeroText.replace(zeroText.find("123456789"), 9, "0");
  zeroText.replace(zeroText.find("2500000"), 7, "0");
  EXPECT_EQ(two, std::string("[") + WORKED_TEXT + "," + zeroText + "]");
  EXPECT_EQ(vocabRecordsFromJSON(two), (std::vector{record, zero}));
}

TEST(VocabRecordsText, ReadingDropsInvalidElementsOneByOne) {
  const std::string good = WORKED_TEXT;
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each array element is checked alone: text that is not an array or not JSON gives nothing, and
  // null or string elements are skipped. Numbers must be integers in range but may be written as
  // 123456789.0, -0 or 2.5e6; learned may reach 1.2e10 but no more. An extra field is ignored,
  // while a missing low, a short unlearned list or a non-boolean flag drops the element.
  const struct {
    std::string text;
    std::size_t records;
  } cases[] = {
      {"[" + good + "]", 1},
      {"[1,{}]", 0},
      {"{}", 0},
      {"", 0},
      {"not json", 0},
      {"[" + good, 0},
      {good, 0},  // an object, not an array
      {"[" + good + ",null,\"x\"," + good + "]", 2},
      {"[" + with("2026-01-02", "2026-02-30") + "]", 1},
      {"[" + with("2026-01-02", "2026-13-01") + "]", 0},
      {"[" + with("\"seed\":123456789", "\"seed\":123456789.0") + "]", 1},
      {"[" + with("\"seed\":123456789", "\"seed\":-0") + "]", 1},
      {"[" + with("\"seed\":123456789", "\"seed\":-0.0") + "]", 1},
      {"[" + with("\"seed\":123456789", "\"seed\":1.5") + "]", 0},
      {"[" + with("\"seed\":123456789", "\"seed\":4294967296") + "]", 0},
      {"[" + with("\"seed\":123456789", "\"seed\":18446744073709551615") + "]", 0},
      {"[" + with("\"seed\":123456789", "\"seed\":\"1\"") + "]", 0},
      {"[" + with("\"learned\":2500000", "\"learned\":2.5e6") + "]", 1},
      {"[" + with("\"learned\":2500000", "\"learned\":1.2e10") + "]", 1},
      {"[" + with("\"learned\":2500000", "\"learned\":1.2000000001e10") + "]", 0},
      {"[" + with("\"dictSize\":12024", "\"dictSize\":0") + "]", 0},
      {"[" + with("\"high\":6100", "\"high\":3300") + "]", 0},
      {"[" + with("\"high\":6100", "\"high\":2147483648") + "]", 0},
      {"[" + with("\"high\":6100", "\"high\":6100,\"extra\":[1]") + "]", 1},
      {"[" + with("1007,1007]", "1007]") + "]", 0},
      {"[" + with("1007,1007]", "1007,100001]") + "]", 0},
      {"[" + with("true,false]", "true,1]") + "]", 0},
      {"[" + with("{\"asked\":3,\"correct\":1,\"wrong\":0}]", "{\"asked\":3,\"correct\":1,\"wrong\":3}]") + "]", 0},
      {"[" + with("{\"asked\":3,\"correct\":1,\"wrong\":0}]", "{\"asked\":101,\"correct\":1,\"wrong\":0}]") + "]", 0},
      {"[" + with(",\"low\":1800", "") + "]", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vocabRecordsFromJSON(c.text).size(), c.records) << c.text;
  // A record read with 3.0 or -0 writes back in the plain form.
  EXPECT_EQ(vocabRecordsToJSON(vocabRecordsFromJSON("[" + with("\"seed\":123456789", "\"seed\":-0.0") + "]")),
            "[" + with("\"seed\":123456789", "\"seed\":0") + "]");
}

TEST(VocabRecordsTrim, NewestDayFirstStableAndAtMostSixty) {
  const VocabRecord first = workedRecord("2026-01-02");
  VocabRecord second = workedRecord("2026-01-03");
  VocabRecord third = workedRecord("2026-01-02");
  third.seed = 3;
  // Sorting is by day, newest first, and stable: first and third share 2026-01-02 and keep their
  // order.
  EXPECT_EQ(vocabRecordsTrim(std::vector{first, second, third}), (std::vector{second, first, third}));

  std::vector<VocabRecord> many;
  for (int i = 0; i < 70; ++i) {
    VocabRecord record = first;
    record.seed = i;
    many.push_back(record);
  }
  // Seventy records on one day, one moved later: it leads, the others keep insertion order, and
  // the cut keeps seeds 0 to 58 after it.
  many[65].day = "2026-02-01";
  const auto trimmed = vocabRecordsTrim(many);
  ASSERT_EQ(trimmed.size(), VOCAB_MAX_RECORDS);
  EXPECT_EQ(trimmed[0].seed, 65);
  EXPECT_EQ(trimmed[1].seed, 0);
  EXPECT_EQ(trimmed[59].seed, 58);
}

}  // namespace
}  // namespace tesmel::core
