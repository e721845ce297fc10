#include "host/config.h"

#include <gtest/gtest.h>

namespace tesmel::host {
namespace {

TEST(Config, ThisBuildHasAUsableConfiguration) {
  auto config = buildConfig(false);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->version, TESMEL_PROJECT_VERSION);
}

// The update overrides exist for end-to-end tests: a learner's start never reads them.
TEST(Config, UpdateOverridesAreReadOnlyWithAutomation) {
  setenv("TESMEL_AUTOMATION_UPDATE_ENDPOINT", "http://127.0.0.1:9/downloads/tesmel/latest.json", 1);
  setenv("TESMEL_AUTOMATION_UPDATE_KEY", "a-test-key", 1);
  auto learner = buildConfig(false);
  auto automation = buildConfig(true);
  unsetenv("TESMEL_AUTOMATION_UPDATE_ENDPOINT");
  unsetenv("TESMEL_AUTOMATION_UPDATE_KEY");
  ASSERT_TRUE(learner.ok() && automation.ok());
  EXPECT_NE(learner->updateEndpoint, "http://127.0.0.1:9/downloads/tesmel/latest.json");
  EXPECT_NE(learner->updatePublicKey, "a-test-key");
  EXPECT_FALSE(learner->allowList.allows("http://127.0.0.1:9/downloads/tesmel/tesmel.tar.gz"));
  EXPECT_EQ(automation->updateEndpoint, "http://127.0.0.1:9/downloads/tesmel/latest.json");
  EXPECT_EQ(automation->updatePublicKey, "a-test-key");
  EXPECT_TRUE(automation->allowList.allows("http://127.0.0.1:9/downloads/tesmel/tesmel.tar.gz"));
}

// The test clock lets end-to-end tests cross midnight; a learner's start keeps the real one.
TEST(Config, ClockStartIsReadOnlyWithAutomation) {
  setenv("TESMEL_AUTOMATION_CLOCK_START", "1797983990000", 1);
  auto learner = buildConfig(false);
  auto automation = buildConfig(true);
  setenv("TESMEL_AUTOMATION_CLOCK_START", "tomorrow", 1);
  auto malformed = buildConfig(true);
  auto ignored = buildConfig(false);
  unsetenv("TESMEL_AUTOMATION_CLOCK_START");
  ASSERT_TRUE(learner.ok() && automation.ok() && ignored.ok());
  EXPECT_EQ(learner->clockStart, std::nullopt);
  EXPECT_EQ(ignored->clockStart, std::nullopt);
  EXPECT_EQ(automation->clockStart, 1797983990000);
  ASSERT_FALSE(malformed.ok());
  EXPECT_NE(malformed.error().find("TESMEL_AUTOMATION_CLOCK_START"), std::string::npos);
}

TEST(Config, UpdateArchivesMayComeOnlyFromTheManifestsOrigin) {
  auto config = buildConfig("0.1.9", "", "", "", "https://updates.example.com/downloads/tesmel/latest.json", "k");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->allowList.allows("https://updates.example.com/downloads/tesmel/tesmel-0.2.0.tar.gz"));
  EXPECT_FALSE(config->allowList.allows("https://elsewhere.example.com/tesmel-0.2.0.tar.gz"));
  EXPECT_FALSE(buildConfig("0.1.9", "", "", "", "http://updates.example.com/latest.json", "k").ok());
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
