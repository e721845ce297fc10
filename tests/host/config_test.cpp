#include "host/config.h"

#include <gtest/gtest.h>

namespace tesmel::host {
namespace {

TEST(Config, ThisBuildHasAUsableConfiguration) {
  auto config = buildConfig();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->version, TESMEL_PROJECT_VERSION);
}

TEST(Config, AllowListFollowsTheEndpoints) {
  auto config = buildConfig("0.1.9", "https://sync.example.com/v1", "https://account.example.com", "");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->allowList.allows("https://sync.example.com/v1/sync"));
  EXPECT_TRUE(config->allowList.allows("https://sync.example.com/v1/delete"));
  EXPECT_TRUE(config->allowList.allows("https://account.example.com/v1/sessions"));
  EXPECT_FALSE(config->allowList.allows("https://update.example.com/manifest.json"));
}

TEST(Config, TheEnginesHttpClientKeepsToTheAllowList) {
  auto config = buildConfig("0.1.9", "https://sync.example.com/v1", "", "");
  ASSERT_TRUE(config.ok()) << config.error();
  platform::HttpRequest request;
  request.url = "http://127.0.0.1:9/v1/sync";
  auto refused = httpClientFor(*config).send(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("allow-list"), std::string::npos) << refused.error();
}

TEST(Config, WithoutEndpointsNothingIsReachable) {
  auto config = buildConfig("0.1.9", "", "", "");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->allowList.empty());
}

TEST(Config, AnExplicitAllowListReplacesTheDerivedOne) {
  auto config = buildConfig("0.1.9", "https://sync.example.com", "", "https://a.example/*;https://b.example/x");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->allowList.allows("https://a.example/anything"));
  EXPECT_TRUE(config->allowList.allows("https://b.example/x"));
  EXPECT_FALSE(config->allowList.allows("https://sync.example.com/v1/sync"));
}

TEST(Config, RefusesUnusableSettingsWithOneLine) {
  struct Case {
    const char* sync;
    const char* allowList;
  };
  const Case cases[] = {
      {"not a url", ""},
      {"http://sync.example.com", ""},        // secrets never travel in the clear off this machine
      {"", "http://sync.example.com/*"},
      {"", "https://host/a*b"},
  };
  for (const Case& c : cases) {
    auto config = buildConfig("0.1.9", c.sync, "", c.allowList);
    ASSERT_FALSE(config.ok()) << c.sync << " " << c.allowList;
    EXPECT_EQ(config.error().find('\n'), std::string::npos);
    EXPECT_TRUE(config.error().starts_with("configuration: ")) << config.error();
  }
  EXPECT_TRUE(buildConfig("0.1.9", "http://127.0.0.1:5000/", "", "").ok());  // a loopback test server
}

}  // namespace
}  // namespace tesmel::host
