// Runs against a real Secret Service: ctest starts these tests through
// tests/support/with-secret-service.sh, the Keyring cases with an unlocked gnome-keyring,
// the Unavailable cases on a bus where no Secret Service can start.
#include "engine/platform/credential_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tesmel::platform {
namespace {

// A service name of its own per test, so parallel tests never see each other's entries.
std::string uniqueService() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("com.quillmarsh.tesmel.test.") + info->name() + "." + std::to_string(getpid());
}

TEST(CredentialStoreKeyring, MissingEntryIsNullNotAnError) {
  CredentialStore store(uniqueService());
  auto value = store.get("syncKey");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_FALSE(value->has_value());
}

TEST(CredentialStoreKeyring, SetGetReplaceDeleteRoundTrip) {
  CredentialStore store(uniqueService());
  const std::string first = "ABCDEFGHJKMNPQRSTVWXYZ0123";
  const std::string second = "トークン: \"quoted\" \\ and spaces  ";
  ASSERT_TRUE(store.set("syncKey", first).ok());
  EXPECT_EQ(store.get("syncKey")->value_or(""), first);
  ASSERT_TRUE(store.set("syncKey", second).ok());
  EXPECT_EQ(store.get("syncKey")->value_or(""), second);
  ASSERT_TRUE(store.remove("syncKey").ok());
  auto gone = store.get("syncKey");
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_FALSE(gone->has_value());
}

TEST(CredentialStoreKeyring, DeletingTwiceSucceedsBothTimes) {
  CredentialStore store(uniqueService());
  ASSERT_TRUE(store.set("accountToken", "t").ok());
  EXPECT_TRUE(store.remove("accountToken").ok());
  EXPECT_TRUE(store.remove("accountToken").ok());
}

TEST(CredentialStoreKeyring, AccountsOfOneServiceAreIndependent) {
  CredentialStore store(uniqueService());
  ASSERT_TRUE(store.set("syncKey", "key").ok());
  ASSERT_TRUE(store.set("accountToken", "token").ok());
  ASSERT_TRUE(store.remove("accountToken").ok());
  EXPECT_EQ(store.get("syncKey")->value_or(""), "key");
  ASSERT_TRUE(store.set("accountToken", "token").ok());
  ASSERT_TRUE(store.remove("syncKey").ok());
  EXPECT_EQ(store.get("accountToken")->value_or(""), "token");
}

TEST(CredentialStoreKeyring, ServicesAreIndependent) {
  CredentialStore mine(uniqueService());
  CredentialStore other(uniqueService() + ".other");
  ASSERT_TRUE(mine.set("syncKey", "mine").ok());
  EXPECT_FALSE(other.get("syncKey")->has_value());
  EXPECT_TRUE(other.remove("syncKey").ok());
  EXPECT_EQ(mine.get("syncKey")->value_or(""), "mine");
}

// With no store to ask, every operation must fail rather than pass for "no entry".
void expectEveryOperationFails() {
  CredentialStore store(uniqueService());
  auto value = store.get("syncKey");
  ASSERT_FALSE(value.ok());
  EXPECT_NE(value.error().find("credential store"), std::string::npos) << value.error();
  EXPECT_FALSE(store.set("syncKey", "x").ok());
  EXPECT_FALSE(store.remove("syncKey").ok());
}

TEST(CredentialStoreUnavailable, NoSecretServiceOnTheBus) { expectEveryOperationFails(); }

TEST(CredentialStoreLocked, NoUnlockedKeyring) { expectEveryOperationFails(); }

}  // namespace
}  // namespace tesmel::platform
