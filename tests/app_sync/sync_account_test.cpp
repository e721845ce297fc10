// The shell's sync and account part as the application runs it: the host's serial
// workers, results delivered through the real GLib main loop this thread turns, a real
// tesmel-server (or the scripted server, to hold a reply) and a real gnome-keyring.
#include "engine/app/sync_account.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <string>
#include <vector>

#include "engine/core/day.h"
#include "tests/app_sync/running_app.h"
#include "tests/server/server_harness.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/sync_pages.h"

namespace tesmel::app {
namespace {

using server::testing::ServerProcess;
using sync::SyncOutcome;
using sync::SyncPhaseKind;

// Two distinct, well-formed keys. Tests enter KEY_A on several devices so that they share
// progress. KEY_B gives a device a key of its own, so that signing in has to offer a merge.
constexpr std::string_view KEY_A = "7ZQ3M8KD2VX9RT4NB6HJ5CWE1G";
constexpr std::string_view KEY_B = "0123456789ABCDEFGHJKMNPQRS";

// Builds a review state whose scheduling fields are all fixed, so only reps and updatedAt vary.
// Two calls with the same arguments therefore compare equal, which lets tests check table and
// stored rows against a rebuilt value, for example graded("run", t + 1, 1) on device b after a's
// pass.
core::ReviewState graded(const std::string& word, std::int64_t updatedAt, std::int64_t reps) {
  core::ReviewState state = core::newReviewState(word, "2026-03-01");
  state.reps = reps;
  state.interval = 4;
  state.stability = 4.5;
  state.difficulty = 5.25;
  state.lastReview = "2026-03-01";
  state.nextReview = "2026-03-05";
  state.recent = {3};
  state.updatedAt = updatedAt;
  return state;
}

// Each test gets a fresh temporary folder and a real server process backed by its own SQLite file
// in that folder. It also gets one atomic clock that every App reads for grade stamps and
// lastSyncedAt, so a test steps time simply by assigning clock_.
class SyncAccountOnServer : public ::testing::Test {
 protected:
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // Each App gets its own progress file and its own keyring service, all under the same folder.
  // Every App points at this one server's sync endpoint and account base, so devices made here see
  // each other's uploads.
  std::unique_ptr<App> app(const std::string& name) {
    return std::make_unique<App>(dir_.path(), name, base() + "/v1/sync", base(), clock_);
  }
  // Enters KEY_A on each device and waits for the pass a new key starts.
  static void shareKeyA(std::initializer_list<App*> devices) {
    // ASSERT_TRUE inside this helper only returns from the helper, which is why callers check
    // HasFatalFailure afterwards.
    for (App* device : devices) {
      ASSERT_TRUE(*await<Result<bool>>([&](auto done) { device->sync.enterKey(std::string(KEY_A), done); }));
      // Entering a key starts a pass. Waiting for syncing to clear keeps that pass from
      // overlapping the test's own syncNow calls, whose counts would otherwise be off.
      ASSERT_TRUE(turnUntil([&] { return !device->sync.status().syncing; }));
    }
  }
  // Asks for a code for the address, then signs in with the returned challenge and the code the
  // server issued last. The challenge's error is passed straight back, so the sign-in call is
  // never made without a challenge.
  Result<account::SignInStep> signIn(App& app, const std::string& email) {
    auto challenge = await<Result<std::string>>([&](auto done) { app.sync.requestCode(email, done); });
    if (!challenge) return Error{challenge.error()};
    return await<Result<account::SignInStep>>(
        [&](auto done) { app.sync.signIn(*challenge, server_.lastCode(), done); });
  }

  // Members are initialised in declaration order, so dir_ exists before server_ uses its path.
  test::TempDir dir_;
  ServerProcess server_{dir_.path(), "sqlite:" + (dir_.path() / "sync.db").string()};
  std::atomic<std::int64_t> clock_{core::nowSeconds(std::chrono::system_clock::now())};
  // Records the thread that constructs the fixture, which is the thread that turns the default
  // main context; results and status events are checked against it.
  const std::thread::id loop_ = std::this_thread::get_id();
};

// Four requests are made before the loop turns, and each must answer on the loop thread in the
// order it was asked.
TEST_F(SyncAccountOnServer, ResultsComeBackOnTheLoopInTheOrderAsked) {
  auto a = app("a");
  // Before any key exists, the phase text is the not-set-up text, while configured already holds
  // because an endpoint was given.
  EXPECT_EQ(a->sync.status().phaseText, "未設定");
  EXPECT_TRUE(a->sync.status().configured);
  std::vector<std::string> order;
  std::vector<std::thread::id> threads;
  auto note = [&](std::string name) {
    order.push_back(std::move(name));
    threads.push_back(std::this_thread::get_id());
  };
  // Asked in one go: the pass asked third runs after the key exists, and its result
  // (which waits for the progress re-read) still comes before the fourth's.
  a->sync.startUp([&] { note("startUp"); });
  a->sync.createKey([&](Result<std::string> key) {
    EXPECT_TRUE(key.ok());
    note("createKey");
  });
  a->sync.syncNow([&](SyncOutcome outcome) {
    EXPECT_EQ(outcome.phase.kind, SyncPhaseKind::idle);
    note("syncNow");
  });
  a->sync.requestCode("learner@example.test", [&](Result<std::string> challenge) {
    EXPECT_TRUE(challenge.ok());
    note("requestCode");
  });
  // The status switches to its syncing text as soon as the calls are made, before any worker
  // result has been delivered.
  EXPECT_EQ(a->sync.status().phaseText, "同期中…");
  EXPECT_TRUE(order.empty()) << "nothing answers before the loop turns";
  ASSERT_TRUE(turnUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<std::string>{"startUp", "createKey", "syncNow", "requestCode"}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(4, loop_));
  EXPECT_EQ(a->eventThreads, std::vector<std::thread::id>(a->events.size(), loop_));

  const SyncStatus& status = a->sync.status();
  EXPECT_TRUE(status.enabled);
  // The status key matches what the keyring holds, so the key createKey made was stored.
  EXPECT_EQ(status.key, a->storedKey());
  EXPECT_EQ(status.phaseText, "同期しました（受信 0 件）");
  // clock_ never moves in this test, so the pass stamps exactly its starting value.
  EXPECT_EQ(status.lastSyncedAt, clock_.load());
  EXPECT_FALSE(status.syncing);
  ASSERT_FALSE(a->events.empty());
  // The last status event equals the final status, so observers see the settled state and not an
  // earlier one.
  EXPECT_EQ(a->events.back(), status);
}

// A pass asked before a switch-off cannot paint "synced" over the switched-off state.
TEST_F(SyncAccountOnServer, ASwitchOffAskedDuringAPassHasTheLastWord) {
  auto a = app("a");
  // Entering the key runs a first pass, so lastSyncedAt is set before the switch-off is tested.
  ASSERT_TRUE(*await<Result<bool>>([&](auto done) { a->sync.enterKey(std::string(KEY_A), done); }));
  ASSERT_TRUE(turnUntil([&] { return !a->sync.status().syncing; }));
  EXPECT_EQ(a->sync.status().lastSyncedAt, clock_.load());

  std::optional<Status> off;
  // The pass and the switch-off are asked back to back. The pass's result arrives first, yet the
  // status must afterwards show the switched-off state, with its sync time and stored key cleared.
  a->sync.syncNow([](SyncOutcome) {});
  a->sync.switchOff([&off](Status status) { off = status; });
  ASSERT_TRUE(turnUntil([&] { return off.has_value(); }));
  ASSERT_TRUE(off->ok());
  const SyncStatus& status = a->sync.status();
  EXPECT_FALSE(status.syncing);
  EXPECT_FALSE(status.enabled);
  EXPECT_EQ(status.key, std::nullopt);
  EXPECT_EQ(status.phaseText, "未設定");
  EXPECT_EQ(status.lastSyncedAt, std::nullopt);
  EXPECT_EQ(a->storedKey(), std::nullopt);
}

TEST_F(SyncAccountOnServer, AGradeMadeWhileAPassRunsSurvivesAndReachesTheOtherDevice) {
  auto a = app("a");
  auto b = app("b");
  // Keeps the starting time, so every later stamp is an offset from it.
  const std::int64_t t = clock_;
  shareKeyA({a.get(), b.get()});
  if (HasFatalFailure()) return;
  // Grades are stamped with the clock of the moment, as the review screen stamps them.
  clock_ = t + 1;
  a->shell.table().onGraded(graded("run", t + 1, 1));
  // Device a uploads its grade. Device b, at t + 2, receives that row and then uploads its own
  // newer grade for the same word.
  ASSERT_EQ(a->syncNow().sent, 1);
  clock_ = t + 2;
  EXPECT_EQ(b->syncNow().received, 1);
  EXPECT_EQ(b->shell.table().stateFor("run"), graded("run", t + 1, 1)) << "the re-read brings the row into the table";
  b->shell.table().onGraded(graded("run", t + 2, 2));
  ASSERT_EQ(b->syncNow().sent, 1);

  // The pass is on its way when the learner grades: its page brings b's older row.
  clock_ = t + 3;
  // This grade is stamped t + 4, newer than b's t + 2 row that the running pass brings down. The
  // table keeps the grade, while received still counts b's row as 1.
  const core::ReviewState grade = graded("run", t + 4, 3);
  std::optional<SyncOutcome> outcome;
  a->sync.syncNow([&outcome](SyncOutcome done) { outcome = done; });
  a->shell.table().onGraded(grade);
  ASSERT_TRUE(turnUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->phase.kind, SyncPhaseKind::idle);
  EXPECT_EQ(outcome->received, 1);
  EXPECT_EQ(a->shell.table().stateFor("run"), grade);
  // The store write runs on the store worker, so the test polls until the file holds exactly the
  // grade instead of reading it once.
  ASSERT_TRUE(turnUntil([&] { return a->storedStates() == std::vector<core::ReviewState>{grade}; }));

  clock_ = t + 5;
  // The next pass sends the surviving grade, and b then holds it both in its table and in its
  // file.
  EXPECT_EQ(a->syncNow().sent, 1);
  EXPECT_EQ(b->syncNow().received, 1);
  EXPECT_EQ(b->shell.table().stateFor("run"), grade);
  EXPECT_EQ(b->storedStates(), std::vector<core::ReviewState>{grade});
  EXPECT_TRUE(a->banner.empty());
}

// A grade whose write failed waits in the table while a pass runs (the store holds no row
// to send), and is written later: the first pass after that write sends it.
TEST_F(SyncAccountOnServer, AGradeWrittenAfterAPassThatMissedItReachesTheOtherDevice) {
  auto a = app("a");
  auto b = app("b");
  const std::int64_t t = clock_;
  shareKeyA({a.get(), b.get()});
  if (HasFatalFailure()) return;
  // Renaming the states table out of the way makes the store's write fail, which leaves the grade
  // unsaved in the table. Renaming it back lets the retry succeed.
  auto renameStates = [&a](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(a->path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  renameStates("ALTER TABLE states RENAME TO kept");
  clock_ = t + 1;
  a->shell.table().onGraded(graded("run", t + 1, 1));
  // The failed write shows up as one unsaved row in the table's save status.
  ASSERT_TRUE(turnUntil([&] { return a->shell.table().saveStatus().unsaved == 1; }));
  renameStates("ALTER TABLE kept RENAME TO states");

  clock_ = t + 2;
  EXPECT_EQ(a->syncNow().sent, 0) << "the store holds nothing to send yet";
  clock_ = t + 3;
  // The retry runs with the clock at t + 3.
  a->shell.table().retryUnsaved();
  ASSERT_TRUE(turnUntil([&] { return a->shell.table().saveStatus().unsaved == 0; }));

  clock_ = t + 4;
  EXPECT_EQ(a->syncNow().sent, 1);
  EXPECT_EQ(b->syncNow().received, 1);
  // The expected row carries t + 3, the clock when retryUnsaved wrote it, not the t + 1 of the
  // original grade.
  core::ReviewState written = graded("run", t + 3, 1);
  EXPECT_EQ(b->storedStates(), std::vector<core::ReviewState>{written});
  EXPECT_EQ(a->storedStates(), std::vector<core::ReviewState>{written});
}

TEST_F(SyncAccountOnServer, SigningInLinksTheKeysAndEveryStepShowsInTheStatus) {
  auto first = app("first");
  // This device has no key, yet signing in completes and leaves a stored key, which its status
  // reports.
  ASSERT_EQ(*signIn(*first, "learner@example.test"), account::SignInStep::done);
  ASSERT_TRUE(turnUntil([&] { return !first->sync.status().syncing; }));
  EXPECT_TRUE(first->sync.status().signedIn);
  EXPECT_TRUE(first->sync.status().enabled);
  ASSERT_TRUE(first->storedKey().has_value());
  EXPECT_EQ(first->sync.status().key, first->storedKey());
  EXPECT_EQ(first->sync.status().phaseText, "同期しました（受信 0 件）");
  clock_ += 1;
  // clock_ is converted to its current value, so the grade is stamped one second after the sign-in
  // pass.
  first->shell.table().onGraded(graded("go", clock_, 1));
  ASSERT_EQ(first->syncNow().sent, 1);

  // A device with a key of its own: the merge waits for the learner.
  auto second = app("second");
  ASSERT_TRUE(*await<Result<bool>>([&](auto done) { second->sync.enterKey(std::string(KEY_B), done); }));
  // This device already has KEY_B, so sign-in stops at the merge step: it is not yet signed in and
  // its key is unchanged.
  ASSERT_EQ(*signIn(*second, "learner@example.test"), account::SignInStep::merge);
  EXPECT_TRUE(second->sync.status().mergePending);
  EXPECT_FALSE(second->sync.status().signedIn);
  EXPECT_EQ(second->sync.status().key, std::string(KEY_B));

  // Confirming the merge adopts the first device's key and runs a pass that receives the one "go"
  // row.
  ASSERT_TRUE(*await<Result<bool>>([&](auto done) { second->sync.confirmMerge(done); }));
  ASSERT_TRUE(turnUntil([&] { return !second->sync.status().syncing; }));
  EXPECT_FALSE(second->sync.status().mergePending);
  EXPECT_TRUE(second->sync.status().signedIn);
  EXPECT_EQ(second->sync.status().key, first->storedKey());
  EXPECT_EQ(second->sync.status().phaseText, "同期しました（受信 1 件）");
  EXPECT_TRUE(second->shell.table().hasStudied("go"));

  // Deleting the account with scope all signs the device out, switches sync off and removes the
  // stored key, but leaves its studied words in place.
  ASSERT_TRUE(await<Status>([&](auto done) { second->sync.deleteAccount(account::DeleteScope::all, done); }).ok());
  EXPECT_FALSE(second->sync.status().signedIn);
  EXPECT_FALSE(second->sync.status().enabled);
  EXPECT_EQ(second->sync.status().phaseText, "未設定");
  EXPECT_EQ(second->storedKey(), std::nullopt);
  EXPECT_TRUE(second->shell.table().hasStudied("go")) << "local progress stays";

  // The account is gone: at start-up the first device's token is refused and removed.
  std::optional<bool> started;
  // The first device's token now belongs to a deleted account. At start-up it is refused and
  // removed from the keyring, while the stored key keeps sync enabled.
  first->sync.startUp([&] { started = first->sync.status().signedIn; });
  ASSERT_TRUE(turnUntil([&] { return started.has_value(); }));
  EXPECT_FALSE(*started);
  EXPECT_EQ(*platform::CredentialStore(first->service).get(sync::ACCOUNT_TOKEN_ACCOUNT), std::nullopt);
  EXPECT_EQ(first->sync.status().phaseText, "同期しています") << "the key stays; no pass ran at start-up";
}

// Held replies and faults come from the scripted server.
class SyncAccountWithScriptedServer : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::ScriptedHttpServer server_;
  std::atomic<std::int64_t> clock_{1'800'000'000};
  // app_ is declared last, so it is built after the server and temporary folder it uses and
  // destroyed before them.
  App app_{dir_.path(), "d", server_.url("/v1/sync"), server_.url(""), clock_};
};

TEST_F(SyncAccountWithScriptedServer, TheLoopTurnsWhileAReplyIsHeldAndAGradeMadeMeanwhileSurvives) {
  const std::int64_t t = clock_;
  // This grade predates the key, stamped 500 seconds before t.
  app_.shell.table().onGraded(graded("run", t - 500, 1));
  // A single empty page answers the pass that entering the key starts.
  server_.script({{200, test::page({}, false, std::nullopt)}});
  ASSERT_TRUE(*await<Result<bool>>([&](auto done) { app_.sync.enterKey(std::string(KEY_A), done); }));
  ASSERT_TRUE(turnUntil([&] { return !app_.sync.status().syncing; }));

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held = false;
  // The held page brings an older row for "run" (t - 300) plus a cursor. The empty page after it
  // answers the final pass made further down.
  test::ScriptedReply page{200, test::page({graded("run", t - 300, 2)}, false, sync::SyncCursor{2, "run"})};
  // Runs on the server's side before it answers: it flags that the request has arrived, then
  // blocks for up to 30 s until the test releases it.
  page.beforeAnswer = [&held, released] {
    held = true;
    released.wait_for(30s);
  };
  server_.script({page, {200, test::page({}, false, std::nullopt)}});

  std::optional<SyncOutcome> outcome;
  app_.sync.syncNow([&outcome](SyncOutcome done) { outcome = done; });
  ASSERT_TRUE(turnUntil([&] { return held.load(); }));
  // While the request waits: timers fire, the grade is written, settings load.
  int ticks = 0;
  // A 2 ms timer that returns false on its fifth tick, which removes the source. This shows the
  // loop keeps dispatching while the reply is held.
  guint timer = g_timeout_add(
      2, [](gpointer count) -> gboolean { return ++*static_cast<int*>(count) < 5; }, &ticks);
  const core::ReviewState grade = graded("run", t + 1, 3);
  app_.shell.table().onGraded(grade);
  bool settingsRead = false;
  app_.shell.settings().load([&settingsRead] { settingsRead = true; });
  EXPECT_TRUE(turnUntil([&] { return settingsRead && ticks >= 5; }));
  // The source is removed only if it is still running; after five ticks it has already removed
  // itself.
  if (ticks < 5) g_source_remove(timer);
  // The grade reaches the file while the sync pass is blocked, so the store worker is not held up
  // by the sync worker.
  EXPECT_EQ(app_.storedStates(), std::vector<core::ReviewState>{grade});
  EXPECT_FALSE(outcome.has_value());
  EXPECT_TRUE(app_.sync.status().syncing);
  EXPECT_EQ(app_.sync.status().phaseText, "同期中…");
  // A second syncNow while a pass runs answers at once with the syncing phase. It sends no
  // request, which the later count of three requests confirms.
  EXPECT_EQ(await<SyncOutcome>([&](auto done) { app_.sync.syncNow(done); }).phase.kind, SyncPhaseKind::syncing)
      << "a second pass is not started";

  release.set_value();
  ASSERT_TRUE(turnUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->phase.kind, SyncPhaseKind::idle);
  // The held page's row is counted as received even though the newer grade wins in the table and
  // the file.
  EXPECT_EQ(outcome->received, 1);
  EXPECT_EQ(app_.sync.status().phaseText, "同期しました（受信 1 件）");
  EXPECT_EQ(app_.shell.table().stateFor("run"), grade);
  EXPECT_EQ(app_.storedStates(), std::vector<core::ReviewState>{grade});

  clock_ += 2;
  EXPECT_EQ(app_.syncNow().sent, 1);
  auto requests = server_.requests();
  // The requests are: the pass started by entering the key, the held pass, and the pass just made.
  // The last one uploads only the grade, stamped t + 1.
  ASSERT_EQ(requests.size(), 3u);
  auto next = test::uploaded(requests[2].body);
  EXPECT_EQ(next.words, std::vector<std::string>{"run"});
  EXPECT_EQ(next.times, std::vector<std::int64_t>{t + 1});
  EXPECT_TRUE(app_.banner.empty());
}

// The store's worker is still busy when a pass starts: the pass waits for the grade asked
// before it rather than read the store without it and then move its boundary past it.
TEST_F(SyncAccountWithScriptedServer, APassWaitsForTheGradesAskedBeforeIt) {
  server_.script({{200, test::page({}, false, std::nullopt)}, {200, test::page({}, false, std::nullopt)}});
  ASSERT_TRUE(*await<Result<bool>>([&](auto done) { app_.sync.enterKey(std::string(KEY_A), done); }));
  ASSERT_TRUE(turnUntil([&] { return !app_.sync.status().syncing; }));

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Blocks the store worker until released. The grade queued right after this task cannot be
  // written until then.
  app_.storeWorker.post([released] { released.wait_for(30s); }, [] {});
  clock_ += 1;
  app_.shell.table().onGraded(graded("run", clock_, 1));
  std::optional<SyncOutcome> outcome;
  app_.sync.syncNow([&outcome](SyncOutcome done) { outcome = done; });
  // For 200 ms neither the outcome nor the pass's request appears, so the pass waits behind the
  // store worker. turnUntil returns false on timeout, which is why this is EXPECT_FALSE.
  EXPECT_FALSE(turnUntil([&] { return outcome.has_value() || server_.requests().size() > 1; }, 200ms));
  release.set_value();
  ASSERT_TRUE(turnUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->sent, 1);
  // Once released, the pass's upload contains the grade that was queued before it.
  EXPECT_EQ(test::uploaded(server_.requests().at(1).body).words, std::vector<std::string>{"run"});
}

TEST_F(SyncAccountWithScriptedServer, AFailedPassShowsItsMessageAndAFailedSignInShowsAKeyItStored) {
  // The first reply serves the key-entry pass; the 500 answers the pass made next.
  server_.script({{200, test::page({}, false, std::nullopt)}, {500, "{}"}});
  ASSERT_TRUE(*await<Result<bool>>([&](auto done) { app_.sync.enterKey(std::string(KEY_A), done); }));
  ASSERT_TRUE(turnUntil([&] { return !app_.sync.status().syncing; }));
  EXPECT_EQ(app_.syncNow().phase.kind, SyncPhaseKind::failed);
  EXPECT_EQ(app_.sync.status().phaseText, "サーバエラー（500）");

  // A malformed key answers false and leaves the stored KEY_A in place.
  EXPECT_FALSE(*await<Result<bool>>([&](auto done) { app_.sync.enterKey("not a key", done); }));
  EXPECT_EQ(app_.sync.status().key, std::string(KEY_A)) << "a malformed key changes nothing";

  // Sign-in on a device without a key: the key is created, then the deposit fails.
  (void)await<Status>([&](auto done) { app_.sync.switchOff(done); });
  ASSERT_EQ(app_.sync.status().phaseText, "未設定");
  // Three replies in order: a new-account token, a reply for the step after it, and a failing
  // third step.
  server_.script({{200, R"({"token":"t-1","new_account":true})"},
                  {200, R"({"locker":{}})"},
                  {500, "{}"}});
  // The call is made with a fixed challenge and code.
  auto step = await<Result<account::SignInStep>>([&](auto done) { app_.sync.signIn("c-1", "123456", done); });
  ASSERT_FALSE(step.ok());
  EXPECT_EQ(step.error(), "サーバエラー（500）");
  EXPECT_FALSE(app_.sync.status().signedIn);
  // The key created during sign-in stays stored and enabled even though the sign-in failed, and
  // the phase text shows sync as on without a completed pass.
  EXPECT_TRUE(app_.sync.status().enabled) << "the key created before the failure is on the device";
  EXPECT_EQ(app_.sync.status().key, app_.storedKey());
  EXPECT_EQ(app_.sync.status().phaseText, "同期しています");
}

}  // namespace
}  // namespace tesmel::app
