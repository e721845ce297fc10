/*
 * Checks parseVersion and compareVersions against semantic-versioning rules. The first test feeds
 * valid and invalid strings and expects a value only for the valid ones. The second walks a list
 * in rising precedence and checks each neighbouring pair in both directions.
 */
#include "engine/update/version.h"

#include <gtest/gtest.h>

namespace tesmel::update {
namespace {

TEST(Version, ParsesOnlyStrictSemanticVersions) {
  struct Case { const char* text; bool valid; };
  // Rejected cases include a v prefix, leading zeros, empty identifiers, a space, and a major part
  // beyond 64-bit range.
  for (const Case& c : {Case{"0.1.9", true}, Case{"1.0.0-rc.1", true}, Case{"1.0.0+build.5", true},
                        Case{"1.0.0-alpha-1.x+sha.1", true}, Case{"v1.0.0", false}, Case{"1.0", false},
                        Case{"1.0.0.0", false}, Case{"01.0.0", false}, Case{"1.0.0-", false},
                        Case{"1.0.0-01", false}, Case{"1.0.0-a..b", false}, Case{"1.0.0+", false},
                        Case{"1.0.x", false}, Case{"", false}, Case{"1.0.0-a b", false},
                        Case{"99999999999999999999.0.0", false}}) {
    EXPECT_EQ(parseVersion(c.text).has_value(), c.valid) << c.text;
  }
}

TEST(Version, OrdersByPrecedence) {
  // Each version is lower than the next.
  const char* ascending[] = {"0.1.9", "0.1.10", "0.2.0", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                             "1.0.1", "10.0.0"};
  // Numeric identifiers compare as numbers (beta.2 before beta.11), and a pre-release sorts below
  // its release.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parseVersion(ascending[i]);
    auto higher = parseVersion(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    EXPECT_TRUE(compareVersions(*lower, *higher) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compareVersions(*higher, *lower) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata after + is ignored for precedence.
  EXPECT_TRUE(compareVersions(*parseVersion("1.0.0+a"), *parseVersion("1.0.0+b")) == 0);
}

}  // namespace
}  // namespace tesmel::update
