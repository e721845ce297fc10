/*
 * End-to-end tests of AccountSession against a real tesmel-server process that keeps its data in a
 * SQLite file in a temporary folder. A Learner joins a SyncDevice, an AccountClient and an
 * AccountSession aimed at that server. Its signIn requests a code and takes the server's last sent
 * code. Every device reads the fixture's now_ by reference, so advancing it moves all their clocks
 * together. The tests cover the link plans, confirming and cancelling a merge, signing out, both
 * delete scopes, start-up token handling and a wrong code.
 */
#include "engine/account/session.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>

#include "engine/core/day.h"
#include "engine/sync/key.h"
#include "tests/server/server_harness.h"
#include "tests/support/sync_device.h"

namespace tesmel::account {
namespace {

using server::testing::ServerProcess;
using server::testing::TempDir;
using test::SyncDevice;

constexpr std::string_view KEY_A = "7ZQ3M8KD2VX9RT4NB6HJ5CWE1G";
constexpr std::string_view KEY_B = "0123456789ABCDEFGHJKMNPQRS";

// A device with its account session, on a real tesmel-server.
struct Learner {
  // Members are built in declaration order, and that order matters: the client uses device.http,
  // and the session uses the client and the device's engine, vault and tokens. Reordering the
  // members would hand them unbuilt objects. The clock is held by reference to the test's now_.
  Learner(const ServerProcess& server, const std::filesystem::path& folder, const std::string& name,
          const std::int64_t& clock)
      : device(folder, name, "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/sync", clock),
        client("http://127.0.0.1:" + std::to_string(server.port()), device.http),
        session(client, device.engine, device.vault, device.tokens),
        server_(server) {}

  // Requests a code for `email` and signs in with the code read from the mail folder.
  Result<SignInStep> signIn(const std::string& email) {
    auto challenge = session.requestCode(email);
    if (!challenge) return Error{challenge.error()};
    // The code is the server's last one, so each signIn must follow its own requestCode with no
    // other request in between.
    return session.signIn(*challenge, server_.lastCode());
  }

  // The vault holds the device's sync key and `tokens` holds its session token; both are read
  // straight from the device.
  std::optional<std::string> key() { return *device.vault.get(); }
  std::optional<std::string> storedToken() { return *device.tokens.get(); }

  SyncDevice device;
  AccountClient client;
  AccountSession session;

 private:
  const ServerProcess& server_;
};

class AccountSession : public ::testing::Test {
 protected:
  // The locker's key for `token`, read straight from the service.
  std::optional<std::string> lockerKey(Learner& learner, const std::string& token) {
    return std::get<std::optional<std::string>>(learner.client.tesmelKey(token));
  }

  // Sessions open at the service, counted in its database.
  int openSessions() {
    // Opened read-only beside the running server; -1 means the count query returned no row.
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir_.path() / "sync.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sessions", -1, &count, nullptr);
    int sessions = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return sessions;
  }

  TempDir dir_;
  // Declared after dir_ so that the folder exists before the server process starts with its
  // database there.
  ServerProcess server_{dir_.path(), "sqlite:" + (dir_.path() / "sync.db").string()};
  std::int64_t now_ = core::nowSeconds(std::chrono::system_clock::now());
};

TEST_F(AccountSession, TheFiveLinkPlansLeaveDeviceAndLockerHoldingOneKey) {
  // createAndStore: a new account and a device without a key.
  Learner first(server_, dir_.path(), "first", now_);
  // The first sign-in for the address creates the account, and a device with no key gets a new
  // one, which is also deposited in the locker.
  ASSERT_EQ(*first.signIn("learner@example.test"), SignInStep::done);
  EXPECT_TRUE(first.session.signedIn());
  const auto created = first.key();
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(first.storedToken().has_value());
  EXPECT_EQ(lockerKey(first, *first.storedToken()), created);

  // adopt: a second device without a key takes the locker's.
  Learner second(server_, dir_.path(), "second", now_);
  ASSERT_EQ(*second.signIn("learner@example.test"), SignInStep::done);
  EXPECT_EQ(second.key(), created);

  // same: a device that already holds the locker's key (typed in another form).
  Learner third(server_, dir_.path(), "third", now_);
  // The formatted form of the locker's key still counts as the same key, so nothing changes.
  ASSERT_TRUE(*third.device.engine.enableWithKey(sync::formatted(*created)));
  ASSERT_EQ(*third.signIn("learner@example.test"), SignInStep::done);
  EXPECT_EQ(third.key(), created);

  // store: a new account and a device with its own key.
  Learner other(server_, dir_.path(), "other", now_);
  ASSERT_TRUE(*other.device.engine.enableWithKey(KEY_B));
  ASSERT_EQ(*other.signIn("other@example.test"), SignInStep::done);
  EXPECT_EQ(lockerKey(other, *other.storedToken()), std::string(KEY_B));
  EXPECT_EQ(other.key(), std::string(KEY_B));
}

TEST_F(AccountSession, AConfirmedMergeSwitchesKeysAndUploadsThisDevicesProgress) {
  Learner first(server_, dir_.path(), "first", now_);
  ASSERT_TRUE(*first.device.engine.enableWithKey(KEY_A));
  ASSERT_EQ(*first.signIn("learner@example.test"), SignInStep::done);

  Learner phone(server_, dir_.path(), "phone", now_);
  ASSERT_TRUE(*phone.device.engine.enableWithKey(KEY_B));
  // Graded five seconds in the past so its `u` lies below the server's upper bound.
  phone.device.grade("apple", now_ - 5);
  ASSERT_EQ(phone.device.engine.syncNow().sent, 1);
  // The phone holds a different key than the locker, so sign-in stops at merge: the phone keeps
  // its own key and no token is stored until the merge is confirmed.
  ASSERT_EQ(*phone.signIn("learner@example.test"), SignInStep::merge);
  EXPECT_TRUE(phone.session.mergePending());
  EXPECT_FALSE(phone.session.signedIn());
  EXPECT_EQ(phone.storedToken(), std::nullopt);
  EXPECT_EQ(phone.key(), std::string(KEY_B));

  // The clock is advanced before each step, because under last writer wins an equal `u` keeps the
  // stored row.
  now_ += 1;
  EXPECT_TRUE(*phone.session.confirmMerge());
  EXPECT_TRUE(phone.session.signedIn());
  EXPECT_FALSE(phone.session.mergePending());
  EXPECT_EQ(phone.key(), std::string(KEY_A));
  EXPECT_TRUE(phone.storedToken().has_value());
  // The pass after the switch uploads the phone's progress under the locker's key.
  now_ += 1;
  // After the switch to KEY_A, the phone's apple row is uploaded under the locker's key, and the
  // first device then receives it.
  EXPECT_EQ(phone.device.engine.syncNow().sent, 1);
  now_ += 1;
  EXPECT_EQ(first.device.engine.syncNow().received, 1);
  EXPECT_EQ(first.device.states(), phone.device.states());
  EXPECT_FALSE(*phone.session.confirmMerge());  // nothing pending any more
}

TEST_F(AccountSession, ACancelledMergeKeepsTheDeviceAsItWasAndEndsTheSession) {
  Learner first(server_, dir_.path(), "first", now_);
  ASSERT_TRUE(*first.device.engine.enableWithKey(KEY_A));
  ASSERT_EQ(*first.signIn("learner@example.test"), SignInStep::done);

  Learner phone(server_, dir_.path(), "phone", now_);
  ASSERT_TRUE(*phone.device.engine.enableWithKey(KEY_B));
  phone.device.grade("apple", now_ - 5);
  ASSERT_EQ(phone.device.engine.syncNow().phase.kind, sync::SyncPhaseKind::idle);
  // The cursor is recorded to show that cancelling the merge leaves it untouched.
  const auto cursor = phone.device.meta(store::SYNC_CURSOR_SINCE);
  const int sessions = openSessions();
  ASSERT_EQ(*phone.signIn("learner@example.test"), SignInStep::merge);
  // A pending merge already holds a session at the service, and cancelMerge ends it there.
  EXPECT_EQ(openSessions(), sessions + 1);
  phone.session.cancelMerge();
  EXPECT_FALSE(phone.session.mergePending());
  EXPECT_FALSE(phone.session.signedIn());
  EXPECT_EQ(phone.key(), std::string(KEY_B));
  EXPECT_EQ(phone.device.meta(store::SYNC_CURSOR_SINCE), cursor);
  EXPECT_EQ(phone.device.states().size(), 1u);
  EXPECT_EQ(phone.storedToken(), std::nullopt);
  EXPECT_EQ(openSessions(), sessions);  // ended at the service
}

TEST_F(AccountSession, SigningOutKeepsSyncAndDeletingWithScopeAccountToo) {
  Learner learner(server_, dir_.path(), "l", now_);
  ASSERT_TRUE(*learner.device.engine.enableWithKey(KEY_A));
  ASSERT_EQ(*learner.signIn("learner@example.test"), SignInStep::done);
  const std::string token = *learner.storedToken();
  ASSERT_TRUE(learner.session.signOut());
  EXPECT_FALSE(learner.session.signedIn());
  EXPECT_EQ(learner.storedToken(), std::nullopt);
  // The old token is refused as unauthorized, while the sync key stays on the device.
  EXPECT_EQ(std::get<AccountError>(learner.client.account(token)).kind, AccountErrorKind::unauthorized);
  EXPECT_EQ(learner.key(), std::string(KEY_A));

  ASSERT_EQ(*learner.signIn("learner@example.test"), SignInStep::done);
  // Scope account removes the account and its sessions, but leaves sync on with the device's key.
  ASSERT_TRUE(learner.session.deleteAccount(DeleteScope::account));
  EXPECT_FALSE(learner.session.signedIn());
  EXPECT_EQ(learner.storedToken(), std::nullopt);
  EXPECT_TRUE(*learner.device.engine.isEnabled());
  EXPECT_EQ(learner.key(), std::string(KEY_A));
  // A new account: the locker starts empty, so this device's key is deposited again.
  ASSERT_EQ(*learner.signIn("learner@example.test"), SignInStep::done);
  EXPECT_EQ(lockerKey(learner, *learner.storedToken()), std::string(KEY_A));
}

TEST_F(AccountSession, DeletingWithScopeAllRemovesTheSyncedDataAndTurnsSyncOff) {
  Learner learner(server_, dir_.path(), "l", now_);
  ASSERT_TRUE(*learner.device.engine.enableWithKey(KEY_A));
  learner.device.grade("apple", now_ - 5);
  ASSERT_EQ(*learner.signIn("learner@example.test"), SignInStep::done);
  ASSERT_EQ(learner.device.engine.syncNow().sent, 1);  // the pass after signing in uploads apple
  // Scope all also removes the rows stored under the key and turns sync off, so a second device on
  // KEY_A receives nothing.
  ASSERT_TRUE(learner.session.deleteAccount(DeleteScope::all));
  EXPECT_FALSE(learner.session.signedIn());
  EXPECT_FALSE(*learner.device.engine.isEnabled());
  EXPECT_EQ(learner.device.states().size(), 1u);  // local progress stays

  Learner other(server_, dir_.path(), "other", now_);
  ASSERT_TRUE(*other.device.engine.enableWithKey(KEY_A));
  EXPECT_EQ(other.device.engine.syncNow().received, 0);
  // Deleting while signed out does nothing.
  EXPECT_TRUE(learner.session.deleteAccount(DeleteScope::all));
}

TEST_F(AccountSession, AtStartUpARejectedTokenIsRemovedAndAnUnansweredOneKept) {
  Learner learner(server_, dir_.path(), "l", now_);
  // With no stored token, startUp returns false.
  EXPECT_FALSE(learner.session.startUp());  // no token stored
  ASSERT_EQ(*learner.signIn("learner@example.test"), SignInStep::done);
  EXPECT_TRUE(learner.session.startUp());
  const std::string token = *learner.storedToken();

  // The same keyring entries, seen by a device whose service does not answer.
  AccountClient unreachable("http://127.0.0.1:1", learner.device.http);
  // A second session shares the same vault and token store, but nothing answers on port 1. A
  // transport failure keeps the token and startUp still returns true.
  tesmel::account::AccountSession offline(unreachable, learner.device.engine, learner.device.vault, learner.device.tokens);
  EXPECT_TRUE(offline.startUp());
  EXPECT_EQ(learner.storedToken(), token);

  // The session ends at the service (another device signed it out): the token is rejected.
  ASSERT_TRUE(std::holds_alternative<None>(learner.client.logout(token)));
  // Once the session is ended through the client, the next startUp is refused, so the token is
  // removed.
  EXPECT_FALSE(learner.session.startUp());
  EXPECT_EQ(learner.storedToken(), std::nullopt);
}

TEST_F(AccountSession, AWrongCodeSignsNobodyIn) {
  Learner learner(server_, dir_.path(), "l", now_);
  auto challenge = learner.session.requestCode("learner@example.test");
  ASSERT_TRUE(challenge.ok());
  std::string wrong = server_.lastCode();
  // The first digit is moved to another digit, with 9 wrapping to 0, so the code is certain to be
  // wrong.
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  auto result = learner.session.signIn(*challenge, wrong);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "コードが違うか、期限が切れています");
  EXPECT_FALSE(learner.session.signedIn());
  // A failed sign-in leaves the device without a key.
  EXPECT_EQ(learner.key(), std::nullopt);
  auto badAddress = learner.session.requestCode("not an address");
  ASSERT_FALSE(badAddress.ok());
  EXPECT_EQ(badAddress.error(), "メールアドレスの形を確認してください");
}

}  // namespace
}  // namespace tesmel::account
