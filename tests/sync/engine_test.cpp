/*
 * Tests SyncEngine through SyncDevice instances in two settings. The SyncEngine fixture starts a
 * real server process on a throw-away sqlite database and checks whole exchanges between devices:
 * newest-grade merging, key changes, paging, disabling and deleting the service copy.
 * SyncEngineFaults answers from a ScriptedHttpServer to pin down upload batching, the page limit
 * per pass, merge rules, grades written through a second store connection mid-pass, failure
 * bookkeeping and reentry. Every device reads its fixture's now_ by reference, so advancing now_
 * moves all their clocks at once.
 */
#include "engine/sync/engine.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <chrono>
#include <map>

#include "engine/core/day.h"
#include "engine/store/settings.h"
#include "engine/sync/key.h"
#include "tests/server/server_harness.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/sync_device.h"
#include "tests/support/sync_pages.h"

namespace tesmel {
namespace {

using server::testing::ServerProcess;
using server::testing::TempDir;
using store::MetaValue;
using sync::SyncPhaseKind;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::SyncDevice;
using test::page;
using test::uploaded;

// The same default SyncDevice::meta passes to the store, so equality with it means the key is not
// stored.
const MetaValue ABSENT = std::string("(absent)");
// Two distinct keys in the text form enableWithKey accepts, shared by devices that must meet at
// the same service data.
constexpr std::string_view KEY_A = "7ZQ3M8KD2VX9RT4NB6HJ5CWE1G";
constexpr std::string_view KEY_B = "0123456789ABCDEFGHJKMNPQRS";

std::int64_t realNow() { return core::nowSeconds(std::chrono::system_clock::now()); }

// Maps each word to its updatedAt; for a repeated word the later state in the list wins.
std::map<std::string, std::int64_t> timesOf(const std::vector<core::ReviewState>& states) {
  std::map<std::string, std::int64_t> times;
  for (const auto& state : states) times[state.wordID] = state.updatedAt;
  return times;
}

// Against a real tesmel-server on 127.0.0.1.
class SyncEngine : public ::testing::Test {
 protected:
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(server_.port()) + "/v1/sync"; }

  TempDir dir_;
  // dir_ is declared first, so the folder exists when the server process starts in it and is
  // removed only after the server is gone.
  ServerProcess server_{dir_.path(), "sqlite:" + (dir_.path() / "sync.db").string()};
  std::int64_t now_ = realNow();
};

TEST_F(SyncEngine, TwoDevicesGradingInTurnEndIdentical) {
  SyncDevice a(dir_.path(), "a", endpoint(), now_);
  SyncDevice b(dir_.path(), "b", endpoint(), now_);
  // enableWithNewKey returns the raw key; b enables with its formatted text, and the vault check
  // shows that text parses back to the same key.
  auto key = a.engine.enableWithNewKey();
  ASSERT_TRUE(key.ok()) << key.error();
  ASSERT_TRUE(*b.engine.enableWithKey(sync::formatted(*key)));
  EXPECT_EQ(*b.vault.get(), *key);

  // Grades are stamped with the clock of the moment, as the review screen stamps them.
  const std::int64_t t = now_;
  // With t as the start: a grades apple and bread at t, b grades bread and cloud at t + 1, so b's
  // bread is newer; a's pass at t + 2 uploads two rows, and b's at t + 3 uploads two and receives
  // only apple, since a's bread loses to b's.
  a.grade("apple", t);
  a.grade("bread", t);
  now_ += 1;
  b.grade("bread", now_);  // newer than a's
  b.grade("cloud", now_);
  now_ += 1;
  EXPECT_EQ(a.engine.syncNow().sent, 2);
  now_ += 1;
  auto bFirst = b.engine.syncNow();
  EXPECT_EQ(bFirst.phase.kind, SyncPhaseKind::idle);
  EXPECT_EQ(bFirst.sent, 2);
  EXPECT_EQ(bFirst.received, 1);  // a's apple; bread is now b's own row, which is not echoed
  now_ += 1;
  a.grade("cloud", now_);
  now_ += 1;
  b.grade("apple", now_);
  b.grade("dream", now_);
  now_ += 1;
  a.grade("dream", now_);  // newest of all
  // Two rounds are needed: in the first, a uploads cloud (t + 4) and dream (t + 6) before b sends
  // apple (t + 5), so a gets that apple only in the second round; b's dream at t + 5 loses to a's
  // at t + 6.
  for (int round = 0; round < 2; ++round) {
    now_ += 1;
    EXPECT_EQ(a.engine.syncNow().phase.kind, SyncPhaseKind::idle);
    now_ += 1;
    EXPECT_EQ(b.engine.syncNow().phase.kind, SyncPhaseKind::idle);
  }
  const auto states = a.states();
  EXPECT_EQ(states, b.states());
  // Each word ends with its newest grade: apple t + 5 and bread t + 1 from b, cloud t + 4 and
  // dream t + 6 from a.
  EXPECT_EQ(timesOf(states), (std::map<std::string, std::int64_t>{
                                 {"apple", t + 5}, {"bread", t + 1}, {"cloud", t + 4}, {"dream", t + 6}}));
  // The last passes ran at t + 9 for a and t + 10 for b, that is now_ - 1 and now_, stored as
  // doubles.
  EXPECT_EQ(a.meta(store::SYNC_LAST_SYNCED_AT), MetaValue(static_cast<double>(now_ - 1)));
  EXPECT_EQ(b.meta(store::SYNC_LAST_SYNCED_AT), MetaValue(static_cast<double>(now_)));
}

TEST_F(SyncEngine, AKeyChangeResetsTheCursorAndUploadsEveryStoredRow) {
  SyncDevice a(dir_.path(), "a", endpoint(), now_);
  ASSERT_TRUE(*a.engine.enableWithKey(KEY_A));
  for (const char* word : {"apple", "bread", "cloud"}) a.grade(word, now_ - 100);
  EXPECT_EQ(a.engine.syncNow().sent, 3);
  now_ += 5;
  EXPECT_EQ(a.engine.syncNow().sent, 0);  // nothing changed since the last pass
  EXPECT_NE(a.meta(store::SYNC_CURSOR_SINCE), ABSENT);

  // Switching keys clears the cursor and the last-sync time, so the next pass starts from the
  // beginning and treats every stored row as changed.
  ASSERT_TRUE(*a.engine.enableWithKey(KEY_B));
  for (const store::SettingKey* key : {&store::SYNC_CURSOR_SINCE, &store::SYNC_CURSOR_WORD, &store::SYNC_LAST_SYNC_AT}) {
    EXPECT_EQ(a.meta(*key), ABSENT) << key->name;
  }
  now_ += 1;
  auto outcome = a.engine.syncNow();
  EXPECT_EQ(outcome.sent, 3);
  EXPECT_EQ(outcome.received, 0);  // the service does not echo a request's own rows

  SyncDevice b(dir_.path(), "b", endpoint(), now_);
  ASSERT_TRUE(*b.engine.enableWithKey(KEY_B));
  EXPECT_EQ(b.engine.syncNow().received, 3);
  EXPECT_EQ(b.states(), a.states());
}

TEST_F(SyncEngine, ALargeHistoryTravelsInPagesAndUnknownWordsStayAtTheService) {
  SyncDevice a(dir_.path(), "a", endpoint(), now_);
  ASSERT_TRUE(*a.engine.enableWithKey(KEY_A));
  std::vector<core::ReviewState> states;
  for (int i = 0; i < 4500; ++i) {
    core::ReviewState state;
    state.wordID = "w" + std::to_string(10000 + i);
    state.nextReview = "2026-04-01";
    state.difficulty = 4 + (i % 50) / 10.0;
    state.updatedAt = now_ - 5000 + i;
    states.push_back(state);
  }
  ASSERT_TRUE(a.store.put(states));
  auto up = a.engine.syncNow();
  EXPECT_EQ(up.phase.kind, SyncPhaseKind::idle);
  EXPECT_EQ(up.sent, 4500);
  EXPECT_EQ(up.dropped, 0);

  // b does not know the last 100 words: they are received but not stored.
  SyncDevice b(dir_.path(), "b", endpoint(), now_, [](std::string_view id) { return id < "w14400"; });
  ASSERT_TRUE(*b.engine.enableWithKey(KEY_A));
  auto down = b.engine.syncNow();
  EXPECT_EQ(down.phase.kind, SyncPhaseKind::idle);
  // received counts every row that arrived, the 100 unknown ones included, though only known rows
  // are stored.
  EXPECT_EQ(down.received, 4500);
  EXPECT_EQ(down.sent, 0);
  auto bStates = b.states();
  ASSERT_EQ(bStates.size(), 4400u);
  EXPECT_EQ(bStates, std::vector<core::ReviewState>(states.begin(), states.begin() + 4400));
  // Everything is fetched: the next pass brings nothing again.
  now_ += 1;
  // The stored cursor now lies past every row, so another pass receives nothing.
  EXPECT_EQ(b.engine.syncNow().received, 0);
}

TEST_F(SyncEngine, DisableKeepsProgressAndForgetsKeyAndBookkeeping) {
  SyncDevice a(dir_.path(), "a", endpoint(), now_);
  ASSERT_TRUE(*a.engine.enableWithKey(KEY_A));
  a.grade("apple", now_ - 10);
  ASSERT_EQ(a.engine.syncNow().phase.kind, SyncPhaseKind::idle);
  ASSERT_TRUE(a.engine.disable());
  EXPECT_EQ(a.states().size(), 1u);
  EXPECT_FALSE(*a.engine.isEnabled());
  for (const store::SettingKey* key : {&store::SYNC_CURSOR_SINCE, &store::SYNC_CURSOR_WORD, &store::SYNC_LAST_SYNC_AT,
                                       &store::SYNC_LAST_SYNCED_AT}) {
    EXPECT_EQ(a.meta(*key), ABSENT) << key->name;
  }
  EXPECT_EQ(a.engine.phase().kind, SyncPhaseKind::idle);
  // The service's copy stays for the other devices.
  SyncDevice b(dir_.path(), "b", endpoint(), now_);
  ASSERT_TRUE(*b.engine.enableWithKey(KEY_A));
  EXPECT_EQ(b.engine.syncNow().received, 1);
}

TEST_F(SyncEngine, DeletingTheServiceCopyDisablesSync) {
  SyncDevice a(dir_.path(), "a", endpoint(), now_);
  // With no key there is nothing to delete, and the call returns false.
  EXPECT_FALSE(*a.engine.deleteServerDataAndDisable());  // no key
  ASSERT_TRUE(*a.engine.enableWithKey(KEY_A));
  a.grade("apple", now_ - 10);
  ASSERT_EQ(a.engine.syncNow().sent, 1);
  // Once the service has deleted the data, sync is off and local rows stay; a second device on the
  // same key then receives nothing.
  EXPECT_TRUE(*a.engine.deleteServerDataAndDisable());
  EXPECT_FALSE(*a.engine.isEnabled());
  EXPECT_EQ(a.states().size(), 1u);
  SyncDevice b(dir_.path(), "b", endpoint(), now_);
  ASSERT_TRUE(*b.engine.enableWithKey(KEY_A));
  EXPECT_EQ(b.engine.syncNow().received, 0);
}

// Against the scripted server, for what the real one cannot be made to do.
class SyncEngineFaults : public ::testing::Test {
 protected:
  TempDir dir_;
  ScriptedHttpServer server_;
  // A fixed clock keeps request times and stored meta values the same on every run.
  std::int64_t now_ = 1'800'000'000;
  // Declared after server_ and now_, whose URL and clock it uses, so it is built after them and
  // destroyed before the server stops.
  SyncDevice device_{dir_.path(), "d", server_.url("/v1/sync"), now_};
};

TEST_F(SyncEngineFaults, WithoutAKeyNothingIsSent) {
  auto outcome = device_.engine.syncNow();
  EXPECT_EQ(outcome.phase.kind, SyncPhaseKind::idle);
  EXPECT_EQ(outcome.sent, 0);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(device_.meta(store::SYNC_LAST_SYNCED_AT), ABSENT);
}

TEST_F(SyncEngineFaults, WithNothingPendingOnePassIsOneRequest) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  // With nothing stored and no further page one request suffices; it carries no changes, and the
  // pass's clock becomes the last-sync time.
  server_.script({{200, page({}, false, std::nullopt)}});
  auto outcome = device_.engine.syncNow();
  EXPECT_EQ(outcome.phase.kind, SyncPhaseKind::idle);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(uploaded(requests[0].body).words.empty());
  EXPECT_EQ(device_.meta(store::SYNC_LAST_SYNC_AT), MetaValue(static_cast<double>(now_)));
}

TEST_F(SyncEngineFaults, UploadsBatchesOfTwoThousandOldestFirst) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  std::vector<core::ReviewState> states;
  for (int i = 0; i < 4500; ++i) {
    core::ReviewState state;
    state.wordID = "w" + std::to_string(10000 + i);
    state.nextReview = "2026-04-01";
    // 7919 shares no factor with 4500, so (i * 7919) % 4500 takes every value from 0 to 4499 once,
    // giving times now_ - 4500 to now_ - 1 in an order unlike the ids.
    state.updatedAt = now_ - 1 - (i * 7919) % 4500;  // ids and times in different orders
    states.push_back(state);
  }
  core::ReviewState future = states[0];
  future.wordID = "later";
  future.updatedAt = now_ + 1;  // after the pass's start: the next pass's to upload
  states.push_back(future);
  ASSERT_TRUE(device_.store.put(states));
  // Every request gets an empty final page with cursor {1, ""}, so each request after the first
  // sends since 1.
  server_.setFallback({200, page({}, false, sync::SyncCursor{1, ""})});
  auto outcome = device_.engine.syncNow();
  EXPECT_EQ(outcome.sent, 4500);
  auto requests = server_.requests();
  // 4500 rows in batches of 2000 make three requests of 2000, 2000 and 500, in ascending updatedAt
  // across all of them.
  ASSERT_EQ(requests.size(), 3u);
  std::vector<std::int64_t> all;
  for (std::size_t i = 0; i < 3; ++i) {
    auto times = uploaded(requests[i].body).times;
    EXPECT_EQ(times.size(), i < 2 ? 2000u : 500u);
    all.insert(all.end(), times.begin(), times.end());
  }
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(all.front(), now_ - 4500);
  EXPECT_EQ(all.back(), now_ - 1);
  // Only the first request starts from the stored cursor; the rest follow the replies.
  EXPECT_EQ(uploaded(requests[0].body).since, 0);
  EXPECT_EQ(uploaded(requests[1].body).since, 1);

  now_ += 10;
  // Ten seconds later the pass sends only the row stamped after the previous pass began.
  device_.engine.syncNow();
  requests = server_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(uploaded(requests[3].body).words, std::vector<std::string>{"later"});
}

TEST_F(SyncEngineFaults, AServiceThatAlwaysHasMoreIsAskedFortyTimes) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  server_.setFallback({200, page({}, true, sync::SyncCursor{77, "zebra"})});
  auto outcome = device_.engine.syncNow();
  EXPECT_EQ(outcome.phase.kind, SyncPhaseKind::idle);
  // The pass stops after 40 requests though every reply still says more, yet it ends idle, saves
  // the last reply's cursor and records its time.
  EXPECT_EQ(server_.requests().size(), 40u);
  EXPECT_EQ(device_.meta(store::SYNC_CURSOR_SINCE), MetaValue(77.0));
  EXPECT_EQ(device_.meta(store::SYNC_CURSOR_WORD), MetaValue(std::string("zebra")));
  EXPECT_EQ(device_.meta(store::SYNC_LAST_SYNC_AT), MetaValue(static_cast<double>(now_)));
}

TEST_F(SyncEngineFaults, AReturnedRowReplacesOnlyAnOlderLocalState) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  // device_ only builds stored states here; the device under test is "known", which rejects the
  // word "unknown".
  const auto tie = device_.grade("tie", now_ - 100, 4.0);
  const auto older = device_.grade("older", now_ - 100, 4.0);
  core::ReviewState tieRow = tie, newerRow = older, unknown = older;
  tieRow.reps = 99;
  newerRow.reps = 99;
  newerRow.updatedAt += 1;
  unknown.wordID = "unknown";
  SyncDevice device(dir_.path(), "known", server_.url("/v1/sync"), now_,
                    [](std::string_view id) { return id != "unknown"; });
  ASSERT_TRUE(*device.engine.enableWithKey(KEY_A));
  device.grade("tie", now_ - 100, 4.0);
  device.grade("older", now_ - 100, 4.0);
  // tieRow has the same updatedAt as the local tie, newerRow is one second newer than the local
  // older, and unknown is a rejected word; all three count as received.
  server_.script({{200, page({tieRow, newerRow, unknown}, false, std::nullopt)}});
  auto outcome = device.engine.syncNow();
  EXPECT_EQ(outcome.received, 3);
  auto states = device.states();
  ASSERT_EQ(states.size(), 2u);
  // Only the strictly newer row replaced its local state; on a tie the local state stays, and the
  // unknown word is not stored.
  EXPECT_EQ(states[0], newerRow);
  EXPECT_EQ(states[1], tie);
}

// A word graded between two pages of a pass keeps its newer state, though the later page
// brings an older row for it, and reaches the service at the next pass.
TEST_F(SyncEngineFaults, AGradeSavedDuringAPassSurvivesItAndIsUploadedNext) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  device_.grade("run", now_ - 500);
  core::ReviewState fromOtherDevice = device_.grade("walk", now_ - 400);
  fromOtherDevice.wordID = "run";
  fromOtherDevice.updatedAt = now_ - 300;  // newer than the state the pass read, older than the grade

  // The application's own connection to the same file, as the grading screen has.
  auto app = test::openStore(dir_.path() / "d.sqlite3");
  core::ReviewState grade = fromOtherDevice;
  grade.reps = 42;
  grade.updatedAt = now_ + 1;
  ScriptedReply second{200, page({fromOtherDevice}, false, sync::SyncCursor{2, "run"})};
  // Runs on the server thread just before the second page is answered, so the grade at now_ + 1
  // lands after the pass read the store and before it merges the older row for run.
  second.beforeAnswer = [&] { ASSERT_TRUE(app.put({&grade, 1})); };
  server_.script({{200, page({}, true, sync::SyncCursor{1, "a"})}, second});
  auto outcome = device_.engine.syncNow();
  EXPECT_EQ(outcome.phase.kind, SyncPhaseKind::idle);
  EXPECT_EQ(outcome.received, 1);
  auto states = device_.states();
  // The store holds the grade with 42 reps, not the older row the page brought.
  EXPECT_EQ(states[0], grade);

  now_ += 2;
  server_.script({{200, page({}, false, std::nullopt)}});
  device_.engine.syncNow();
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The third request, from the pass at now_ + 2, uploads run because its grade is stamped after
  // the first pass began.
  EXPECT_EQ(uploaded(requests[2].body).words, std::vector<std::string>{"run"});
}

// A grade saved in the same second a pass started, after the pass read the store, is
// still uploaded by the next pass.
TEST_F(SyncEngineFaults, AGradeInThePassesFirstSecondIsNotLeftBehind) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  auto app = test::openStore(dir_.path() / "d.sqlite3");
  core::ReviewState grade;
  grade.wordID = "run";
  grade.nextReview = "2026-04-01";
  grade.updatedAt = now_;
  ScriptedReply first{200, page({}, false, std::nullopt)};
  // The grade stamped now_, the second the pass started, is written while the pass's only request
  // is pending, so this pass does not send it.
  first.beforeAnswer = [&] { ASSERT_TRUE(app.put({&grade, 1})); };
  server_.script({first, {200, page({}, false, std::nullopt)}});
  EXPECT_EQ(device_.engine.syncNow().sent, 0);
  now_ += 1;
  // A second later the next pass uploads it, so rows stamped in the previous pass's starting
  // second stay inside the next pass's window.
  EXPECT_EQ(device_.engine.syncNow().sent, 1);
}

TEST_F(SyncEngineFaults, AFailureKeepsSavedPagesAndTheRecordOfTheLastCompletedPass) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    const char* message;
  };
  // Each case fails the second request of a pass whose first page saved a row and cursor {5,
  // "remote"}; a non-JSON 200 is reported with the transport message.
  const std::vector<Case> cases = {
      {"429", {429, ""}, "混み合っています（約10分後に再試行してください）"},
      {"429 after 30 s", {429, "", {{"Retry-After", "30"}}}, "混み合っています（約1分後に再試行してください）"},
      {"429 after 150 s", {429, "", {{"Retry-After", "150"}}}, "混み合っています（約2分後に再試行してください）"},
      {"400 not JSON", {400, "<html>"}, "送信データが不正です: "},
      {"204", {204, ""}, "サーバエラー（204）"},
      {"500", {500, "{}"}, "サーバエラー（500）"},
      {"cut mid-page", {200, page({}, false, sync::SyncCursor{9, "x"}), {}, true}, "通信に失敗しました"},
      {"200 not JSON", {200, "<html>"}, "通信に失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder and device while server_ is shared, hence requests are counted
    // from before.
    TempDir folder;
    SyncDevice device(folder.path(), "f", server_.url("/v1/sync"), now_);
    ASSERT_TRUE(*device.engine.enableWithKey(KEY_A));
    // Earlier last-sync and last-synced times that a failed pass must leave as they are.
    ASSERT_TRUE(device.store.setMeta(store::SYNC_LAST_SYNC_AT.name, 1000.0));
    ASSERT_TRUE(device.store.setMeta(store::SYNC_LAST_SYNCED_AT.name, 1001.0));
    device.grade("local", now_ - 10);
    core::ReviewState fromFirstPage;
    fromFirstPage.wordID = "remote";
    fromFirstPage.nextReview = "2026-04-02";
    fromFirstPage.updatedAt = now_ - 20;
    server_.script({{200, page({fromFirstPage}, true, sync::SyncCursor{5, "remote"})}, c.reply});

    auto outcome = device.engine.syncNow();
    EXPECT_EQ(outcome.phase, (sync::SyncPhase{SyncPhaseKind::failed, c.message}));
    EXPECT_EQ(device.engine.phase(), outcome.phase);
    // A failed pass reports no counts, even though the first page's row was stored.
    EXPECT_EQ(outcome.sent + outcome.received + outcome.dropped, 0);
    EXPECT_EQ(device.states().size(), 2u);  // the first page's row is saved
    EXPECT_EQ(device.meta(store::SYNC_CURSOR_SINCE), MetaValue(5.0));
    EXPECT_EQ(device.meta(store::SYNC_CURSOR_WORD), MetaValue(std::string("remote")));
    EXPECT_EQ(device.meta(store::SYNC_LAST_SYNC_AT), MetaValue(1000.0));
    EXPECT_EQ(device.meta(store::SYNC_LAST_SYNCED_AT), MetaValue(1001.0));

    // The next pass starts from the saved cursor and uploads again every row changed
    // since the last completed pass, the saved page's included.
    server_.script({{200, page({}, false, std::nullopt)}});
    const auto before = server_.requests().size();
    EXPECT_EQ(device.engine.syncNow().phase.kind, SyncPhaseKind::idle);
    auto next = uploaded(server_.requests()[before].body);
    EXPECT_EQ(next.since, 5);
    // The next pass sends since 5 from the saved cursor and uploads remote (now_ - 20) before
    // local (now_ - 10), oldest first.
    EXPECT_EQ(next.words, (std::vector<std::string>{"remote", "local"}));
  }
}

TEST_F(SyncEngineFaults, ACallWhileAPassRunsReturnsAtOnceWithoutStartingAnother) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  sync::SyncOutcome during;
  ScriptedReply reply{200, page({}, false, std::nullopt)};
  // The nested call runs on the server thread while the outer pass waits for this reply; it
  // reports syncing, sends nothing and makes no request.
  reply.beforeAnswer = [&] { during = device_.engine.syncNow(); };
  server_.script({reply});
  auto outcome = device_.engine.syncNow();
  EXPECT_EQ(during.phase.kind, SyncPhaseKind::syncing);
  EXPECT_EQ(during.sent, 0);
  EXPECT_EQ(outcome.phase.kind, SyncPhaseKind::idle);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(SyncEngineFaults, AFailedDeletionAtTheServiceLeavesSyncOn) {
  ASSERT_TRUE(*device_.engine.enableWithKey(KEY_A));
  server_.script({{500, ""}});
  // A 500 from the delete endpoint makes the call fail and leaves the key in the vault.
  EXPECT_FALSE(*device_.engine.deleteServerDataAndDisable());
  EXPECT_EQ(*device_.vault.get(), std::optional<std::string>(KEY_A));
  EXPECT_EQ(server_.requests().at(0).path, "/v1/delete");
}

TEST_F(SyncEngineFaults, AnEmptyEndpointLeavesEverythingAsItWas) {
  SyncDevice device(dir_.path(), "unconfigured", "", now_);
  ASSERT_TRUE(*device.engine.enableWithKey(KEY_A));
  EXPECT_FALSE(device.engine.isConfigured());
  auto outcome = device.engine.syncNow();
  EXPECT_EQ(outcome.phase.kind, SyncPhaseKind::idle);
  EXPECT_EQ(device.meta(store::SYNC_LAST_SYNC_AT), ABSENT);
}

TEST_F(SyncEngineFaults, EnableWithKeyRefusesWhatIsNotAKey) {
  EXPECT_FALSE(*device_.engine.enableWithKey("not a key"));
  EXPECT_FALSE(*device_.engine.isEnabled());
}

// Run with no Secret Service on the session bus.
TEST(SyncEngineWithoutSecretService, AVaultThatCannotBeReadFailsThePassWithoutSending) {
  TempDir dir;
  ScriptedHttpServer server;
  std::int64_t now = 1'800'000'000;
  SyncDevice device(dir.path(), "d", server.url("/v1/sync"), now);
  // With the keyring unreachable isEnabled returns an error rather than false, the pass fails with
  // the transport message before any request, and enabling fails as well.
  EXPECT_FALSE(device.engine.isEnabled().ok());
  auto outcome = device.engine.syncNow();
  EXPECT_EQ(outcome.phase, (sync::SyncPhase{SyncPhaseKind::failed, "通信に失敗しました"}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(device.engine.enableWithKey(KEY_A).ok());
}

}  // namespace
}  // namespace tesmel
