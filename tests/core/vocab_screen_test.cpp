/*
 * Tests the vocabulary screen's helpers: which reviewed rows count as learned and at what recall,
 * the progress snapshot against a dictionary, the card state chosen from a record and counts, how
 * raw values are rounded for display, the headline and breakdown, answer kinds and per-level
 * tallies, and the newest-first list of records. Raw values count ten-thousandths of a word, as
 * the learned sums show: a recall of 1 adds 10,000. The entry and studied helpers build minimal
 * words and states around TODAY.
 */
#include "engine/core/vocab_screen.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/comeback.h"
#include "engine/core/day.h"

namespace tesmel::core {
namespace {

constexpr const char* TODAY = "2024-06-30";

Word entry(std::string_view id, int level) {
  Word word;
  word.id = id;
  word.word = id;
  word.level = level;
  word.gloss = "【名】机";
  return word;
}

// Each state is due on TODAY with interval 1 and difficulty 5; only reps, stability and the last
// review differ between cases.
ReviewState studied(std::string id, std::int64_t reps, double stability, std::optional<DayKey> lastReview) {
  ReviewState state = newReviewState(id, TODAY);
  state.stability = stability;
  state.difficulty = 5;
  state.interval = 1;
  state.reps = reps;
  state.lastReview = std::move(lastReview);
  return state;
}

constexpr VocabPerLevel<bool> NONE_MEASURABLE{};
// Only the second flag is set, so exactly one level is measurable; NONE_MEASURABLE
// value-initialises every flag to false.
constexpr VocabPerLevel<bool> SOME_MEASURABLE{false, true};

// A row counts when reps is at least 1 and its id is in the dictionary, and only an id's first
// such row counts; ids come out in row order, each paired index by index with its recall on TODAY.
TEST(VocabLearnedFrom, OnlyFirstRowsOfDictionaryWordsWithReviews) {
  const VocabIDSet dictionary{"a", "b", "c", "d"};
  ReviewState noMemory = studied("d", 1, std::nan(""), "2024-06-01");
  noMemory.interval = 0;
  const std::vector<ReviewState> rows = {
      studied("x", 3, 5, "2024-06-20"),         // not in the dictionary
      studied("b", 0, 5, "2024-06-20"),         // never reviewed
      studied("c", 2, 2.3065, "2024-06-27"),    // 0.88094796
      studied("a", 1, 5, std::nullopt),         // no last review: 1
      studied("c", 4, 5, "2024-06-29"),         // a second row of c
      noMemory,                                 // 0, still studied
  };
  const VocabLearned learned = vocabLearnedFrom(rows, dictionary, TODAY);
  EXPECT_EQ(std::vector<std::string_view>(learned.ids.begin(), learned.ids.end()),
            (std::vector<std::string_view>{"c", "a", "d"}));
  EXPECT_EQ(learned.probabilities, (std::vector<double>{0.88094796, 1.0, 0.0}));
}

TEST(VocabProgress, SnapshotOfRowsAgainstTheDictionary) {
  const std::vector<Word> words = {entry("a", 1), entry("b", 1), entry("c", 2), entry("a", 3),
                                   entry("d", 12), entry("e", 0)};
  const std::vector<ReviewState> rows = {studied("c", 2, 2.3065, "2024-06-27"), studied("a", 1, 5, std::nullopt),
                                         studied("zz", 1, 5, std::nullopt), studied("b", 0, 5, std::nullopt)};
  const VocabProgress progress = vocabProgress(words, rows, TODAY);
  EXPECT_EQ(progress.day, TODAY);
  EXPECT_EQ(progress.learnedIDs, (VocabIDSet{"a", "c"}));
  // c's recall 0.88094796 gives 8,809 units, and a, with no last review, has recall 1 and gives
  // 10,000: 18,809 in all.
  EXPECT_EQ(progress.learned, 18'809);
  EXPECT_EQ(progress.dictSize, 4);  // a (level 1), b, c and d; the second a and e do not count
  // Level 1 keeps b, level 2 loses c to learning and level 12 keeps d; the repeated a at level 3
  // is not counted, being that id's second entry.
  const VocabPerLevel<std::int64_t> unlearned{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(progress.unlearned, unlearned);
  // The same snapshot from the prepared dictionary, learned ids in the rows' order.
  const VocabProgress prepared = vocabProgress(VocabDictionary(words), rows, TODAY);
  EXPECT_EQ(std::vector<std::string_view>(prepared.learnedIDs.begin(), prepared.learnedIDs.end()),
            (std::vector<std::string_view>{"c", "a"}));
  EXPECT_EQ(prepared.learned, progress.learned);
  EXPECT_EQ(prepared.unlearned, unlearned);
  EXPECT_EQ(prepared.dictSize, 4);
}

// Past a thousand rows the places and the probabilities are found side by side; the
// result must be what one pass over the rows gives.
TEST(VocabProgress, ManyRowsAsOnePassGives) {
  // Levels run as i % 13, so every thirteenth entry has level 0 and sits in no level's count.
  std::vector<std::string> ids;
  for (int i = 0; i < 3'000; ++i) ids.push_back("w" + std::to_string(i));
  std::vector<Word> words;
  for (std::size_t i = 0; i < ids.size(); ++i) words.push_back(entry(ids[i], static_cast<int>(i % 13)));  // 0: no level
  std::vector<ReviewState> rows;
  // (i * 13) % 3,500 reaches w3000 to w3499, which the dictionary lacks, every 11th row takes an x
  // id, and 5,000 rows over at most 3,500 w ids force repeats.
  for (int i = 0; i < 5'000; ++i) {
    // Repeats, ids outside the dictionary and rows never reviewed among the others.
    const std::string id = i % 11 == 0 ? "x" + std::to_string(i) : "w" + std::to_string((i * 13) % 3'500);
    // Every 17th row has no last review; the others were last reviewed 0 to 399 days before TODAY.
    const std::optional<DayKey> last = i % 17 == 0 ? std::nullopt : std::optional(addDays(TODAY, -(i % 400)));
    // reps = i % 5 leaves a fifth of the rows unreviewed; stability climbs from 0.5 in steps of
    // 0.37.
    rows.push_back(studied(id, i % 5, 0.5 + (i % 300) * 0.37, last));
  }
  std::vector<std::string_view> wantIDs;
  std::vector<double> wantProbabilities;
  VocabPerLevel<std::int64_t> wantUnlearned = vocabLevelSizes(words);
  const VocabIDSet dictionary(ids.begin(), ids.end());
  VocabIDSet seen;
  // Reference pass in row order: skip unreviewed rows, unknown ids and ids already in seen, then
  // record the dictionary's own id view and the recall, and take the word off its level's
  // unlearned count unless its level is 0.
  for (const ReviewState& row : rows) {
    if (row.reps < 1 || !dictionary.contains(row.wordID) || !seen.insert(row.wordID)) continue;
    wantIDs.push_back(*dictionary.find(row.wordID));
    wantProbabilities.push_back(recallNow(row, TODAY));
    const int level = words[*dictionary.indexOf(row.wordID)].level;
    if (level != 0) --wantUnlearned[level - 1];
  }
  // Makes sure the reference yields over a thousand learned ids, so the comparisons below cover a
  // large input and not only a small one.
  ASSERT_GT(wantIDs.size(), 1'000U);

  const VocabLearned learned = vocabLearnedFrom(rows, dictionary, TODAY);
  EXPECT_EQ(std::vector<std::string_view>(learned.ids.begin(), learned.ids.end()), wantIDs);
  EXPECT_EQ(learned.probabilities, wantProbabilities);
  const VocabDictionary prepared(words);
  for (const VocabProgress& progress : {vocabProgress(words, rows, TODAY), vocabProgress(prepared, rows, TODAY)}) {
    EXPECT_EQ(std::vector<std::string_view>(progress.learnedIDs.begin(), progress.learnedIDs.end()), wantIDs);
    EXPECT_EQ(progress.learnedIDs.begin()->data(), wantIDs[0].data());  // views of the entries' ids
    EXPECT_EQ(progress.learned, vocabLearnedPart(wantProbabilities));
    EXPECT_EQ(progress.unlearned, wantUnlearned);
  }
}

// The kind is allLearned whenever no unstudied word remains, measured when a record exists and
// words remain, and before otherwise.
TEST(VocabCardState, TableOfConditions) {
  using K = VocabCardKind;
  const struct {
    bool hasRecord;
    std::int64_t unlearnedTotal;
    std::int64_t learned;
    VocabPerLevel<bool> measurable;
    VocabCardState state;
  } cases[] = {
      // No record, A = 0, nothing unstudied: all learned, no button, no detail.
      {false, 0, 0, NONE_MEASURABLE, {K::allLearned, true, false, false, false, true}},
      {true, 0, 5, SOME_MEASURABLE, {K::allLearned, true, false, true, false, true}},
      {true, 10, 0, SOME_MEASURABLE, {K::measured, true, true, true, false, true}},
      {true, 10, 0, NONE_MEASURABLE, {K::measured, true, false, true, false, true}},
      {false, 10, 0, SOME_MEASURABLE, {K::before, false, true, false, true, true}},
      {false, 10, 5, NONE_MEASURABLE, {K::before, true, false, false, false, true}},
      // No record, A = 0, unstudied words that all lack a question: hidden.
      {false, 10, 0, NONE_MEASURABLE, {K::before, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vocabCardState(c.hasRecord, c.unlearnedTotal, c.learned, c.measurable), c.state)
        << c.hasRecord << " " << c.unlearnedTotal << " " << c.learned;
  }
  // SOME_MEASURABLE marks a single level, and that is enough.
  EXPECT_TRUE(vocabCanMeasure(SOME_MEASURABLE));
  EXPECT_FALSE(vocabCanMeasure(NONE_MEASURABLE));
}

// Below 10 words (99,999 units), zero, negative and NaN show nothing. Values round half up to tens
// below 1,000 words and to hundreds from there: 149,999 gives 10, 150,000 gives 20, 9,950,000
// gives 1,000 and 10,500,000 gives 1,100. The fraction of a unit is dropped, so 150,000.9 shows as
// 20.
TEST(VocabShown, DisplayRoundingTable) {
  const struct {
    double raw;
    std::optional<std::int64_t> shown;
  } cases[] = {
      {99'999, std::nullopt},  {100'000, 10},         {149'999, 10},       {150'000, 20},
      {9'949'999, 990},        {9'950'000, 1'000},    {10'000'000, 1'000}, {10'499'999, 1'000},
      {10'500'000, 1'100},     {0, std::nullopt},     {-5, std::nullopt},  {std::nan(""), std::nullopt},
      {150'000.9, 20},         {34'361'110, 3'400},   {12'000'000'000, 1'200'000},
  };
  for (const auto& c : cases) EXPECT_EQ(vocabShown(c.raw), c.shown) << c.raw;
}

TEST(VocabHeadline, RangeLabels) {
  // An estimate of 200 words with a low of only 5 words, too small to show, gives an upTo range
  // from 0 to the high of 300.
  EXPECT_EQ(vocabHeadline(2'000'000, 50'000, 3'000'000),
            (VocabHeadline{200, {VocabRangeKind::upTo, 0, 300}}));
  // An estimate of 6 words is too small to show, so there is neither a number nor a range.
  EXPECT_EQ(vocabHeadline(60'000, 50'000, 90'000), (VocabHeadline{std::nullopt, {VocabRangeKind::none, 0, 0}}));
  // The worked estimate.
  EXPECT_EQ(vocabHeadline(34'361'110, 17'701'110, 61'091'110),
            (VocabHeadline{3'400, {VocabRangeKind::between, 1'800, 6'100}}));
}

TEST(VocabBreakdown, EachPartRoundedOnItsOwn) {
  // A 250 and B 3,200: their sum differs from the shown estimate 3,400.
  EXPECT_EQ(vocabBreakdown(34'361'110, 2'500'000), (VocabBreakdown{250, 3'200}));
  // With the estimate equal to A, B is 0 and shows nothing.
  EXPECT_EQ(vocabBreakdown(2'500'000, 2'500'000), (VocabBreakdown{250, std::nullopt}));
  // A of 5 words shows nothing, while B = 1,950,000 units (195 words) shows as 200.
  EXPECT_EQ(vocabBreakdown(2'000'000, 50'000), (VocabBreakdown{std::nullopt, 200}));
}

TEST(VocabAnswers, KindsAndTallies) {
  QuizQuestion question;
  question.correctIndex = 2;
  // A choice is correct only when it equals correctIndex exactly: 2.5, an index out of range such
  // as 7, and NaN are all wrong.
  EXPECT_EQ(vocabAnswerKind(question, QuizAnswer::choice(2)), VocabAnswerKind::correct);
  EXPECT_EQ(vocabAnswerKind(question, QuizAnswer::choice(1)), VocabAnswerKind::wrong);
  EXPECT_EQ(vocabAnswerKind(question, QuizAnswer::choice(2.5)), VocabAnswerKind::wrong);
  EXPECT_EQ(vocabAnswerKind(question, QuizAnswer::choice(7)), VocabAnswerKind::wrong);
  EXPECT_EQ(vocabAnswerKind(question, QuizAnswer::choice(std::nan(""))), VocabAnswerKind::wrong);
  EXPECT_EQ(vocabAnswerKind(question, QuizAnswer::dontKnow()), VocabAnswerKind::dontKnow);

  using A = VocabAnswerKind;
  // Levels 13 and 0 fall outside 1 to 12, so their answers are dropped; a dontKnow counts as asked
  // but neither correct nor wrong, so level 1's three answers give {3, 1, 1}.
  const std::vector<int> levels = {1, 1, 1, 13, 0, 12, 2, 2};
  const std::vector<A> answers = {A::correct, A::wrong, A::dontKnow, A::correct, A::correct, A::wrong, A::dontKnow};
  VocabPerLevel<VocabTally> expected{};
  expected[0] = {3, 1, 1};
  expected[11] = {1, 0, 1};
  expected[1] = {1, 0, 0};  // the last item is not answered yet
  EXPECT_EQ(vocabTallies(levels, answers), expected);
  // With no levels, no answer can be placed, so every tally stays zero.
  EXPECT_EQ(vocabTallies({}, answers), VocabPerLevel<VocabTally>{});
}

VocabRecord recordOn(std::string day, std::int64_t seed) {
  VocabRecord record;
  record.day = std::move(day);
  record.seed = seed;
  // dictSize is 1 so that each record has a nonzero dictionary size.
  record.dictSize = 1;
  return record;
}

// vocabRecordsWith returns a new list and leaves stored as it was; a record for a day already
// present replaces that day's entry.
TEST(VocabRecordsWith, OneRecordPerDayNewestFirst) {
  const std::vector<VocabRecord> stored = {recordOn("2026-01-03", 1), recordOn("2026-01-02", 2)};
  const std::vector<VocabRecord> before = stored;
  EXPECT_EQ(vocabRecordsWith(stored, recordOn("2026-01-03", 3)),
            (std::vector{recordOn("2026-01-03", 3), recordOn("2026-01-02", 2)}));
  EXPECT_EQ(stored, before);

  // Sixty days fill the list; adding a newer day puts it first and drops the oldest, so the size
  // stays at VOCAB_MAX_RECORDS.
  std::vector<VocabRecord> full;
  for (int day = 0; day < 60; ++day) full.push_back(recordOn(addDays("2026-01-01", day), day));
  full = vocabRecordsTrim(full);
  const auto added = vocabRecordsWith(full, recordOn("2026-04-01", 99));
  ASSERT_EQ(added.size(), VOCAB_MAX_RECORDS);
  EXPECT_EQ(added.front().seed, 99);
  EXPECT_EQ(added.back().day, "2026-01-02");  // the oldest day is dropped
}

}  // namespace
}  // namespace tesmel::core
