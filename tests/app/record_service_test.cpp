// The Levels and Stats figures from the sample dictionary and a few states.
#include "engine/app/record_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/review.h"
#include "tests/support/paths.h"

namespace tesmel::app {
namespace {

using testing::ElementsAre;

// Gives a state reviewed once: newReviewState supplies the other fields, then reps becomes 1 and
// the last and next days are set, which is the shape the figures below count as studied.
core::ReviewState reviewed(const std::string& id, const core::DayKey& last, const core::DayKey& next) {
  core::ReviewState state = core::newReviewState(id, last);
  state.reps = 1;
  state.lastReview = last;
  state.nextReview = next;
  return state;
}

// EXPECT_TRUE is used because ASSERT_* can only return from a void function; the failure message
// carries the loader's error.
core::WordStore sampleWords() {
  auto words = core::WordStore::loadFile(test::sampleDictionary());
  EXPECT_TRUE(words) << words.error();
  return std::move(*words);
}

class RecordServiceTest : public testing::Test {
 protected:
  core::WordStore words_ = sampleWords();
};

TEST_F(RecordServiceTest, EveryLevelCountsItsEntriesAndItsStudiedWords) {
  // With no states, each row must follow words_.levels() in order, count that level's dictionary
  // entries and report nothing studied.
  const auto empty = levelProgress(words_, {});
  ASSERT_EQ(empty.size(), words_.levels().size());
  for (std::size_t i = 0; i < empty.size(); ++i) {
    EXPECT_EQ(empty[i].level, words_.levels()[i]);
    EXPECT_EQ(empty[i].entries, static_cast<std::int64_t>(words_.words(empty[i].level).size()));
    EXPECT_EQ(empty[i].studied, 0);
  }
  const int level = words_.word("go")->level;
  // A state of a word the dictionary lacks is not counted anywhere.
  const std::vector<core::ReviewState> states = {reviewed("go", "2024-03-09", "2024-03-12"),
                                                 reviewed("no-such-word", "2024-03-09", "2024-03-12")};
  // Only the level of "go" may show 1 studied; the state for the unknown id adds to no level at
  // all.
  for (const LevelProgress& row : levelProgress(words_, states)) EXPECT_EQ(row.studied, row.level == level ? 1 : 0);
}

TEST_F(RecordServiceTest, ALevelListsItsWordsInDictionaryOrderWithStudiedMarks) {
  const int level = words_.word("go")->level;
  const std::vector<core::ReviewState> states = {reviewed("go", "2024-03-09", "2024-03-12")};
  const auto rows = levelWords(words_, states, level);
  const auto entries = words_.words(level);
  ASSERT_EQ(rows.size(), entries.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].word, entries[i]);
    // Rows keep the dictionary's order for the level, and only "go" carries a studied mark.
    EXPECT_EQ(rows[i].studied, rows[i].word->id == "go") << rows[i].word->id;
  }
  EXPECT_TRUE(levelWords(words_, states, 99).empty()) << "a level the dictionary lacks";
}

TEST_F(RecordServiceTest, TheStatsOfAnEmptyAndOfAStudiedRecord) {
  // On 2024-03-10 the activity window spans 30 days back to 2024-02-10, that is 20 days of the
  // leap-year February plus 10 of March, while the forecast starts on the day itself.
  const StatsView empty = statsView(words_, {}, "2024-03-10");
  EXPECT_EQ(empty.studied, 0);
  EXPECT_EQ(empty.streak, 0);
  EXPECT_EQ(empty.waiting, 0);
  ASSERT_EQ(empty.activity.size(), 30u);
  EXPECT_EQ(empty.activity.front().date, "2024-02-10");
  EXPECT_EQ(empty.activity.back().date, "2024-03-10");
  ASSERT_EQ(empty.forecast.size(), 30u);
  EXPECT_EQ(empty.forecast.front().date, "2024-03-10");

  // go was reviewed today, time yesterday and good on 2024-03-01, so the streak is the 2
  // consecutive days ending today; waiting is 1, good, whose next day 2024-03-03 is before today;
  // time's and go's next days give the first two forecast entries 1 each.
  const std::vector<core::ReviewState> states = {reviewed("go", "2024-03-10", "2024-03-11"),
                                                 reviewed("time", "2024-03-09", "2024-03-10"),
                                                 reviewed("good", "2024-03-01", "2024-03-03")};
  const StatsView view = statsView(words_, states, "2024-03-10");
  EXPECT_EQ(view.studied, 3);
  EXPECT_EQ(view.streak, 2);
  EXPECT_EQ(view.waiting, 1) << "due today is not waiting";
  EXPECT_EQ(view.activity.back().count, 1);
  EXPECT_THAT((std::vector<std::int64_t>{view.forecast[0].count, view.forecast[1].count}), ElementsAre(1, 1));
  std::int64_t studied = 0;
  // The per-level rows inside the view must add up to the same 3 studied words.
  for (const LevelProgress& row : view.levels) studied += row.studied;
  EXPECT_EQ(studied, 3);
}

}  // namespace
}  // namespace tesmel::app
