// Parts of the stores that HTTP cannot reach on demand: the idle-account sweep.
#include "server/storage.h"

#include <gtest/gtest.h>

#include "tests/server/server_harness.h"

namespace tesmel::server::testing {
namespace {

class StorageTest : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Stores, StorageTest, ::testing::Values("sqlite", "postgresql"));

TEST_P(StorageTest, IdleAccountsAndStaleChallengesAreRemoved) {
  TempDir dir;
  auto opened = openStorage(freshDatabase(GetParam(), dir.path()), 2);
  ASSERT_TRUE(opened.ok()) << opened.error();
  Storage& storage = **opened;
  const std::int64_t day = 86'400, now = 1'800'000'000;
  ASSERT_TRUE(storage.openSession("idle", "token-idle", "", now - 401 * day).ok());
  ASSERT_TRUE(storage.openSession("active", "token-active", "", now - 401 * day).ok());
  ASSERT_TRUE(storage.accountForToken("token-active", now - 10 * day).ok());  // used since
  ASSERT_TRUE(storage.addChallenge({"old", "idle", "c", now - 2 * 3600, now - 2 * 3600 + 600}).ok());
  ASSERT_TRUE(storage.addChallenge({"fresh", "idle", "c", now, now + 600}).ok());

  auto removed = storage.removeIdle(now - 400 * day, now);
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(*removed, 1);
  EXPECT_FALSE(storage.accountForToken("token-idle", now)->has_value());
  EXPECT_TRUE(storage.accountForToken("token-active", now)->has_value());
  EXPECT_EQ(storage.challengeTimes("idle", 0)->size(), 1u) << "only the stale challenge goes";
}

TEST(StorageTest, UnknownDatabaseFormsAreRefused) {
  EXPECT_FALSE(openStorage("mysql://x", 1).ok());
  EXPECT_FALSE(openStorage("sqlite:", 1).ok());
}

}  // namespace
}  // namespace tesmel::server::testing
