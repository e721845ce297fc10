// Parts of the stores that HTTP cannot reach on demand: expiry, the idle sweep, and many
// batches of different sizes arriving at one moment.
#include "server/storage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "tests/server/server_harness.h"

namespace tesmel::server::testing {
namespace {

// Every test of this suite runs once against SQLite and once against PostgreSQL, each time on a
// fresh database.
class StorageTest : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Stores, StorageTest, ::testing::Values("sqlite", "postgresql"));

TEST_P(StorageTest, IdleAccountsAndStaleChallengesAreRemoved) {
  TempDir dir;
  auto opened = openStorage(freshDatabase(GetParam(), dir.path()), 2);
  ASSERT_TRUE(opened.ok()) << opened.error();
  Storage& storage = **opened;
  // Times are fixed seconds since the epoch, so no test depends on the clock.
  const std::int64_t day = 86'400, now = 1'800'000'000;
  ASSERT_TRUE(storage.openSession("idle", "token-idle", "", now - 401 * day).ok());
  ASSERT_TRUE(storage.openSession("active", "token-active", "", now - 401 * day).ok());
  // Using the active token ten days ago marks its account as seen since then; the 0 passed as the
  // last argument is the form the later checks use to ask only whether the session still exists.
  ASSERT_TRUE(storage.accountForToken("token-active", now - 10 * day, 0).ok());  // used since
  // The "old" challenge started two hours ago and expired ten minutes after that, while "fresh" is
  // still open for 600 seconds.
  ASSERT_TRUE(storage.addChallenge({"old", "idle", "c", now - 2 * 3600, now - 2 * 3600 + 600}, 0, 0).ok());
  ASSERT_TRUE(storage.addChallenge({"fresh", "idle", "c", now, now + 600}, 0, 0).ok());

  // With accounts idle since before 400 days ago removed, "idle" (opened 401 days ago, never used)
  // goes and "active" (used 10 days ago) stays, so exactly one is counted.
  auto removed = storage.removeIdle(now - 400 * day, 0, now);
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(*removed, 1);
  EXPECT_FALSE(storage.accountForToken("token-idle", now, 0)->has_value());
  EXPECT_TRUE(storage.accountForToken("token-active", now, 0)->has_value());
  // The probe gets back now, the start of the fresh challenge, which shows that challenge outlived
  // the sweep.
  auto refused = storage.addChallenge({"probe", "idle", "c", now, now + 600}, 0, 1);
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_EQ(*refused, now) << "only the stale challenge goes";
}

TEST_P(StorageTest, ASessionExpiresWhenUnusedAndEachUseMovesItsExpiry) {
  TempDir dir;
  auto opened = openStorage(freshDatabase(GetParam(), dir.path()), 2);
  ASSERT_TRUE(opened.ok()) << opened.error();
  Storage& storage = **opened;
  // Sessions last 30 days unused; the third argument of accountForToken is the cutoff, now minus
  // that idle time.
  const std::int64_t day = 86'400, start = 1'800'000'000, idle = 30 * day;
  ASSERT_TRUE(storage.openSession("mail", "kept", "", start).ok());
  ASSERT_TRUE(storage.openSession("mail", "left", "", start).ok());
  // At exactly 30 days the last use equals the cutoff and still counts, so the boundary is
  // inclusive; this check also renews the session.
  EXPECT_TRUE(storage.accountForToken("kept", start + idle, start + idle - idle)->has_value()) << "last moment";
  std::int64_t later = start + idle + day;
  // later is start + 31 days and the cutoff is start + 1 day: "kept" was last used at start + 30
  // days and passes, while "left", last used at start, fails.
  EXPECT_TRUE(storage.accountForToken("kept", later, later - idle)->has_value()) << "the use above renewed it";
  EXPECT_FALSE(storage.accountForToken("left", later, later - idle)->has_value()) << "unused past its time";

  // The sweep removes the expired session and keeps the account and its live session.
  ASSERT_EQ(*storage.removeIdle(0, later - idle, later), 0);
  // After the sweep, even the permissive cutoff of 0 finds nothing, so the session row itself is
  // gone.
  EXPECT_FALSE(storage.accountForToken("left", later, 0)->has_value()) << "the sweep removed it";
  EXPECT_TRUE(storage.accountForToken("kept", later, 0)->has_value());
}

// Batches that arrive together share commits, and a large one (a first sync's) may be left
// for a later group while small ones go ahead: each is still stored whole, under its own
// key, with its own change numbers.
TEST_P(StorageTest, LargeAndSmallBatchesArrivingTogetherAreEachStoredWhole) {
  TempDir dir;
  // A pool of 8 connections for 12 threads, so batches queue and get grouped together.
  auto opened = openStorage(freshDatabase(GetParam(), dir.path()), 8);
  ASSERT_TRUE(opened.ok()) << opened.error();
  Storage& storage = **opened;
  constexpr int KEYS = 12, ROUNDS = 4;
  // Keys 0, 3, 6 and 9 send 1500 rows per round; every other key sends key + 1 rows, e.g. key 4
  // sends 5.
  auto rowsOf = [](int key) -> std::size_t { return key % 3 == 0 ? 1500 : static_cast<std::size_t>(1 + key); };
  // Sixty-three 'a's plus one letter per key gives twelve distinct 64-character keys.
  auto hashOfKey = [](int key) { return std::string(63, 'a') + static_cast<char>('a' + key); };
  std::atomic<int> failed = 0;
  std::vector<std::thread> devices;
  for (int key = 0; key < KEYS; ++key) {
    devices.emplace_back([&, key] {
      for (int round = 0; round < ROUNDS; ++round) {
        std::vector<SyncRow> changes(rowsOf(key));
        for (std::size_t i = 0; i < changes.size(); ++i) {
          // Words are offset by round * 2000 and i stays below 1500, so every round adds only new
          // words and a key ends with rowsOf(key) * 4 rows.
          changes[i].w = "w" + std::to_string(round * 2000 + static_cast<int>(i));
          changes[i].e = 2.5;
          changes[i].nr = "2026-01-01";
          changes[i].u = 1'000 + round;
        }
        // A sync that fails or comes back over the 50,000-row cap counts as a failure.
        auto page = storage.sync(hashOfKey(key), changes, SyncCursor{}, 1, 50'000);
        if (!page.ok() || page->overRowCap) ++failed;
      }
    });
  }
  for (auto& device : devices) device.join();
  EXPECT_EQ(failed, 0);
  for (int key = 0; key < KEYS; ++key) {
    std::size_t seen = 0;
    SyncCursor cursor;
    for (bool more = true; more;) {
      // Reads each key back in pages of 2000 from an empty cursor until no more remain.
      auto page = storage.sync(hashOfKey(key), {}, cursor, 2'000, 50'000);
      ASSERT_TRUE(page.ok()) << page.error();
      seen += page->rows.size();
      more = page->more;
      if (page->cursor) cursor = *page->cursor;
    }
    EXPECT_EQ(seen, rowsOf(key) * ROUNDS) << "key " << key;
  }
}

// Builds by hand a SQLite file whose sessions table has no column for last use, then opens it with
// the current storage.
TEST(StorageTest, SessionsOfAFileFromBeforeExpiryCountAsUsedWhenOpened) {
  TempDir dir;
  std::string path = (dir.path() / "old.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE accounts (id INTEGER PRIMARY KEY, email_hash TEXT NOT NULL UNIQUE, "
                         "created_at INTEGER NOT NULL, last_seen INTEGER NOT NULL, tesmel_secret TEXT);"
                         "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL, "
                         "label TEXT NOT NULL, created_at INTEGER NOT NULL);"
                         "INSERT INTO accounts VALUES (1, 'mail', 1000, 1000, NULL);"
                         "INSERT INTO sessions VALUES ('token', 1, '', 1000);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  auto opened = openStorage("sqlite:" + path, 1);
  ASSERT_TRUE(opened.ok()) << opened.error();
  // The first check, at time 2000 with the cutoff at the session's creation time 1000, succeeds
  // and counts as its use.
  EXPECT_TRUE((*opened)->accountForToken("token", 2000, 1000)->has_value());
  // A cutoff of 2001 lies after that use at 2000, so the session has expired.
  EXPECT_FALSE((*opened)->accountForToken("token", 9000, 2001)->has_value()) << "last used at 2000";
}

TEST(StorageTest, UnknownDatabaseFormsAreRefused) {
  EXPECT_FALSE(openStorage("mysql://x", 1).ok());
  // Both an unknown scheme and a SQLite URL with an empty path are refused at open.
  EXPECT_FALSE(openStorage("sqlite:", 1).ok());
}

}  // namespace
}  // namespace tesmel::server::testing
