/*
 * Checks the server's key helpers: serverHash must give one fixed digest for a given key and a
 * different one when a single character changes, seal and open must round-trip only under the same
 * key and context string, and randomCode must give six decimal digits with few repeats.
 */
#include "server/crypto.h"

#include <gtest/gtest.h>

#include <set>

namespace tesmel::server {
namespace {

TEST(Crypto, ServerHashIsFixedByTheProtocolConstants) {
  // Every client of the service must produce exactly this value for this key.
  EXPECT_EQ(serverHash("0123456789ABCDEFGHJKMNPQRS"),
            "97f72e0ca58179d542f20d26928828fd49021a725a7b1de864151accb68c9fc7");
  // Passing a hash made for another key back to isServerHash checks that serverHash output has the
  // form isServerHash accepts.
  EXPECT_TRUE(isServerHash(serverHash("ZZZZZZZZZZZZZZZZZZZZZZZZZW")));
  EXPECT_NE(serverHash("0123456789ABCDEFGHJKMNPQRS"), serverHash("0123456789ABCDEFGHJKMNPQRT"));
}

TEST(Crypto, SealedValuesOpenOnlyWithTheirKeyAndContext) {
  std::string key(32, 'k');
  auto sealed = seal(key, "0123456789ABCDEFGHJKMNPQRS", "account-1");
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed->find("0123456789ABCDEFGHJKMNPQRS"), std::string::npos);
  EXPECT_EQ(*open(key, *sealed, "account-1"), "0123456789ABCDEFGHJKMNPQRS");
  EXPECT_FALSE(open(key, *sealed, "account-2").ok()) << "moved to another account";
  EXPECT_FALSE(open(std::string(32, 'x'), *sealed, "account-1").ok());
  std::string tampered = *sealed;
  // The chosen byte becomes '1' if it was '0' and '0' otherwise, so the sealed text always changes
  // and open has to reject it.
  tampered[30] = tampered[30] == '0' ? '1' : '0';
  EXPECT_FALSE(open(key, tampered, "account-1").ok());
}

TEST(Crypto, CodesAreSixDigitsAndVary) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto code = randomCode();
    ASSERT_TRUE(code.ok());
    EXPECT_EQ(code->size(), 6u);
    EXPECT_EQ(code->find_first_not_of("0123456789"), std::string::npos);
    seen.insert(*code);
  }
  // Among 50 draws from 1,000,000 values, even one repeat has a chance of about 0.1%, so requiring
  // more than 40 distinct codes still catches a generator stuck on a few values.
  EXPECT_GT(seen.size(), 40u);
}

}  // namespace
}  // namespace tesmel::server
