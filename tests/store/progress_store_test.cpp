/*
 * Exercises ProgressStore against a real SQLite file in a fresh temporary directory per test,
 * using the store's own calls and, where a test needs rows or locks the store would not make, a
 * separate raw sqlite3 connection. Tests close a store by leaving a scope and then reopen it, so
 * results are read back from the file. States are compared whole, so a column the store fails to
 * keep shows up as an inequality.
 */
#include "engine/store/progress_store.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/store/settings.h"
#include "tests/support/paths.h"

namespace tesmel::store {
namespace {

using core::ReviewState;
using testing::HasSubstr;

// Fills every field the tests compare, with fractional doubles whose exact round trip the equality
// checks demand; callers vary updatedAt to drive putNewer.
ReviewState graded(const std::string& id, std::int64_t updatedAt = 1'700'000'000) {
  ReviewState s;
  s.wordID = id;
  s.stability = 3.17362;
  s.difficulty = 5.31988776;
  s.ease = 2.36;
  s.interval = 3;
  s.reps = 2;
  s.lapses = 1;
  s.lastReview = "2024-03-10";
  s.nextReview = "2024-03-13";
  s.recent = {1, 3};
  s.updatedAt = updatedAt;
  return s;
}

// Keeps the order of all(), so tests can check the store's sort order.
std::vector<std::string> idsOf(const std::vector<ReviewState>& states) {
  std::vector<std::string> ids;
  for (const auto& s : states) ids.push_back(s.wordID);
  return ids;
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Works on its own connection, outside ProgressStore, to plant rows the store itself would not
// write; a failed ASSERT here ends only this helper.
void execSql(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// path_ is built from dir_, so dir_ must stay declared first: members are initialized in
// declaration order.
class ProgressStoreTest : public testing::Test {
 protected:
  // Reports the store's error as a test failure carrying its message, so tests need no check of
  // their own.
  ProgressStore open() {
    auto store = ProgressStore::open(path_);
    if (!store) ADD_FAILURE() << store.error();
    return std::move(store).value();
  }

  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / "data/tesmel/progress.sqlite3";
};

// The inner scope closes the first store, so the second one reads what reached the file.
TEST_F(ProgressStoreTest, StatesRoundTripInUtf16IdOrderAcrossReopening) {
  {
    ProgressStore store = open();
    ReviewState fresh = core::newReviewState("drier [dryer]", "2024-03-10");
    // "\uFF21" sorts before "😀" by bytes but after it by UTF-16 code units.
    const std::vector<ReviewState> batch = {graded("may"), graded("\uFF21"), graded("May"), fresh, graded("😀"),
                                            graded("Mr.")};
    ASSERT_TRUE(store.put(batch));
  }
  ProgressStore store = open();
  auto all = store.all();
  ASSERT_TRUE(all) << all.error();
  // By UTF-16 units: "M" (0x4D) < "d" (0x64) < "m" (0x6D); "😀" begins with the surrogate 0xD83D,
  // below 0xFF21.
  EXPECT_EQ(idsOf(*all), (std::vector<std::string>{"May", "Mr.", "drier [dryer]", "may", "😀", "\uFF21"}));
  EXPECT_EQ((*all)[0], graded("May"));
  EXPECT_EQ((*all)[2], core::newReviewState("drier [dryer]", "2024-03-10"));
}

TEST_F(ProgressStoreTest, PutReplacesWholeRowsAndClearKeepsSettings) {
  ProgressStore store = open();
  ASSERT_TRUE(store.put(std::vector{graded("go"), graded("time")}));
  ReviewState again = core::newReviewState("go", "2024-04-01");
  // The fresh state replaces every graded field of "go", and the size check below shows no
  // duplicate row was added.
  ASSERT_TRUE(store.put(std::vector{again}));
  EXPECT_EQ(store.all()->front(), again);
  EXPECT_EQ(store.all()->size(), 2u);

  ASSERT_TRUE(store.setMeta(SPEECH_RATE.name, 0.5));
  ASSERT_TRUE(store.setMeta(SELECTED_LEVEL.name, 7.0));
  ASSERT_TRUE(store.setMeta(SYNC_CURSOR_WORD.name, std::string("time")));
  // clear() empties the states but the three meta values set above must still read back.
  ASSERT_TRUE(store.clear());
  EXPECT_TRUE(store.all()->empty());
  EXPECT_EQ(*store.meta(SPEECH_RATE.name, DEFAULT_RATE), MetaValue(0.5));
  EXPECT_EQ(*store.meta(SELECTED_LEVEL.name, 3.0), MetaValue(7.0));
  EXPECT_EQ(*store.meta(SYNC_CURSOR_WORD.name, std::string()), MetaValue(std::string("time")));
}

TEST_F(ProgressStoreTest, PutNewerNeverReplacesAnEqualOrNewerRowWrittenByAnotherConnection) {
  ProgressStore sync = open();
  ProgressStore app = open();
  ASSERT_TRUE(sync.put(std::vector{graded("go", 100), graded("time", 100)}));
  // The application grades "go" while a sync pass, on its own connection, holds an older row.
  ASSERT_TRUE(app.put(std::vector{graded("go", 300)}));
  ReviewState olderGo = graded("go", 200), tieTime = graded("time", 100), newWord = graded("walk", 50);
  olderGo.reps = 9;
  tieTime.reps = 9;
  ReviewState newerTime = graded("time", 101);
  newerTime.reps = 7;
  // A row is written only when its updatedAt is strictly greater than the stored one: go 200 < 300
  // and time 100 == 100 are skipped (reps 9 would reveal a write), walk is new and inserted.
  ASSERT_TRUE(sync.putNewer(std::vector{olderGo, tieTime, newWord}));
  auto all = app.all();
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0], graded("go", 300));
  EXPECT_EQ((*all)[1], graded("time", 100));
  EXPECT_EQ((*all)[2], newWord);
  // 101 > 100, so this time the row is replaced.
  ASSERT_TRUE(sync.putNewer(std::vector{newerTime}));
  EXPECT_EQ(app.all()->at(1), newerTime);
}

TEST_F(ProgressStoreTest, AnotherConnectionWorksOnTheSameFile) {
  ProgressStore first = open();
  auto second = first.anotherConnection();
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(first.put(std::vector{graded("go")}));
  ASSERT_TRUE(second->put(std::vector{graded("time")}));
  EXPECT_EQ(second->path(), first.path());
  EXPECT_EQ(first.all()->size(), 2u);
  EXPECT_EQ(second->all()->size(), 2u);
}

TEST_F(ProgressStoreTest, EmptyPutWritesNothing) {
  ProgressStore store = open();
  ASSERT_TRUE(store.put(std::vector{graded("go")}));
  // The first put makes sure the write-ahead log exists; an empty batch must leave it byte for
  // byte unchanged.
  const std::string before = fileBytes(path_.string() + "-wal");
  ASSERT_TRUE(store.put({}));
  EXPECT_EQ(fileBytes(path_.string() + "-wal"), before);
}

TEST_F(ProgressStoreTest, RowsWithoutFsrsMemoryReadAsZeroAndKeepTheRest) {
  { ProgressStore store = open(); }
  // Values go by column position: id, stability, difficulty, ease, interval, reps, lapses,
  // lastReview, nextReview, recent, updatedAt; NULL doubles must read as 0 and a NULL lastReview
  // as no value.
  execSql(path_,
          "INSERT INTO states VALUES ('old', NULL, NULL, 2.2, 6, 4, 0, '2024-01-01', '2024-01-07', '[3,3]', 99);"
          "INSERT INTO states VALUES ('sm2', NULL, 6.5, 1.9, 2, 3, 1, NULL, '2024-01-03', '[]', 100);");
  ProgressStore store = open();
  auto all = store.all();
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->size(), 2u);
  const ReviewState& old = (*all)[0];
  EXPECT_EQ(old.stability, 0);
  EXPECT_EQ(old.difficulty, 0);
  EXPECT_EQ(old.ease, 2.2);
  EXPECT_EQ(old.interval, 6);
  EXPECT_EQ(old.reps, 4);
  EXPECT_EQ(old.lastReview, "2024-01-01");
  EXPECT_EQ(old.nextReview, "2024-01-07");
  EXPECT_EQ(old.recent, (std::vector<int>{3, 3}));
  EXPECT_EQ(old.updatedAt, 99);
  EXPECT_EQ((*all)[1].stability, 0);
  EXPECT_EQ((*all)[1].difficulty, 6.5);
  EXPECT_FALSE((*all)[1].lastReview.has_value());
}

TEST_F(ProgressStoreTest, MetaKeepsTypesAndTellsNullFromAbsent) {
  ProgressStore store = open();
  // The default is returned only when the key is absent; a stored null reads back as null.
  EXPECT_EQ(*store.meta("syncLastSyncedAt", 5.0), MetaValue(5.0));
  ASSERT_TRUE(store.setMeta("syncLastSyncedAt", nullptr));
  EXPECT_EQ(*store.meta("syncLastSyncedAt", 5.0), MetaValue(nullptr));
  ASSERT_TRUE(store.removeMeta("syncLastSyncedAt"));
  EXPECT_EQ(*store.meta("syncLastSyncedAt", 5.0), MetaValue(5.0));
  // Removing a key that was never written still succeeds.
  ASSERT_TRUE(store.removeMeta("never-written"));

  // 1.0 and true, and "[]" and "", must each come back with their own type and value.
  const MetaValue values[] = {MetaValue(0.42), MetaValue(1.0), MetaValue(true), MetaValue(false),
                              MetaValue(std::string("[]")), MetaValue(std::string("")), MetaValue(std::string("日本語"))};
  for (const MetaValue& value : values) {
    ASSERT_TRUE(store.setMeta("k", value));
    EXPECT_EQ(*store.meta("k", nullptr), value);
  }
}

TEST_F(ProgressStoreTest, EverySettingHasItsDefault) {
  ProgressStore store = open();
  struct Case {
    const SettingKey& key;
    MetaValue expected;
  } const cases[] = {
      {SPEECH_RATE, 0.42},           {SELECTED_LEVEL, 3.0},           {SECTIONS_EXPANDED_BY_DEFAULT, true},
      {TOEIC_MODE, std::string("off")}, {QUIZ_ENABLED_KEY, false},    {QUIZ_INTRO_SHOWN_KEY, false},
      {VOCAB_RECORDS_KEY, std::string("[]")}, {AUTO_CHECK_KEY, true}, {SYNC_CURSOR_SINCE, 0.0},
      {SYNC_CURSOR_WORD, std::string()}, {SYNC_LAST_SYNC_AT, 0.0},    {SYNC_LAST_SYNCED_AT, nullptr},
  };
  // A setting added to ALL_SETTINGS without a case here makes the counts differ.
  EXPECT_EQ(std::size(cases), std::size(ALL_SETTINGS));
  for (const Case& c : cases) EXPECT_EQ(*readSetting(store, c.key), c.expected) << c.key.name;
}

TEST_F(ProgressStoreTest, OpeningWaitsForAnotherProcessToLetGoOfTheFile) {
  { open(); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // Another connection holds an exclusive lock; the thread releases it after 300 ms, so open must
  // wait rather than fail.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread releaser([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  });
  auto store = ProgressStore::open(path_);
  // Joined before the asserts, so the thread has finished whatever open() returned.
  releaser.join();
  ASSERT_TRUE(store) << store.error();
  EXPECT_TRUE(store->all());
}

}  // namespace
}  // namespace tesmel::store
