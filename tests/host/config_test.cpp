/*
 * Checks how buildConfig turns the build's defaults, explicit arguments and TESMEL_AUTOMATION_*
 * environment variables into a configuration, and how the allow-list, mail recipient, clock and
 * HTTP client follow from it. The one-argument form takes a flag that decides whether the
 * automation variables are read at all. Each such test sets the variables, builds with the flag
 * off and then on, and unsets them before asserting, so a failed ASSERT cannot leave them set for
 * later tests. The longer form takes a version, sync endpoint, account endpoint and explicit
 * allow-list, optionally followed by an update manifest URL and key. Every error it reports is
 * expected as one line starting with "configuration: ".
 */
#include "host/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tesmel::host {
namespace {

TEST(Config, ThisBuildHasAUsableConfiguration) {
  // False is a learner's start, so no automation variable can change this result, and the version
  // must equal the one compiled in as TESMEL_PROJECT_VERSION.
  auto config = buildConfig(false);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->version, TESMEL_PROJECT_VERSION);
}

// The update overrides exist for end-to-end tests: a learner's start never reads them.
TEST(Config, UpdateOverridesAreReadOnlyWithAutomation) {
  setenv("TESMEL_AUTOMATION_UPDATE_ENDPOINT", "http://127.0.0.1:9/downloads/tesmel/latest.json", 1);
  setenv("TESMEL_AUTOMATION_UPDATE_KEY", "a-test-key", 1);
  // Both builds happen while the variables are set, so the flag is the only difference between the
  // learner and automation results.
  auto learner = buildConfig(false);
  auto automation = buildConfig(true);
  unsetenv("TESMEL_AUTOMATION_UPDATE_ENDPOINT");
  unsetenv("TESMEL_AUTOMATION_UPDATE_KEY");
  ASSERT_TRUE(learner.ok() && automation.ok());
  EXPECT_NE(learner->updateEndpoint, "http://127.0.0.1:9/downloads/tesmel/latest.json");
  EXPECT_NE(learner->updatePublicKey, "a-test-key");
  // The override's origin joins the allow-list only with automation, and an archive beside the
  // manifest on that origin is then reachable.
  EXPECT_FALSE(learner->allowList.allows("http://127.0.0.1:9/downloads/tesmel/tesmel.tar.gz"));
  EXPECT_EQ(automation->updateEndpoint, "http://127.0.0.1:9/downloads/tesmel/latest.json");
  EXPECT_EQ(automation->updatePublicKey, "a-test-key");
  EXPECT_TRUE(automation->allowList.allows("http://127.0.0.1:9/downloads/tesmel/tesmel.tar.gz"));
}

// The sync and account overrides, likewise; with them the client reaches their two origins
// and nothing else.
TEST(Config, SyncAndAccountOverridesAreReadOnlyWithAutomation) {
  setenv("TESMEL_AUTOMATION_SYNC_ENDPOINT", "http://127.0.0.1:9/v1/sync", 1);
  setenv("TESMEL_AUTOMATION_ACCOUNT_ENDPOINT", "http://localhost:10/v1", 1);
  auto learner = buildConfig(false);
  auto automation = buildConfig(true);
  // Pointing the sync override at a host off loopback over plain http must make even the
  // automation build fail, with an error that mentions https.
  setenv("TESMEL_AUTOMATION_SYNC_ENDPOINT", "http://192.0.2.1:9/v1/sync", 1);
  auto offLoopback = buildConfig(true);
  unsetenv("TESMEL_AUTOMATION_SYNC_ENDPOINT");
  unsetenv("TESMEL_AUTOMATION_ACCOUNT_ENDPOINT");
  ASSERT_TRUE(learner.ok() && automation.ok());
  EXPECT_NE(learner->syncEndpoint, "http://127.0.0.1:9/v1/sync");
  EXPECT_NE(learner->accountEndpoint, "http://localhost:10/v1");
  EXPECT_FALSE(learner->allowList.allows("http://127.0.0.1:9/v1/sync"));
  EXPECT_FALSE(learner->allowList.allows("http://localhost:10/v1/account"));
  EXPECT_EQ(automation->syncEndpoint, "http://127.0.0.1:9/v1/sync");
  EXPECT_EQ(automation->accountEndpoint, "http://localhost:10/v1");
  EXPECT_TRUE(automation->allowList.allows("http://127.0.0.1:9/v1/sync"));
  // Paths below the account endpoint's /v1 are allowed, and the name localhost is accepted for
  // plain http just as the numeric loopback address is.
  EXPECT_TRUE(automation->allowList.allows("http://localhost:10/v1/account/code"));
  // Same host, other port: the derived allow-list is bound to the port as well as the host.
  EXPECT_FALSE(automation->allowList.allows("http://127.0.0.1:11/v1/sync"));
  ASSERT_FALSE(offLoopback.ok());
  EXPECT_NE(offLoopback.error().find("https"), std::string::npos) << offLoopback.error();
}

// A shorter silence time-out lets tests meet a server that never answers; a learner's
// start keeps the built-in one, and a value that is not a number of seconds is refused.
TEST(Config, TheSilenceTimeOutIsShortenedOnlyWithAutomation) {
  setenv("TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS", "2", 1);
  auto learner = buildConfig(false);
  auto automation = buildConfig(true);
  // Zero and a value with a unit suffix are both refused, and the error names the variable so the
  // test setup can be found.
  setenv("TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS", "0", 1);
  auto zero = buildConfig(true);
  setenv("TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS", "2s", 1);
  auto unit = buildConfig(true);
  unsetenv("TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS");
  ASSERT_TRUE(learner.ok() && automation.ok());
  // The learner keeps platform::SILENCE_TIMEOUT even though the variable was set to 2 while
  // building.
  EXPECT_EQ(learner->httpSilenceTimeout, platform::SILENCE_TIMEOUT);
  EXPECT_EQ(automation->httpSilenceTimeout, std::chrono::seconds(2));
  ASSERT_FALSE(zero.ok());
  ASSERT_FALSE(unit.ok());
  EXPECT_NE(unit.error().find("TESMEL_AUTOMATION_HTTP_SILENCE_SECONDS"), std::string::npos) << unit.error();
}

TEST(Config, TheMailRecipientIsTheProcessorOrElseTheAccountHost) {
  // No mail processor is set here, so the recipient falls back to the account endpoint's host with
  // its port, "accounts.example.com:8443", with the scheme and the /v1 path dropped.
  auto config = buildConfig("0.1.9", "https://sync.example.com/v1/sync", "https://accounts.example.com:8443/v1", "");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(mailRecipient(*config), "accounts.example.com:8443");
  // Once mailProcessor is non-empty it is returned as it stands, non-ASCII text included, and the
  // account host is ignored.
  config->mailProcessor = "Resend／米国";
  EXPECT_EQ(mailRecipient(*config), "Resend／米国");
}

// The test clock lets end-to-end tests cross midnight; a learner's start keeps the real one.
TEST(Config, TheClockFileIsReadOnlyWithAutomation) {
  const auto file = std::filesystem::path(testing::TempDir()) / "tesmel-config-clock";
  // Removes the temporary clock file when the test leaves, even when an ASSERT returns early.
  struct Removed {
    std::filesystem::path path;
    ~Removed() { std::filesystem::remove(path); }
  } removed{file};
  // The file holds a count of milliseconds as decimal text, which clockFor turns into a
  // core::Moment.
  std::ofstream(file) << 1797983990000;
  setenv("TESMEL_AUTOMATION_CLOCK_FILE", file.c_str(), 1);
  auto learner = buildConfig(false);
  auto automation = buildConfig(true);
  unsetenv("TESMEL_AUTOMATION_CLOCK_FILE");
  ASSERT_TRUE(learner.ok() && automation.ok());
  EXPECT_EQ(learner->clockFile, "");
  EXPECT_EQ(automation->clockFile, file.string());
  EXPECT_EQ(clockFor(*automation)(), core::Moment{std::chrono::milliseconds(1797983990000)});
  // Rewriting the file changes the next reading of a freshly made clock, so the value is read from
  // the file at each call and not cached at build time.
  std::ofstream(file) << 1797984000000;
  EXPECT_EQ(clockFor(*automation)(), core::Moment{std::chrono::milliseconds(1797984000000)}) << "read at every look";
  // Taken before the learner's clock is read, the real time cannot be later than that reading if
  // the learner's clock is the system one.
  const auto real = std::chrono::system_clock::now();
  EXPECT_GE(clockFor(*learner)(), real);
}

TEST(Config, UpdateArchivesMayComeOnlyFromTheManifestsOrigin) {
  // With the sync, account and allow-list arguments empty, only the manifest's origin is allowed,
  // so archives from any other host are refused.
  auto config = buildConfig("0.1.9", "", "", "", "https://updates.example.com/downloads/tesmel/latest.json", "k");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->allowList.allows("https://updates.example.com/downloads/tesmel/tesmel-0.2.0.tar.gz"));
  EXPECT_FALSE(config->allowList.allows("https://elsewhere.example.com/tesmel-0.2.0.tar.gz"));
  // A plain-http manifest off loopback is refused just as a plain-http sync endpoint is.
  EXPECT_FALSE(buildConfig("0.1.9", "", "", "", "http://updates.example.com/latest.json", "k").ok());
}

TEST(Config, AllowListFollowsTheEndpoints) {
  // The sync endpoint ends in /v1 and both /v1/sync and /v1/delete are allowed, so its entry
  // covers paths beneath it; the account endpoint has no path, so its whole host is open.
  auto config = buildConfig("0.1.9", "https://sync.example.com/v1", "https://account.example.com", "");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->allowList.allows("https://sync.example.com/v1/sync"));
  EXPECT_TRUE(config->allowList.allows("https://sync.example.com/v1/delete"));
  EXPECT_TRUE(config->allowList.allows("https://account.example.com/v1/sessions"));
  // A host named by neither endpoint stays unreachable.
  EXPECT_FALSE(config->allowList.allows("https://update.example.com/manifest.json"));
}

TEST(Config, TheEnginesHttpClientKeepsToTheAllowList) {
  auto config = buildConfig("0.1.9", "https://sync.example.com/v1", "", "");
  ASSERT_TRUE(config.ok()) << config.error();
  platform::HttpRequest request;
  // The URL is outside the sync origin, so the client from httpClientFor refuses it before
  // sending, with an error that names the allow-list.
  request.url = "http://127.0.0.1:9/v1/sync";
  auto refused = httpClientFor(*config).send(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("allow-list"), std::string::npos) << refused.error();
}

TEST(Config, WithoutEndpointsNothingIsReachable) {
  auto config = buildConfig("0.1.9", "", "", "");
  ASSERT_TRUE(config.ok()) << config.error();
  // With no endpoints and no explicit list, the derived allow-list has no entries at all.
  EXPECT_TRUE(config->allowList.empty());
}

TEST(Config, AnExplicitAllowListReplacesTheDerivedOne) {
  // The explicit list is split on ';', and an entry ending in '*' allows anything after that
  // prefix.
  auto config = buildConfig("0.1.9", "https://sync.example.com", "", "https://a.example/*;https://b.example/x");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->allowList.allows("https://a.example/anything"));
  EXPECT_TRUE(config->allowList.allows("https://b.example/x"));
  // Once a list is given, the sync endpoint's origin is not added back.
  EXPECT_FALSE(config->allowList.allows("https://sync.example.com/v1/sync"));
}

TEST(Config, RefusesUnusableSettingsWithOneLine) {
  struct Case {
    const char* sync;
    const char* allowList;
  };
  // An unparsable URL, an http sync endpoint off loopback, an http allow-list entry, and a '*' in
  // the middle of an entry, which is refused because only a trailing '*' is accepted.
  const Case cases[] = {
      {"not a url", ""},
      {"http://sync.example.com", ""},        // secrets never travel in the clear off this machine
      {"", "http://sync.example.com/*"},
      {"", "https://host/a*b"},
  };
  for (const Case& c : cases) {
    auto config = buildConfig("0.1.9", c.sync, "", c.allowList);
    ASSERT_FALSE(config.ok()) << c.sync << " " << c.allowList;
    // Each refusal must be a single line carrying the "configuration: " prefix, so it can be
    // printed as one line on standard error.
    EXPECT_EQ(config.error().find('\n'), std::string::npos);
    EXPECT_TRUE(config.error().starts_with("configuration: ")) << config.error();
  }
  // Plain http to the loopback address with a port passes, unlike the same scheme on another host
  // in the cases above.
  EXPECT_TRUE(buildConfig("0.1.9", "http://127.0.0.1:5000/", "", "").ok());  // a loopback test server
}

}  // namespace
}  // namespace tesmel::host
