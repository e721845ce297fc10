/*
 * Checks ReviewScheduler against the shared fixture dictionary: how buildQueue puts due words
 * ahead of new ones, which new words a level or TOEIC mode admits, and when a large backlog
 * becomes a smaller batch. SchedulerTest parses the fixture once per test and wraps buildQueue, so
 * each case gives only states, levels and options and compares plain id lists. Free helpers build
 * graded states due on a chosen day, runs of filler ids and joined lists. Later tests cover
 * dueBatch, dueCount, the unstudied-word checks, permitted levels, a dictionary with a repeated id
 * and the TOEIC mode names.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/word_fixture.h"

namespace tesmel::core {
namespace {

using testing::fillerId;
using Ids = std::vector<std::string>;

// Every queue and count here is computed against this fixed day, so a state due on 2024-06-29 is
// one day overdue and one due on 2024-07-01 is not yet due.
constexpr std::string_view TODAY = "2024-06-30";

class SchedulerTest : public ::testing::Test {
 protected:
  // store_ is declared before scheduler_, so it is built first and already parsed when the
  // scheduler is made from it; value() assumes the fixture parses.
  SchedulerTest() : store_(WordStore::parse(testing::fixtureDictionaryJson()).value()), scheduler_(store_) {}

  // Levels are copied into a vector and passed on as a span; mode, order and seed default to the
  // plain sequential queue, so most tests name only states and levels.
  Ids queue(const std::vector<ReviewState>& states, std::vector<int> levels, ToeicMode mode = ToeicMode::off,
            WordOrder order = WordOrder::sequential, std::uint64_t seed = 0) const {
    return ids(scheduler_.buildQueue(states, std::span<const int>(levels), order, mode, TODAY, seed));
  }

  // Turns the scheduler's word pointers into their ids in the same order, so expected queues can
  // be written as string lists.
  static Ids ids(const std::vector<const Word*>& words) {
    Ids out;
    for (const Word* word : words) out.emplace_back(word->id);
    return out;
  }

  WordStore store_;
  ReviewScheduler scheduler_;
};

// A graded word due on `nextReview`, last seen ten days before today at stability 5.
ReviewState graded(std::string_view id, std::string_view nextReview, std::string_view lastReview = "2024-06-20") {
  // Starts from newReviewState so untouched fields keep their fresh values; only stability,
  // difficulty, interval, reps and lastReview are overwritten, and reps = 1 is what makes the
  // state count as seen.
  ReviewState state = newReviewState(id, DayKey(nextReview));
  state.stability = 5;
  state.difficulty = 5;
  state.interval = 5;
  state.reps = 1;
  state.lastReview = DayKey(lastReview);
  return state;
}

// Half-open range: fillers(5, 25) gives the twenty ids fillerId(5) through fillerId(24).
Ids fillers(int from, int to) {
  Ids out;
  for (int i = from; i < to; ++i) out.push_back(fillerId(i));
  return out;
}

// Takes a by value, so the caller's list stays as it was and the extended copy is returned.
Ids concat(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With no states, the level 3 queue starts with decide and draw before the rest of the level; the
// later tests call these the opening words.
TEST_F(SchedulerTest, OpeningWordsLeadAFreshInstallation) {
  EXPECT_EQ(queue({}, {3}), (Ids{"decide", "draw", "abandon", "accept", "zeal"}));
}

TEST_F(SchedulerTest, OpeningWordStillUnstartedKeepsLeading) {
  // Once decide has a state it is no longer new (it is due only on 2024-07-05), and draw takes the
  // lead; with both graded, the level continues in its usual order.
  EXPECT_EQ(queue({graded("decide", "2024-07-05")}, {3}), (Ids{"draw", "abandon", "accept", "zeal"}));
  EXPECT_EQ(queue({graded("decide", "2024-07-05"), graded("draw", "2024-07-05")}, {3}),
            (Ids{"abandon", "accept", "zeal"}));
}

TEST_F(SchedulerTest, OpeningWordsAreNotAddedToAnotherLevel) {
  // Level 5 has no opening words, so its new words come in plain order.
  EXPECT_EQ(queue({}, {5}), (Ids{"bargain", "cabin", "dawn"}));
}

// In a TOEIC mode the chosen level does not pick the new words: core takes the tagged words of
// every level, and corePlus adds more, seven words against five, even with level 12 passed.
TEST_F(SchedulerTest, ToeicModesTakeTaggedWordsOfEveryLevel) {
  EXPECT_EQ(queue({}, {3}, ToeicMode::core), (Ids{"draw", "May", "accept", "audit", "dawn"}));
  EXPECT_EQ(queue({}, {12}, ToeicMode::corePlus),
            (Ids{"draw", "May", "accept", "bargain", "audit", "zeal", "dawn"}));
}

// A due word is queued even when its level is not chosen: ledger, due yesterday, leads both the
// level 2 queue and the core queue.
TEST_F(SchedulerTest, DueWordsComeFromEveryLevelAndMode) {
  const std::vector<ReviewState> states = {graded("ledger", "2024-06-29")};
  EXPECT_EQ(queue(states, {2}), (Ids{"ledger", "audit"}));
  EXPECT_EQ(queue(states, {2}, ToeicMode::core), (Ids{"ledger", "draw", "May", "accept", "audit", "dawn"}));
}

TEST_F(SchedulerTest, DueWordsMostOverdueFirstThenFileOrder) {
  // Not yet due: "cabin" (tomorrow). Due the same day: "bargain" and "dawn", in file order.
  const std::vector<ReviewState> states = {graded("dawn", "2024-06-29"), graded("bargain", "2024-06-29"),
                                           graded("ledger", "2024-06-27"), graded("cabin", "2024-07-01"),
                                           graded("May", "2024-06-30")};
  // ledger, three days overdue, comes first; bargain and dawn, one day overdue, follow in file
  // order even though dawn's state was given first; May, due today, comes next; cabin, due
  // tomorrow, is left out; and may ends the queue as a new level 1 word.
  EXPECT_EQ(queue(states, {1}), (Ids{"ledger", "bargain", "dawn", "May", "may"}));
}

// Fifty due words is still the ordinary case: states given in reverse come back in filler order,
// since all are due the same day, followed by the new level 5 words.
TEST_F(SchedulerTest, FiftyDueWordsKeepTheNormalQueue) {
  std::vector<ReviewState> states;
  for (int i = 49; i >= 0; --i) states.push_back(graded(fillerId(i), "2024-06-29"));
  EXPECT_EQ(queue(states, {5}), concat(fillers(0, 50), {"bargain", "cabin", "dawn"}));
}

// One more due word, 51 in all, turns the queue into a batch of 50 due words with no new level 5
// words after them.
TEST_F(SchedulerTest, FiftyOneDueWordsMakeAComebackBatch) {
  std::vector<ReviewState> states;
  // Filler 7 is much further overdue (due 2024-03-01) than the others, yet it is the one left out,
  // so the batch is not chosen by days overdue alone.
  for (int i = 50; i >= 0; --i) states.push_back(graded(fillerId(i), i == 7 ? "2024-03-01" : "2024-06-29"));
  // States were pushed from index 50 down to 0, so filler 7 sits at 50 - 7 = 43.
  states[50 - 7].lastReview = "2024-02-20";  // lowest recall: left for a later batch
  Ids expected = fillers(0, 51);
  expected.erase(expected.begin() + 7);
  EXPECT_EQ(queue(states, {5}), expected);
}

// The seed makes the shuffle repeatable: 42 twice gives the same queue and 43 a different one. The
// due word ledger stays first and only the sixty new level 4 fillers move, forming the same set
// once sorted.
TEST_F(SchedulerTest, RandomOrderShufflesOnlyTheNewWords) {
  const std::vector<ReviewState> states = {graded("ledger", "2024-06-29")};
  const Ids first = queue(states, {4}, ToeicMode::off, WordOrder::random, 42);
  EXPECT_EQ(first, queue(states, {4}, ToeicMode::off, WordOrder::random, 42));
  EXPECT_NE(first, queue(states, {4}, ToeicMode::off, WordOrder::random, 43));
  EXPECT_EQ(first.front(), "ledger");
  Ids rest(first.begin() + 1, first.end());
  EXPECT_NE(rest, fillers(0, 60));
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, fillers(0, 60));
  // The opening words still lead after a shuffle.
  const Ids level3 = queue({}, {3}, ToeicMode::off, WordOrder::random, 7);
  EXPECT_EQ(Ids(level3.begin(), level3.begin() + 2), (Ids{"decide", "draw"}));
}

// Ids in excluding are removed before the limit applies: a limit of 20 after excluding f00 to f04
// gives f05 to f24, not fifteen words. Zero and negative limits give an empty batch, and a limit
// above the supply gives all 25 remaining due words.
TEST_F(SchedulerTest, DueBatchExcludesBeforeTheLimit) {
  std::vector<ReviewState> states;
  for (int i = 0; i < 30; ++i) states.push_back(graded(fillerId(i), "2024-06-29"));
  const std::vector<std::string_view> excluding = {"f00", "f01", "f02", "f03", "f04"};
  EXPECT_EQ(ids(scheduler_.dueBatch(states, 20, excluding, TODAY)), fillers(5, 25));
  EXPECT_TRUE(scheduler_.dueBatch(states, 0, {}, TODAY).empty());
  EXPECT_TRUE(scheduler_.dueBatch(states, -3, {}, TODAY).empty());
  EXPECT_EQ(scheduler_.dueBatch(states, 500, excluding, TODAY).size(), 25u);
}

// The state for vanished, an id not in the dictionary, is skipped everywhere: dueCount is 2 for
// May (overdue) and ledger (due today), may is due tomorrow, and the same two make up both the
// queue and the batch.
TEST_F(SchedulerTest, UnknownIdsAreNeitherCountedNorQueued) {
  const std::vector<ReviewState> states = {graded("vanished", "2024-06-01"), graded("May", "2024-06-01"),
                                           graded("may", "2024-07-01"), graded("ledger", "2024-06-30")};
  EXPECT_EQ(scheduler_.dueCount(states, TODAY), 2);
  EXPECT_EQ(queue(states, {7}), (Ids{"May", "ledger"}));
  EXPECT_EQ(ids(scheduler_.dueBatch(states, 50, {}, TODAY)), (Ids{"May", "ledger"}));
}

// Level 2 reports nothing unstudied once audit has a state, and level 13 reports nothing at all.
// After the five core words are graded, core has nothing left but corePlus still does; mode off
// never reports TOEIC words.
TEST_F(SchedulerTest, UnstudiedWords) {
  EXPECT_TRUE(scheduler_.hasUnstudiedWords(2, {}));
  EXPECT_FALSE(scheduler_.hasUnstudiedWords(2, std::vector<ReviewState>{graded("audit", "2024-07-01")}));
  EXPECT_FALSE(scheduler_.hasUnstudiedWords(13, {}));
  EXPECT_FALSE(scheduler_.hasUnstudiedToeicWords(ToeicMode::off, {}));
  std::vector<ReviewState> cores;
  for (const std::string_view id : {"May", "accept", "draw", "audit", "dawn"}) cores.push_back(graded(id, "2024-07-01"));
  EXPECT_FALSE(scheduler_.hasUnstudiedToeicWords(ToeicMode::core, cores));
  EXPECT_TRUE(scheduler_.hasUnstudiedToeicWords(ToeicMode::corePlus, cores));
}

TEST_F(SchedulerTest, PermittedLevelsAreThoseOfTheDictionary) {
  const auto levels = scheduler_.permittedLevels();
  // Only levels that occur in the dictionary are listed, in ascending order; there is no level 6.
  EXPECT_EQ(std::vector<int>(levels.begin(), levels.end()), (std::vector<int>{1, 2, 3, 4, 5, 7}));
}

// Two entries share the id dup, and the store keeps the later one (level 2). The queue follows it:
// dup appears once, as the store's pointer, then other as a new word even though no levels are
// passed (nullopt). The one dup state is counted once.
TEST(ReviewScheduler, RepeatedIdTakesTheLaterEntryLikeTheStore) {
  const std::string json = "[" + testing::fixtureEntryJson("dup", 1, "") + "," + testing::fixtureEntryJson("other", 1, "") +
                           "," + testing::fixtureEntryJson("dup", 2, "") + "]";
  const WordStore store = WordStore::parse(json).value();
  const ReviewScheduler scheduler(store);
  const std::vector<ReviewState> states = {graded("dup", "2024-06-01")};
  const auto queue = scheduler.buildQueue(states, std::nullopt, WordOrder::sequential, ToeicMode::off, TODAY);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0], store.word("dup"));
  EXPECT_EQ(queue[0]->level, 2);
  EXPECT_EQ(queue[1]->id, "other");  // the earlier "dup" is shadowed, as in every lookup
  EXPECT_EQ(scheduler.dueCount(states, TODAY), 1);
}

// Each mode has its own label; off has no bands, core one and corePlus two. toeicModeNamed inverts
// toeicModeName for every mode in TOEIC_MODES and refuses the capitalised "Core".
TEST(ToeicModes, NamesLabelsAndBands) {
  EXPECT_EQ(toeicModeLabel(ToeicMode::off), "レベル別");
  EXPECT_EQ(toeicModeLabel(ToeicMode::core), "TOEIC 必須");
  EXPECT_EQ(toeicModeLabel(ToeicMode::corePlus), "TOEIC 必須＋上級");
  EXPECT_FALSE(toeicBands(ToeicMode::off));
  EXPECT_EQ(toeicBands(ToeicMode::core)->size(), 1u);
  EXPECT_EQ(toeicBands(ToeicMode::corePlus)->size(), 2u);
  for (const ToeicMode mode : TOEIC_MODES) EXPECT_EQ(toeicModeNamed(toeicModeName(mode)), mode);
  EXPECT_FALSE(toeicModeNamed("Core"));
}

}  // namespace
}  // namespace tesmel::core
