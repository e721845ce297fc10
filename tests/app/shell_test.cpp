// The shell against a real progress file. Store work is queued and run when the test
// says, so a test can look at the shell while a write is still in flight.
#include "engine/app/shell.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/core/day.h"
#include "engine/core/review.h"
#include "engine/core/vocab_size.h"
#include "tests/support/paths.h"

namespace tesmel::app {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// 2024-03-10 at noon, local time.
core::Moment noon() {
  // Fills broken-down local time: tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give
  // 2024 and March; tm_isdst -1 lets mktime decide daylight saving so the hour stays 12.
  std::tm parts{};
  parts.tm_year = 124;
  parts.tm_mon = 2;
  parts.tm_mday = 10;
  parts.tm_hour = 12;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

// Opens a second connection to the file, so the change lands beside the shell's own connection;
// tests use it to rename or drop tables under the shell.
void execSql(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A state as a store would hold it: last reviewed 2024-03-01 with interval 3, stability 3,
// difficulty 5 and a fixed updatedAt that tests compare against to see whether a row was written
// again.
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
    // A second open() in one test destroys the previous shell first, closing its store before the
    // new one reads.
    shell_.reset();
    shell_.emplace(
        std::move(*words), std::move(*progress), std::move(*states),
        [this](std::function<void()> work, std::function<void()> then) {
          jobs_.emplace_back(std::move(work), std::move(then));
        },
        [this](std::string_view message) { banner_.emplace_back(message); }, [this] { return now_; });
    drain();  // the reads of its start (the vocabulary records)
  }

  // Writes through a connection of its own that closes when the function returns, whether or not
  // the shell is open.
  void seed(std::vector<core::ReviewState> states) {
    auto progress = store::ProgressStore::open(path_);
    ASSERT_TRUE(progress) << progress.error();
    ASSERT_TRUE(progress->put(states));
  }

  // Runs every queued store job and its continuation, in order.
  void drain() {
    // The queue is checked afresh each turn, so jobs queued by a continuation run in the same
    // drain.
    while (!jobs_.empty()) {
      // Taken off the queue before it runs, so work that queues more does not touch the element
      // being used.
      auto [work, then] = std::move(jobs_.front());
      jobs_.pop_front();
      work();
      then();
    }
  }

  // Grades the word at the shell's clock and runs the store's jobs.
  core::ReviewState gradeNow(const char* id, core::Rating rating) {
    core::ReviewState state = shell_->table().stateFor(id);
    // The day given matches the day of noon().
    core::applyRating(rating, state, "2024-03-10", core::nowSeconds(now_));
    shell_->table().onGraded(state);
    drain();
    return state;
  }

  // Reads through a fresh connection, so it sees only what was written; a failed read gives an
  // empty list.
  std::vector<core::ReviewState> storedStates() {
    auto progress = store::ProgressStore::open(path_);
    auto states = progress->all();
    return states ? *states : std::vector<core::ReviewState>{};
  }

  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / "progress.sqlite3";
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
  std::vector<std::string> banner_;
  core::Moment now_ = noon();  // the shell's clock
  std::optional<Shell> shell_;
};

// A state made for an unseen word has reps 0 and is due today; asking again gives the same state,
// and nothing is queued that would store it.
TEST_F(ShellTest, StateForCreatesOneStateDueTodayAndStoresNothing) {
  open();
  const core::ReviewState first = shell_->table().stateFor("light");
  EXPECT_EQ(first.nextReview, "2024-03-10");
  EXPECT_EQ(first.reps, 0);
  EXPECT_EQ(shell_->table().stateFor("light"), first);
  drain();
  EXPECT_THAT(storedStates(), IsEmpty());
  EXPECT_FALSE(shell_->table().hasStudied("light"));
}

// go with reps 1 counts as studied, time with reps 0 does not, and asking about light creates no
// state.
TEST_F(ShellTest, HasStudiedNeedsOneRepetitionAndCreatesNothing) {
  seed({stored("go", "2024-03-12", 1), stored("time", "2024-03-12", 0)});
  open();
  EXPECT_TRUE(shell_->table().hasStudied("go"));
  EXPECT_FALSE(shell_->table().hasStudied("time"));
  EXPECT_FALSE(shell_->table().hasStudied("light"));
  EXPECT_EQ(shell_->table().states().size(), 2u);
}

// onGraded updates the table at once and queues exactly one write job; after it runs the file
// holds that single row and no banner is raised.
TEST_F(ShellTest, AGradeIsKeptAtOnceAndWrittenAsOneRowAfterwards) {
  open();
  core::ReviewState state = shell_->table().stateFor("light");
  core::applyRating(core::Rating::good, state, "2024-03-10", 1'710'000'000);
  shell_->table().onGraded(state);
  // Kept before the write has happened.
  EXPECT_EQ(shell_->table().stateFor("light"), state);
  EXPECT_TRUE(shell_->table().hasStudied("light"));
  ASSERT_EQ(shell_->table().states().size(), 1u);
  EXPECT_THAT(storedStates(), IsEmpty());
  ASSERT_EQ(jobs_.size(), 1u);
  drain();
  EXPECT_THAT(storedStates(), ElementsAre(state));
  EXPECT_THAT(banner_, IsEmpty());
}

TEST_F(ShellTest, FailedGradeWritesWaitInOrderAndAreWrittenWhenWritingWorksAgain) {
  seed({stored("time", "2024-03-05")});
  open();
  int savedChanges = 0;
  shell_->table().subscribe([&savedChanges](ProgressTable::Change change) {
    if (change == ProgressTable::Change::saved) ++savedChanges;
  });
  // The table goes away under the shell's connection: every write fails until it is back.
  execSql(path_, "ALTER TABLE states RENAME TO kept");
  const std::int64_t gradedAt = core::nowSeconds(now_);
  // go's write fails, leaving 1 unsaved grade and the status message for other save failures.
  gradeNow("go", core::Rating::again);
  EXPECT_EQ(savedChanges, 1) << "the failure is told at once";
  EXPECT_EQ(shell_->table().saveStatus().unsaved, 1);
  EXPECT_EQ(shell_->table().saveStatus().message, GRADE_SAVE_OTHER);
  // Grading light, then go again, leaves 2 unsaved: each word keeps only its latest state in the
  // queue.
  gradeNow("light", core::Rating::good);
  const core::ReviewState go = gradeNow("go", core::Rating::good);
  EXPECT_EQ(shell_->table().saveStatus().unsaved, 2) << "one per word: its latest state";
  EXPECT_EQ(shell_->table().stateFor("go"), go) << "kept on screen, marked unsaved";

  // A re-read (after a sync pass) keeps what is still unsaved.
  execSql(path_, "ALTER TABLE kept RENAME TO states");
  // The reload reads a store that lacks go's grade; the unsaved state stays over what was read.
  shell_->table().reloadProgress([](Status) {});
  drain();
  EXPECT_EQ(shell_->table().stateFor("go"), go);

  // Written a minute later: stamped as changed then, so that the sync pass after the
  // write sends them even if a pass ran in between.
  now_ += std::chrono::minutes(1);
  // The retry gathers every waiting state into one job; each is stamped with the current second,
  // gradedAt + 60.
  shell_->table().retryUnsaved();
  ASSERT_EQ(jobs_.size(), 1u) << "the whole queue in one write";
  drain();
  EXPECT_EQ(shell_->table().saveStatus().unsaved, 0);
  EXPECT_EQ(shell_->table().saveStatus().message, "");
  core::ReviewState goWritten = go;
  goWritten.updatedAt = gradedAt + 60;
  // The store then holds both written grades and time's untouched row with its seeded stamp.
  auto stored = storedStates();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], goWritten);
  EXPECT_EQ(shell_->table().stateFor("go"), goWritten) << "the table shows what is stored";
  EXPECT_EQ(stored[1].wordID, "light");
  EXPECT_EQ(stored[1].reps, 1);
  EXPECT_EQ(stored[1].updatedAt, gradedAt + 60);
  EXPECT_EQ(stored[2].wordID, "time");
  EXPECT_EQ(stored[2].updatedAt, 1'700'000'000) << "a stored state is not written again";
  EXPECT_THAT(banner_, IsEmpty()) << "grades have their own banner state, not the settings' one";
}

TEST_F(ShellTest, TheNextGradeWritesTheGradesThatWaitBeforeItself) {
  open();
  // With writes failing, go's grade waits; once the table is back, light's write stores go's
  // waiting grade as well.
  execSql(path_, "ALTER TABLE states RENAME TO kept");
  const core::ReviewState first = gradeNow("go", core::Rating::again);
  ASSERT_EQ(shell_->table().saveStatus().unsaved, 1);
  execSql(path_, "ALTER TABLE kept RENAME TO states");
  const core::ReviewState second = gradeNow("light", core::Rating::good);
  EXPECT_EQ(shell_->table().saveStatus().unsaved, 0);
  EXPECT_THAT(storedStates(), ElementsAre(first, second));
}

// Before the process ends (a quit, an update's relaunch) the grades waiting are tried once
// more, and the answer comes only after every write asked before it has finished.
TEST_F(ShellTest, FinishingTriesTheGradesThatWaitOnceMoreAndTellsWhatStillWaits) {
  open();
  execSql(path_, "ALTER TABLE states RENAME TO kept");
  const core::ReviewState state = gradeNow("go", core::Rating::again);
  std::vector<int> answers;
  auto finish = [this, &answers] {
    // finishWrites answers through its callback only once the queued writes have run, with the
    // count still unsaved.
    shell_->table().finishWrites([&answers](SaveStatus status) { answers.push_back(status.unsaved); });
    EXPECT_THAT(answers, IsEmpty()) << "no answer before the writes have run";
    drain();
  };
  // With the table still renamed the retry fails and 1 grade is reported as waiting.
  finish();
  EXPECT_THAT(answers, ElementsAre(1)) << "the store still refuses the grade";

  execSql(path_, "ALTER TABLE kept RENAME TO states");
  answers.clear();
  // With the table back the retry stores the grade and 0 is reported.
  finish();
  EXPECT_THAT(answers, ElementsAre(0));
  EXPECT_THAT(storedStates(), ElementsAre(state));
}

TEST_F(ShellTest, AResetGivesUpTheGradesThatWait) {
  open();
  execSql(path_, "ALTER TABLE states RENAME TO kept");
  // Graded while writes fail, so the grade waits unsaved.
  core::ReviewState state = shell_->table().stateFor("go");
  core::applyRating(core::Rating::again, state, "2024-03-10", 1'710'000'000);
  shell_->table().onGraded(state);
  drain();
  execSql(path_, "ALTER TABLE kept RENAME TO states");
  // The reset clears the waiting queue, so the retry after it has nothing to write.
  shell_->table().resetProgress([](Status) {});
  drain();
  EXPECT_EQ(shell_->table().saveStatus().unsaved, 0);
  shell_->table().retryUnsaved();
  drain();
  EXPECT_THAT(storedStates(), IsEmpty()) << "a reset is not undone by a later retry";
}

TEST_F(ShellTest, EachGradeGivesThePreviewedIntervalAndHandsBackTheRecordBeforeIt) {
  const core::ReviewState seeded = stored("go", "2024-03-10");
  seed({seeded});
  // Each rating reopens the shell over the seeded record, so every grade starts from the same
  // state.
  for (int rating = 1; rating <= 4; ++rating) {
    open();
    // Intervals are indexed by rating - 1: entry 0 for rating 1 up to entry 3 for rating 4.
    const auto preview = shell_->review().previewIntervals("go");
    EXPECT_EQ(shell_->table().stateFor("go"), seeded) << "a preview changes nothing";
    // grade() answers the record as it was before, here the seeded one.
    const core::ReviewState before = *shell_->review().grade("go", static_cast<core::Rating>(rating));
    EXPECT_EQ(before, seeded) << rating;
    const core::ReviewState& after = shell_->table().stateFor("go");
    EXPECT_EQ(after.interval, preview[static_cast<std::size_t>(rating - 1)]) << rating;
    // The seeded reps of 2 become 3 whatever the rating, and the stamp is the shell's clock.
    EXPECT_EQ(after.reps, 3);
    EXPECT_EQ(after.updatedAt, core::nowSeconds(noon()));
    drain();
    ASSERT_EQ(storedStates().size(), 1u);
    EXPECT_EQ(storedStates()[0], after);
    seed({seeded});  // back to the record before this grade
  }
}

TEST_F(ShellTest, ANeverGradedWordGradedGoodFollowsTheFirstReview) {
  open();
  // A first good grade on a new word: stability 2.3065, interval 3, so 2024-03-10 + 3 gives
  // 2024-03-13, and recent records the rating as 3.
  ASSERT_TRUE(shell_->review().grade("light", core::Rating::good));
  const core::ReviewState& graded = shell_->table().stateFor("light");
  EXPECT_NEAR(graded.stability, 2.3065, 1e-9);
  EXPECT_NEAR(graded.difficulty, 2.11810397, 1e-8);
  EXPECT_EQ(graded.interval, 3);
  EXPECT_EQ(graded.nextReview, "2024-03-13");
  EXPECT_THAT(graded.recent, ElementsAre(3));
}

TEST_F(ShellTest, RestoringASnapshotStampsTheCurrentSecondAndWritesIt) {
  seed({stored("go", "2024-03-10")});
  open();
  // The grade hands back the seeded record with its old stamp; restoring it restamps it to the
  // current second.
  const core::ReviewState before = *shell_->review().grade("go", core::Rating::again);
  shell_->review().restore(before);
  core::ReviewState expected = before;
  expected.updatedAt = core::nowSeconds(noon());
  EXPECT_NE(before.updatedAt, expected.updatedAt);
  EXPECT_EQ(shell_->table().stateFor("go"), expected);
  drain();
  EXPECT_THAT(storedStates(), ElementsAre(expected));
}

TEST_F(ShellTest, TheCardFormNeedsTheCheckAndBuiltMaterial) {
  // "go" is graded and stable enough for an advanced question at an odd review count.
  core::ReviewState go = stored("go", "2024-03-10", 3);
  go.stability = 30;
  seed({go, stored("time", "2024-03-10", 2)});
  open();
  shell_->knowledge().setRelationsSource([] {
    return core::Relations::parse(R"({"version":1,"words":{"go":{"s":{"o":["行く","進む","なる"],)"
                                  R"("q":[{"i":0,"e":"We go home.","j":"家に帰る。"}]}}}})");
  });
  EXPECT_FALSE(shell_->review().reviewCard("go", false)) << "the check is off";
  shell_->settings().setQuizEnabled(true);
  EXPECT_FALSE(shell_->review().reviewCard("go", false)) << "nothing is built yet, and nothing waits";
  // withRelations queues the read; the drain runs it, after which the relations are in.
  shell_->knowledge().withRelations([] {});
  drain();
  auto advanced = shell_->review().reviewCard("go", false);
  ASSERT_TRUE(advanced) << "the relations alone give an advanced question";
  EXPECT_TRUE(std::holds_alternative<core::AdvancedQuestion>(*advanced));
  EXPECT_FALSE(shell_->review().reviewCard("time", false)) << "no meaning quiz without the index";
  // The quiz index is built as a queued job; only after the drain can time get a meaning question.
  shell_->knowledge().prepareQuizIndex([] {});
  drain();
  auto meaning = shell_->review().reviewCard("time", false);
  ASSERT_TRUE(meaning);
  EXPECT_TRUE(std::holds_alternative<core::QuizQuestion>(*meaning));
  EXPECT_FALSE(shell_->review().reviewCard("time", true)) << "a word whose back was seen is self-graded";
  EXPECT_FALSE(shell_->review().reviewCard("light", false)) << "a new word is always self-graded";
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
  // Due by today are go, time and good, while book is due tomorrow; time is served already, which
  // leaves go and good.
  std::vector<std::string_view> served = {"time"};
  auto batch = ids(shell_->review().nextBatch(served, 50));
  EXPECT_EQ(batch.size(), 2u);
  EXPECT_THAT(batch, testing::UnorderedElementsAre("go", "good"));
  // The limit caps a batch: 1 yields one word.
  EXPECT_EQ(ids(shell_->review().nextBatch({}, 1)).size(), 1u);
  std::vector<std::string_view> all = {"go", "time", "good"};
  // With all three due words served nothing is left.
  EXPECT_THAT(ids(shell_->review().nextBatch(all, 20)), IsEmpty());
}

TEST_F(ShellTest, SettingsReadTheirDefaultsAndStoredValues) {
  open();
  EXPECT_TRUE(shell_->settings().settings().quizIntroShown) << "true until read";
  bool done = false;
  // load reads the stored settings as a queued job and calls back once they are in.
  shell_->settings().load([&done] { done = true; });
  drain();
  ASSERT_TRUE(done);
  const ShellSettings& defaults = shell_->settings().settings();
  EXPECT_DOUBLE_EQ(defaults.speechRate, 0.42);
  EXPECT_EQ(defaults.selectedLevel, 3);
  EXPECT_TRUE(defaults.sectionsExpandedByDefault);
  EXPECT_EQ(defaults.toeicMode, "off");
  EXPECT_FALSE(defaults.quizEnabled);
  EXPECT_FALSE(defaults.quizIntroShown);

  // setSilent takes the store's value type, so a level goes in as a double.
  ASSERT_TRUE(shell_->settings().setSilent(SilentSetting::speechRate, 0.55));
  ASSERT_TRUE(shell_->settings().setSilent(SilentSetting::selectedLevel, 7.0));
  ASSERT_TRUE(shell_->settings().setSilent(SilentSetting::toeicMode, std::string("corePlus")));
  ASSERT_TRUE(shell_->settings().setSilent(SilentSetting::sectionsExpandedByDefault, false));
  // Writes both the check and the introduction flag; the reopened shell reads them back.
  shell_->settings().setQuizEnabled(true);
  drain();
  // A new shell over the same file must see each value written above.
  open();
  shell_->settings().load([] {});
  drain();
  const ShellSettings& read = shell_->settings().settings();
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
  // Each case gives a setting a value it must refuse: a word for the rate, a negative rate, a
  // fractional level, a mode outside the accepted ones and a number for a flag.
  const Case cases[] = {{SilentSetting::speechRate, std::string("fast")},
                        {SilentSetting::speechRate, -1.0},
                        {SilentSetting::selectedLevel, 2.5},
                        {SilentSetting::toeicMode, std::string("all")},
                        {SilentSetting::sectionsExpandedByDefault, 1.0}};
  for (const Case& c : cases) EXPECT_FALSE(shell_->settings().setSilent(c.setting, c.value));
  EXPECT_THAT(jobs_, IsEmpty()) << "nothing is written";
}

TEST_F(ShellTest, AFailedSettingWriteIsReportedAndTheStoredValueReturns) {
  open();
  SettingsService& settings = shell_->settings();
  settings.load([] {});
  drain();
  ASSERT_TRUE(settings.setSilent(SilentSetting::selectedLevel, 5.0));
  drain();
  // Dropping meta makes the setting writes below fail.
  execSql(path_, "DROP TABLE meta");
  std::vector<bool> written;
  auto hear = [&written](const Status& status) { written.push_back(status.ok()); };
  // hear is told the write's result once for this call.
  ASSERT_TRUE(settings.setSilent(SilentSetting::selectedLevel, 7.0, hear));
  EXPECT_EQ(settings.settings().selectedLevel, 7) << "the choice takes effect at once";
  drain();
  // The failed write raises the settings banner, and the shown level falls back to the stored 5.
  EXPECT_THAT(banner_, ElementsAre("設定を保存できませんでした。"));
  EXPECT_EQ(settings.settings().selectedLevel, 5) << "back to the stored value";
  // Switching the check on writes two keys, each failing with its own banner, yet hear is called
  // once, so written ends with two results.
  settings.setQuizEnabled(true, hear);
  drain();
  EXPECT_THAT(banner_, ElementsAre("設定を保存できませんでした。", "設定を保存できませんでした。",
                                   "設定を保存できませんでした。"));
  EXPECT_FALSE(settings.settings().quizEnabled);
  EXPECT_FALSE(settings.settings().quizIntroShown);
  EXPECT_THAT(written, ElementsAre(false, false));
}

TEST_F(ShellTest, AFailedSettingWriteLeavesAValueALaterWriteStillCarries) {
  open();
  SettingsService& settings = shell_->settings();
  settings.load([] {});
  drain();
  ASSERT_TRUE(settings.setSilent(SilentSetting::speechRate, 0.5));
  ASSERT_TRUE(settings.setSilent(SilentSetting::speechRate, 0.55));
  // The first write fails; the second, still on its way, decides what is shown.
  auto [firstWork, firstThen] = std::move(jobs_.front());
  jobs_.pop_front();
  execSql(path_, "ALTER TABLE meta RENAME TO meta_away");
  firstWork();
  firstThen();
  // The failure does not bring back the stored value because a newer write is still on its way.
  EXPECT_DOUBLE_EQ(settings.settings().speechRate, 0.55);
  execSql(path_, "ALTER TABLE meta_away RENAME TO meta");
  drain();
  EXPECT_DOUBLE_EQ(settings.settings().speechRate, 0.55);
  EXPECT_THAT(banner_, ElementsAre("設定を保存できませんでした。"));
  // Reopening shows 0.55 was stored by the second write.
  open();
  shell_->settings().load([] {});
  drain();
  EXPECT_DOUBLE_EQ(shell_->settings().settings().speechRate, 0.55);
}

TEST_F(ShellTest, MarkingTheIntroductionShownTwiceWritesOnce) {
  open();
  shell_->settings().load([] {});
  drain();
  shell_->settings().markQuizIntroShown();
  // The second call finds the flag already set and queues nothing.
  EXPECT_EQ(jobs_.size(), 1u);
  shell_->settings().markQuizIntroShown();
  EXPECT_EQ(jobs_.size(), 1u);
  drain();
}

TEST_F(ShellTest, ResetClearsProgressAndRecordsButKeepsOtherSettings) {
  seed({stored("go", "2024-03-05"), stored("time", "2024-03-08")});
  {
    auto progress = store::ProgressStore::open(path_);
    // Meta keys: the vocabulary records the reset must remove, and other settings it must keep.
    ASSERT_TRUE(progress->setMeta("vocabSizeRecords", std::string("[{\"estimate\":1000}]")));
    ASSERT_TRUE(progress->setMeta("speechRate", 0.5));
    ASSERT_TRUE(progress->setMeta("selectedLevel", 6.0));
    ASSERT_TRUE(progress->setMeta("syncCursorWord", std::string("go")));
  }
  open();
  // Gives light a shown, ungraded state in the table before the reset.
  shell_->table().stateFor("light");
  std::optional<Status> result;
  shell_->table().resetProgress([&result](Status status) { result = status; });
  EXPECT_EQ(shell_->table().states().size(), 2u) << "nothing changes before the store has answered";
  drain();
  ASSERT_TRUE(result && result->ok());
  EXPECT_THAT(shell_->table().states(), IsEmpty());
  EXPECT_FALSE(shell_->table().hasStudied("go"));
  EXPECT_THAT(storedStates(), IsEmpty());
  auto progress = store::ProgressStore::open(path_);
  // The records key is gone, so the default answers; the other keys keep their values.
  EXPECT_EQ(std::get<std::string>(*progress->meta("vocabSizeRecords", std::string("absent"))), "absent");
  EXPECT_EQ(std::get<double>(*progress->meta("speechRate", 0.0)), 0.5);
  EXPECT_EQ(std::get<double>(*progress->meta("selectedLevel", 0.0)), 6.0);
  EXPECT_EQ(std::get<std::string>(*progress->meta("syncCursorWord", std::string())), "go");
}

TEST_F(ShellTest, AFailedResetSaysSoAndShowsWhatTheStoreHolds) {
  seed({stored("go", "2024-03-05")});
  open();
  // Without meta the reset's removal of the records fails, after the states were already cleared.
  execSql(path_, "DROP TABLE meta");
  std::optional<Status> result;
  shell_->table().resetProgress([&result](Status status) { result = status; });
  drain();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok());
  EXPECT_THAT(shell_->table().states(), IsEmpty()) << "the states were cleared before the records failed";
}

// A re-read after a sync pass takes what another connection wrote, but a grade made
// after the read was taken, whose write is still queued, keeps its place.
TEST_F(ShellTest, AReloadTakesTheStoreButKeepsAGradeStillBeingWritten) {
  seed({stored("go", "2024-03-05"), stored("time", "2024-03-08")});
  open();
  // synced is go moved on by a sync pass, with a later stamp; arrived is light, new in the store.
  core::ReviewState synced = stored("go", "2024-03-20", 5);
  synced.updatedAt += 60;
  core::ReviewState arrived = stored("light", "2024-03-21");
  seed({synced, arrived});  // what a pass saved through its own connection

  std::optional<Status> result;
  shell_->table().reloadProgress([&result](Status status) { result = status; });
  ASSERT_EQ(jobs_.size(), 1u);
  // The reload's job is split: its read runs now, its continuation later.
  auto [read, apply] = std::move(jobs_.front());
  jobs_.pop_front();
  read();
  // A grade of time made after the read but before it is applied; its write is queued behind.
  core::ReviewState grade = shell_->table().stateFor("time");
  core::applyRating(core::Rating::good, grade, "2024-03-10", 1'710'000'000);
  shell_->table().onGraded(grade);
  apply();
  ASSERT_TRUE(result && result->ok());
  // The read's rows are taken, and time's newer grade replaces the row the read had for it.
  EXPECT_THAT(shell_->table().states(), ElementsAre(synced, arrived, grade));

  drain();  // the grade's write is done: a second re-read finds it in the store
  shell_->table().reloadProgress([](Status) {});
  drain();
  EXPECT_THAT(shell_->table().states(), ElementsAre(synced, arrived, grade));
  EXPECT_THAT(storedStates(), ElementsAre(synced, arrived, grade));
}

}  // namespace
}  // namespace tesmel::app

namespace tesmel::app {
namespace {

core::ReviewState weak(const std::string& id) {
  // Recent ratings 1 and 2 make the word weak; its next review, 2024-03-20, is not due.
  core::ReviewState state = stored(id, "2024-03-20");
  state.recent = {1, 2};
  return state;
}

TEST_F(ShellTest, TodayOnAFreshProfileOffersTheChosenLevelsNewWords) {
  open();
  const TodayService::View view = shell_->today().today();
  EXPECT_EQ(view.dueCount, 0);
  EXPECT_THAT(view.shortQueue, IsEmpty());
  EXPECT_THAT(view.weak, IsEmpty());
  EXPECT_EQ(view.toeicCandidates, 0u);
  EXPECT_FALSE(view.showsQuizIntro);  // the introduction is shown only once the settings are read
  ASSERT_EQ(view.queue.size(), 10u);   // every level-3 word of the sample
  for (const core::Word* word : view.queue) EXPECT_EQ(word->level, 3);

  // Level 12 holds 3 words of the sample.
  ASSERT_TRUE(shell_->settings().setSilent(SilentSetting::selectedLevel, 12.0));
  ASSERT_EQ(shell_->today().today().queue.size(), 3u);
  // toeicMode core turns the queue to TOEIC-tagged candidates.
  ASSERT_TRUE(shell_->settings().setSilent(SilentSetting::toeicMode, std::string("core")));
  const TodayService::View toeic = shell_->today().today();
  EXPECT_GT(toeic.toeicCandidates, 0u);
  EXPECT_EQ(toeic.queue.size(), toeic.toeicCandidates);  // nothing studied yet: every candidate is new
}

TEST_F(ShellTest, TodayOffersAShortSessionAboveTwentyDueWords) {
  std::vector<core::ReviewState> due;
  const auto words = core::WordStore::loadFile(test::sampleDictionary());
  ASSERT_TRUE(words);
  // The first 21 words of the dictionary, each due yesterday.
  for (const core::Word& word : words->all()) {
    if (due.size() == 21) break;
    due.push_back(stored(std::string(word.id), "2024-03-09"));
  }
  seed(due);
  open();
  TodayService::View view = shell_->today().today();
  EXPECT_EQ(view.dueCount, 21);
  // 21 due words exceed twenty, so a short session of 20 is offered.
  EXPECT_EQ(view.shortQueue.size(), 20u);
  EXPECT_GE(view.queue.size(), 21u);  // due words first, then the level's new words

  due.pop_back();
  // The file is removed so the reseeded store holds only these 20 states.
  std::filesystem::remove(path_);
  seed(due);
  open();
  // 20 due words offer no short session.
  EXPECT_THAT(shell_->today().today().shortQueue, IsEmpty());
}

TEST_F(ShellTest, TheWeakListSkipsUnknownIdsAndStopsAtEight) {
  // An id the dictionary lacks comes first and must be skipped.
  std::vector<core::ReviewState> states = {weak("a-gone-word")};
  for (const char* id : {"go", "time", "good", "water", "book", "big", "run", "hot", "light", "decide"}) {
    states.push_back(weak(id));
  }
  states.push_back(stored("draw", "2024-03-20"));  // not weak
  seed(states);
  open();
  std::vector<std::string_view> ids;
  for (const core::Word* word : shell_->today().today().weak) ids.push_back(word->id);
  // Eight are kept of the ten weak dictionary words, time and water being left out; draw, without
  // low recent ratings, is not weak.
  EXPECT_THAT(ids, ElementsAre("big", "book", "decide", "go", "good", "hot", "light", "run"));
}

TEST_F(ShellTest, AWordOnlyShownIsNotListedUntilGraded) {
  seed({stored("go", "2024-03-05")});
  open();
  ProgressTable& table = shell_->table();
  // light is only shown: the table gives a state but does not list it.
  const core::ReviewState shown = table.stateFor("light");
  table.onGraded(weak("time"));
  auto ids = [&table] {
    std::vector<std::string> out;
    for (const auto& state : table.states()) out.push_back(state.wordID);
    return out;
  };
  EXPECT_THAT(ids(), ElementsAre("go", "time")) << "light was shown, not studied";
  table.onGraded(shown);
  EXPECT_THAT(ids(), ElementsAre("go", "time", "light")) << "graded after time, so listed after it";
}

TEST_F(ShellTest, WordsGradedInThisRunFollowTheStoredStatesInTheOrderGraded) {
  seed({weak("time"), weak("go")});
  open();
  // water is shown before big is graded, but its place comes from its own grade.
  shell_->table().stateFor("water");  // shown first, graded last
  shell_->table().onGraded(weak("big"));
  shell_->table().onGraded(weak("water"));
  shell_->table().onGraded(weak("go"));  // already stored: keeps its place
  std::vector<std::string_view> ids;
  for (const core::Word* word : shell_->today().today().weak) ids.push_back(word->id);
  // The stored states lead in the table's order, then big and water in grading order; go, stored
  // already, is not moved.
  EXPECT_THAT(ids, ElementsAre("go", "time", "big", "water"));
}

TEST_F(ShellTest, RelationsAreReadOnceOnFirstNeedAndFamiliesFollowGrades) {
  open();
  int reads = 0;
  // Counts reads to show the source is asked once.
  shell_->knowledge().setRelationsSource([&reads] {
    ++reads;
    return core::Relations::parse(R"({"version":1,"words":{"decide":{"k":["draw","not-a-word","choose"]}}})");
  });
  EXPECT_EQ(shell_->knowledge().relations(), nullptr);
  EXPECT_FALSE(shell_->wordPages().kinFor("decide"));  // not read yet: no family
  int answered = 0;
  // Both callers wait for the single read queued for the first.
  shell_->knowledge().withRelations([&answered] { ++answered; });
  shell_->knowledge().withRelations([&answered] { ++answered; });
  EXPECT_EQ(answered, 0);
  drain();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(answered, 2);
  shell_->knowledge().withRelations([&answered] { ++answered; });  // already in: at once, no second read
  EXPECT_EQ(answered, 3);
  EXPECT_TRUE(jobs_.empty());

  // decide lists draw, not-a-word and choose; the id the dictionary lacks is dropped, leaving 2
  // members.
  auto tree = shell_->wordPages().kinFor("decide");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->summary, "なかま 2語のうち 0語が定着");
  core::ReviewState retained = stored("draw", "2024-04-10");
  // An interval of 21 is enough for draw to count as retained, so the summary moves to 1 of 2.
  retained.interval = 21;
  shell_->table().onGraded(retained);
  EXPECT_EQ(shell_->wordPages().kinFor("decide")->summary, "なかま 2語のうち 1語が定着");
  EXPECT_FALSE(shell_->wordPages().kinFor("go"));
}

TEST_F(ShellTest, AnUnusableRelationsFileLeavesEveryWordWithoutAFamily) {
  open();
  // A source that cannot be parsed still leaves relations set, with no families in them.
  shell_->knowledge().setRelationsSource([] { return core::Relations::parse("{not json"); });
  shell_->knowledge().withRelations([] {});
  drain();
  ASSERT_NE(shell_->knowledge().relations(), nullptr);
  EXPECT_FALSE(shell_->wordPages().kinFor("decide"));
}

TEST_F(ShellTest, TheQuizIndexIsBuiltOnceAwayFromTheEventLoop) {
  open();
  int ready = 0;
  shell_->knowledge().prepareQuizIndex([&ready] { ++ready; });
  // The second caller joins the build already queued.
  shell_->knowledge().prepareQuizIndex([&ready] { ++ready; });
  EXPECT_EQ(shell_->knowledge().quizIndex(), nullptr);
  EXPECT_EQ(jobs_.size(), 1u);  // one build for both callers
  drain();
  ASSERT_NE(shell_->knowledge().quizIndex(), nullptr);
  EXPECT_EQ(ready, 2);
  // Once built, the callback runs at once.
  shell_->knowledge().prepareQuizIndex([&ready] { ++ready; });
  EXPECT_EQ(ready, 3);
  EXPECT_TRUE(jobs_.empty());
}

// The vocabulary figures of the sample dictionary, answered after the store jobs ran.
class VocabTest : public ShellTest {
 protected:
  // Answers the vocabulary overview after running the queued jobs it needs.
  VocabOverview overview() {
    std::optional<VocabOverview> view;
    shell_->vocab().overview([&view](VocabOverview v) { view = std::move(v); });
    drain();
    EXPECT_TRUE(view);
    return view ? *view : VocabOverview{};
  }
  VocabPlan plan() {
    std::optional<VocabPlan> made;
    // plan answers the questions and the seed that finish() must be given back.
    shell_->vocab().plan([&made](const VocabPlan& p) { made = p; });
    drain();
    EXPECT_TRUE(made);
    return made ? *made : VocabPlan{};
  }
  // A measurement answered "don't know" throughout.
  Result<VocabFinished> measure() {
    const VocabPlan made = plan();
    std::optional<Result<VocabFinished>> finished;
    // One empty answer per item, read as don't know.
    shell_->vocab().finish(made.seed, std::vector<std::optional<int>>(made.items.size()),
                           [&finished](Result<VocabFinished> f) { finished = std::move(f); });
    drain();
    EXPECT_TRUE(finished);
    return finished ? *finished : Result<VocabFinished>(Error{"no answer"});
  }
  std::string storedRecords() {
    auto progress = store::ProgressStore::open(path_);
    // The string "absent" comes back when the key is not stored.
    return std::get<std::string>(*progress->meta("vocabSizeRecords", std::string("absent")));
  }
};

TEST_F(VocabTest, StoredRecordsAreReadAtStartDroppingWhatIsInvalid) {
  {
    auto progress = store::ProgressStore::open(path_);
    // A valid record for 2024-03-01, serialised and then joined after an invalid one.
    core::VocabRecord record = *core::vocabRecord("2024-03-01", 7, core::VocabPerLevel<core::VocabTally>{},
                                                 core::VocabPerLevel<std::int64_t>{}, core::VocabPerLevel<bool>{}, 0, 100);
    const std::string good = core::vocabRecordsToJSON(std::vector{record});
    // substr(1) drops the array's opening bracket, so the invalid record becomes the first element
    // of the same array.
    ASSERT_TRUE(progress->setMeta("vocabSizeRecords", "[{\"day\":\"bad\"}," + good.substr(1)));
  }
  open();
  // The records were read during open()'s drain, so no job is left.
  EXPECT_TRUE(jobs_.empty());
  const VocabOverview view = overview();
  ASSERT_EQ(view.records.size(), 1u);
  EXPECT_EQ(view.records[0].day, "2024-03-01");
  EXPECT_TRUE(view.current);

  // A value that is not JSON leaves no records at all.
  execSql(path_, "UPDATE meta SET value = 'not json' WHERE key = 'vocabSizeRecords'");
  open();
  EXPECT_THAT(overview().records, IsEmpty());
}

TEST_F(VocabTest, TheSnapshotIsComputedOnceUntilItsInputsChange) {
  seed({stored("go", "2024-03-12", 1)});
  open();
  shell_->vocab().overview([](VocabOverview) {});
  // The first overview is computed as a queued job.
  EXPECT_EQ(jobs_.size(), 1u) << "computed on the worker";
  drain();
  shell_->vocab().overview([](VocabOverview) {});
  EXPECT_TRUE(jobs_.empty()) << "the same table, day and index: the cache answers";
  const VocabOverview before = overview();
  EXPECT_FALSE(before.measurableKnown);
  // The index arrives: only the flags are computed, the progress is the same.
  shell_->knowledge().prepareQuizIndex([] {});
  drain();
  const VocabOverview withIndex = overview();
  EXPECT_TRUE(withIndex.measurableKnown);
  EXPECT_EQ(withIndex.now->progress.learned, before.now->progress.learned);
  // A grade changes the table: computed again, with one more studied word.
  core::ReviewState state = shell_->table().stateFor("time");
  core::applyRating(core::Rating::good, state, "2024-03-10", 1'710'000'000);
  shell_->table().onGraded(state);
  drain();
  const VocabOverview after = overview();
  // Exactly one more learned id: time's.
  EXPECT_EQ(after.now->progress.learnedIDs.size(), before.now->progress.learnedIDs.size() + 1);
}

TEST_F(VocabTest, AMeasurementKeepsOneRecordADayAndNeverWritesProgress) {
  seed({stored("go", "2024-03-12", 1)});
  open();
  const auto statesBefore = storedStates();
  auto first = measure();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->outcome);
  EXPECT_TRUE(first->saved);
  // A second measurement the same day replaces the first, so one record for 2024-03-10 remains.
  auto second = measure();
  ASSERT_TRUE(second && second->saved);
  const VocabOverview view = overview();
  ASSERT_EQ(view.records.size(), 1u);
  EXPECT_EQ(view.records[0].day, "2024-03-10");
  // The stored JSON equals the shown records, and the review states are untouched.
  EXPECT_EQ(storedRecords(), core::vocabRecordsToJSON(view.records));
  EXPECT_EQ(storedStates(), statesBefore);
}

TEST_F(VocabTest, ARefusedWriteIsReportedAndTheRecordsStayAsTheyWere) {
  open();
  ASSERT_TRUE(measure());
  const auto before = overview().records;
  // The trigger aborts inserting the records key, so only that write fails.
  execSql(path_, "CREATE TRIGGER refuse BEFORE INSERT ON meta WHEN NEW.key = 'vocabSizeRecords' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto refused = measure();
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->outcome) << "the figures are still shown";
  EXPECT_FALSE(refused->saved);
  EXPECT_EQ(overview().records, before);
}

TEST_F(VocabTest, AFinishNeedsThePlanUnderWayAndOneAnswerPerQuestion) {
  open();
  const VocabPlan made = plan();
  ASSERT_FALSE(made.items.empty());
  EXPECT_EQ(made.items.size(), made.questions.size());
  std::optional<Result<VocabFinished>> finished;
  auto keep = [&finished](Result<VocabFinished> f) { finished = std::move(f); };
  // A single answer for several items is refused as an invalid argument.
  shell_->vocab().finish(made.seed, {std::nullopt}, keep);
  ASSERT_TRUE(finished && !*finished);
  EXPECT_EQ(finished->failure().kind, ErrorKind::invalidArgument);
  // A seed other than the plan's is not found.
  shell_->vocab().finish(made.seed + 1, std::vector<std::optional<int>>(made.items.size()), keep);
  EXPECT_EQ(finished->failure().kind, ErrorKind::notFound);
  EXPECT_TRUE(jobs_.empty()) << "nothing written";
}

TEST_F(VocabTest, AResetRemovesTheRecords) {
  open();
  ASSERT_TRUE(measure());
  ASSERT_EQ(overview().records.size(), 1u);
  // The reset removes the stored records key as well as the shown records.
  shell_->table().resetProgress([](Status) {});
  drain();
  EXPECT_THAT(overview().records, IsEmpty());
  EXPECT_EQ(storedRecords(), "absent");
}

}  // namespace
}  // namespace tesmel::app
