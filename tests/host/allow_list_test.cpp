#include "host/allow_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesmel::host {
namespace {

// Records a parse failure against the calling test and returns the parsed list.
AllowList listOf(std::vector<std::string> patterns) {
  auto list = AllowList::parse(patterns);
  EXPECT_TRUE(list.ok()) << list.error();
  return std::move(*list);
}

TEST(AllowList, AdmitsOnlyTheConfiguredOrigins) {
  const AllowList list = listOf({"https://sync.example.com/*", "https://account.example.com/v1/*"});
  struct Case {
    const char* url;
    bool allowed;
  };
  // The https cases pass only when scheme, host and port name the same origin as a pattern and the
  // path stays inside the pattern's prefix. Tricks that put the pattern's host text somewhere
  // other than the real host must fail.
  const Case cases[] = {
      {"https://sync.example.com/v1/sync", true},
      {"https://sync.example.com/", true},
      {"https://sync.example.com", true},
      {"https://SYNC.Example.COM/v1/sync", true},            // host case does not matter
      {"HTTPS://sync.example.com/v1/sync", true},            // nor the scheme's
      {"https://sync.example.com:443/v1/sync", true},        // the default port, written out
      {"https://sync.example.com./v1/sync", true},           // the root dot
      {"https://sync.example.com/v1/sync?x=1#y", true},
      {"https://account.example.com/v1/sessions", true},
      {"https://account.example.com/v2/sessions", false},    // outside the pattern's path
      {"https://account.example.com/v1/../admin", false},    // climbing out of it
      {"https://account.example.com/v1/./x", false},
      {"http://sync.example.com/v1/sync", false},            // another scheme is another origin
      {"https://sync.example.com:8443/v1/sync", false},      // so is another port
      {"https://sync.example.com.evil.test/v1/sync", false},
      {"https://evil.test/sync.example.com/", false},
      {"https://sync.example.com@evil.test/", false},        // user info hides the real host
      {"https://evil.test\\@sync.example.com/", false},
      {"https://sync.example.com /v1", false},
      {"https://sync.example.com/v1\n", false},
      {"ftp://sync.example.com/", false},
      {"sync.example.com/v1/sync", false},
      {"", false},
      {"https://:443/", false},
      {"https://sync.example.com:99999/", false},
      {"https://sync.example.com:/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.allows(c.url), c.allowed) << c.url;
}

TEST(AllowList, PatternWithoutStarAdmitsExactlyThatUrl) {
  // With no star, the port and every path character must match, so a longer path or a neighbouring
  // port is refused.
  const AllowList list = listOf({"http://127.0.0.1:8080/v1/sync"});
  EXPECT_TRUE(list.allows("http://127.0.0.1:8080/v1/sync"));
  EXPECT_FALSE(list.allows("http://127.0.0.1:8080/v1/sync2"));
  EXPECT_FALSE(list.allows("http://127.0.0.1:8081/v1/sync"));
}

TEST(AllowList, AnEmptyListAdmitsNothing) {
  // No patterns parses successfully and yields a list that admits no URL.
  const AllowList list = listOf({});
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.allows("https://sync.example.com/"));
}

TEST(AllowList, RefusesPatternsItCannotRead) {
  // The refused forms are a missing scheme, a wildcard host, user info, the file scheme and a star
  // that is not the last path character.
  for (const char* pattern : {"sync.example.com/*", "https://*.example.com/*", "https://user@host/*", "file:///tmp/*",
                              "https://host/a*b"}) {
    std::vector<std::string> patterns{pattern};
    auto list = AllowList::parse(patterns);
    ASSERT_FALSE(list.ok()) << pattern;
    // The error must quote the offending pattern so the configuration can be corrected.
    EXPECT_NE(list.error().find(pattern), std::string::npos) << list.error();
  }
}

}  // namespace
}  // namespace tesmel::host
