// The shell against a real progress file. Store work is queued and run when the test
// says, so a test can look at the shell while a write is still in flight.
#include "engine/app/shell.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/core/day.h"
#include "engine/core/review.h"
#include "tests/support/paths.h"

namespace tesmel::app {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// 2024-03-10 at noon, local time.
core::Moment noon() {
  std::tm parts{};
  parts.tm_year = 124;
  parts.tm_mon = 2;
  parts.tm_mday = 10;
  parts.tm_hour = 12;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

void execSql(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

core::ReviewState stored(const std::string& id, const core::DayKey& next, std::int64_t reps = 2) {
  core::ReviewState state = core::newReviewState(id, "2024-03-01");
  state.reps = reps;
  state.interval = 3;
  state.stability = 3;
  state.difficulty = 5;
  state.lastReview = "2024-03-01";
  state.nextReview = next;
  state.updatedAt = 1'700'000'000;
  return state;
}

class ShellTest : public testing::Test {
 protected:
  // Opens the shell over the progress file as it is now.
  void open() {
    auto words = core::WordStore::loadFile(test::sampleDictionary());
    ASSERT_TRUE(words) << words.error();
    auto progress = store::ProgressStore::open(path_);
    ASSERT_TRUE(progress) << progress.error();
    auto states = progress->all();
    ASSERT_TRUE(states) << states.error();
    shell_.reset();
    shell_.emplace(
        std::move(*words), std::move(*progress), std::move(*states),
        [this](std::function<void()> work, std::function<void()> then) {
          jobs_.emplace_back(std::move(work), std::move(then));
        },
        [this](std::string_view message) { banner_.emplace_back(message); }, noon);
  }

  void seed(std::vector<core::ReviewState> states) {
    auto progress = store::ProgressStore::open(path_);
    ASSERT_TRUE(progress) << progress.error();
    ASSERT_TRUE(progress->put(states));
  }

  // Runs every queued store job and its continuation, in order.
  void drain() {
    while (!jobs_.empty()) {
      auto [work, then] = std::move(jobs_.front());
      jobs_.pop_front();
      work();
      then();
    }
  }

  std::vector<core::ReviewState> storedStates() {
    auto progress = store::ProgressStore::open(path_);
    auto states = progress->all();
    return states ? *states : std::vector<core::ReviewState>{};
  }

  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / "progress.sqlite3";
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
  std::vector<std::string> banner_;
  std::optional<Shell> shell_;
};

TEST_F(ShellTest, StateForCreatesOneStateDueTodayAndStoresNothing) {
  open();
  const core::ReviewState& first = shell_->stateFor("light");
  EXPECT_EQ(first.nextReview, "2024-03-10");
  EXPECT_EQ(first.reps, 0);
  core::ReviewState changed = shell_->stateFor("light");
  EXPECT_EQ(&shell_->stateFor("light"), &first);
  EXPECT_EQ(changed, first);
  drain();
  EXPECT_THAT(storedStates(), IsEmpty());
  EXPECT_FALSE(shell_->hasStudied("light"));
}

TEST_F(ShellTest, HasStudiedNeedsOneRepetitionAndCreatesNothing) {
  seed({stored("go", "2024-03-12", 1), stored("time", "2024-03-12", 0)});
  open();
  EXPECT_TRUE(shell_->hasStudied("go"));
  EXPECT_FALSE(shell_->hasStudied("time"));
  EXPECT_FALSE(shell_->hasStudied("light"));
  EXPECT_EQ(shell_->states().size(), 2u);
}

TEST_F(ShellTest, AGradeIsKeptAtOnceAndWrittenAsOneRowAfterwards) {
  open();
  core::ReviewState state = shell_->stateFor("light");
  core::applyRating(core::Rating::good, state, "2024-03-10", 1'710'000'000);
  shell_->onGraded(state);
  // Kept before the write has happened.
  EXPECT_EQ(shell_->stateFor("light"), state);
  EXPECT_TRUE(shell_->hasStudied("light"));
  ASSERT_EQ(shell_->states().size(), 1u);
  EXPECT_THAT(storedStates(), IsEmpty());
  ASSERT_EQ(jobs_.size(), 1u);
  drain();
  EXPECT_THAT(storedStates(), ElementsAre(state));
  EXPECT_THAT(banner_, IsEmpty());
}

TEST_F(ShellTest, AFailedGradeWriteShowsTheBannerAndKeepsTheGrade) {
  open();
  execSql(path_, "DROP TABLE states");
  core::ReviewState state = shell_->stateFor("go");
  core::applyRating(core::Rating::again, state, "2024-03-10", 1'710'000'000);
  shell_->onGraded(state);
  drain();
  EXPECT_THAT(banner_, ElementsAre("採点を保存できませんでした。空き容量を確認してください。"));
  EXPECT_EQ(shell_->stateFor("go"), state);
}

TEST_F(ShellTest, NextBatchGivesDueWordsNotYetServedUpToTheLimit) {
  seed({stored("go", "2024-03-05"), stored("time", "2024-03-08"), stored("good", "2024-03-10"),
        stored("book", "2024-03-11")});
  open();
  auto ids = [](const std::vector<const core::Word*>& words) {
    std::vector<std::string_view> out;
    for (const auto* word : words) out.push_back(word->id);
    return out;
  };
  std::vector<std::string_view> served = {"time"};
  auto batch = ids(shell_->nextBatch(served, 50));
  EXPECT_EQ(batch.size(), 2u);
  EXPECT_THAT(batch, testing::UnorderedElementsAre("go", "good"));
  EXPECT_EQ(ids(shell_->nextBatch({}, 1)).size(), 1u);
  std::vector<std::string_view> all = {"go", "time", "good"};
  EXPECT_THAT(ids(shell_->nextBatch(all, 20)), IsEmpty());
}

TEST_F(ShellTest, SettingsReadTheirDefaultsAndStoredValues) {
  open();
  EXPECT_TRUE(shell_->settings().quizIntroShown) << "true until read";
  bool done = false;
  shell_->loadSettings([&done] { done = true; });
  drain();
  ASSERT_TRUE(done);
  const ShellSettings& defaults = shell_->settings();
  EXPECT_DOUBLE_EQ(defaults.speechRate, 0.42);
  EXPECT_EQ(defaults.selectedLevel, 3);
  EXPECT_TRUE(defaults.sectionsExpandedByDefault);
  EXPECT_EQ(defaults.toeicMode, "off");
  EXPECT_FALSE(defaults.quizEnabled);
  EXPECT_FALSE(defaults.quizIntroShown);

  ASSERT_TRUE(shell_->setSilent(SilentSetting::speechRate, 0.55));
  ASSERT_TRUE(shell_->setSilent(SilentSetting::selectedLevel, 7.0));
  ASSERT_TRUE(shell_->setSilent(SilentSetting::toeicMode, std::string("corePlus")));
  ASSERT_TRUE(shell_->setSilent(SilentSetting::sectionsExpandedByDefault, false));
  shell_->setQuizEnabled(true);
  drain();
  open();
  shell_->loadSettings([] {});
  drain();
  const ShellSettings& read = shell_->settings();
  EXPECT_DOUBLE_EQ(read.speechRate, 0.55);
  EXPECT_EQ(read.selectedLevel, 7);
  EXPECT_EQ(read.toeicMode, "corePlus");
  EXPECT_FALSE(read.sectionsExpandedByDefault);
  EXPECT_TRUE(read.quizEnabled);
  EXPECT_TRUE(read.quizIntroShown) << "switching the check on marks the introduction as shown";
}

TEST_F(ShellTest, ASilentSettingRefusesAValueItCannotTake) {
  open();
  struct Case {
    SilentSetting setting;
    store::MetaValue value;
  };
  const Case cases[] = {{SilentSetting::speechRate, std::string("fast")},
                        {SilentSetting::speechRate, -1.0},
                        {SilentSetting::selectedLevel, 2.5},
                        {SilentSetting::toeicMode, std::string("all")},
                        {SilentSetting::sectionsExpandedByDefault, 1.0}};
  for (const Case& c : cases) EXPECT_FALSE(shell_->setSilent(c.setting, c.value));
  EXPECT_THAT(jobs_, IsEmpty()) << "nothing is written";
}

TEST_F(ShellTest, AFailedWriteOfASilentSettingIsNotReportedButOfTheCheckIs) {
  open();
  shell_->loadSettings([] {});
  drain();
  execSql(path_, "DROP TABLE meta");
  ASSERT_TRUE(shell_->setSilent(SilentSetting::selectedLevel, 5.0));
  drain();
  EXPECT_THAT(banner_, IsEmpty());
  EXPECT_EQ(shell_->settings().selectedLevel, 5) << "the choice still takes effect";
  shell_->setQuizEnabled(true);
  drain();
  EXPECT_THAT(banner_, ElementsAre("設定を保存できませんでした。", "設定を保存できませんでした。"));
}

TEST_F(ShellTest, MarkingTheIntroductionShownTwiceWritesOnce) {
  open();
  shell_->loadSettings([] {});
  drain();
  shell_->markQuizIntroShown();
  EXPECT_EQ(jobs_.size(), 1u);
  shell_->markQuizIntroShown();
  EXPECT_EQ(jobs_.size(), 1u);
  drain();
}

TEST_F(ShellTest, ResetClearsProgressAndRecordsButKeepsOtherSettings) {
  seed({stored("go", "2024-03-05"), stored("time", "2024-03-08")});
  {
    auto progress = store::ProgressStore::open(path_);
    ASSERT_TRUE(progress->setMeta("vocabSizeRecords", std::string("[{\"estimate\":1000}]")));
    ASSERT_TRUE(progress->setMeta("speechRate", 0.5));
    ASSERT_TRUE(progress->setMeta("selectedLevel", 6.0));
    ASSERT_TRUE(progress->setMeta("syncCursorWord", std::string("go")));
  }
  open();
  shell_->stateFor("light");
  std::optional<Status> result;
  shell_->resetProgress([&result](Status status) { result = status; });
  EXPECT_EQ(shell_->states().size(), 2u) << "nothing changes before the store has answered";
  drain();
  ASSERT_TRUE(result && result->ok());
  EXPECT_THAT(shell_->states(), IsEmpty());
  EXPECT_FALSE(shell_->hasStudied("go"));
  EXPECT_THAT(storedStates(), IsEmpty());
  auto progress = store::ProgressStore::open(path_);
  EXPECT_EQ(std::get<std::string>(*progress->meta("vocabSizeRecords", std::string("absent"))), "absent");
  EXPECT_EQ(std::get<double>(*progress->meta("speechRate", 0.0)), 0.5);
  EXPECT_EQ(std::get<double>(*progress->meta("selectedLevel", 0.0)), 6.0);
  EXPECT_EQ(std::get<std::string>(*progress->meta("syncCursorWord", std::string())), "go");
}

TEST_F(ShellTest, AFailedResetSaysSoAndShowsWhatTheStoreHolds) {
  seed({stored("go", "2024-03-05")});
  open();
  execSql(path_, "DROP TABLE meta");
  std::optional<Status> result;
  shell_->resetProgress([&result](Status status) { result = status; });
  drain();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok());
  EXPECT_THAT(shell_->states(), IsEmpty()) << "the states were cleared before the records failed";
}

// A re-read after a sync pass takes what another connection wrote, but a grade made
// after the read was taken, whose write is still queued, keeps its place.
TEST_F(ShellTest, AReloadTakesTheStoreButKeepsAGradeStillBeingWritten) {
  seed({stored("go", "2024-03-05"), stored("time", "2024-03-08")});
  open();
  core::ReviewState synced = stored("go", "2024-03-20", 5);
  synced.updatedAt += 60;
  core::ReviewState arrived = stored("light", "2024-03-21");
  seed({synced, arrived});  // what a pass saved through its own connection

  std::optional<Status> result;
  shell_->reloadProgress([&result](Status status) { result = status; });
  ASSERT_EQ(jobs_.size(), 1u);
  auto [read, apply] = std::move(jobs_.front());
  jobs_.pop_front();
  read();
  core::ReviewState grade = shell_->stateFor("time");
  core::applyRating(core::Rating::good, grade, "2024-03-10", 1'710'000'000);
  shell_->onGraded(grade);
  apply();
  ASSERT_TRUE(result && result->ok());
  EXPECT_THAT(shell_->states(), ElementsAre(synced, arrived, grade));

  drain();  // the grade's write is done: a second re-read finds it in the store
  shell_->reloadProgress([](Status) {});
  drain();
  EXPECT_THAT(shell_->states(), ElementsAre(synced, arrived, grade));
  EXPECT_THAT(storedStates(), ElementsAre(synced, arrived, grade));
}

}  // namespace
}  // namespace tesmel::app
