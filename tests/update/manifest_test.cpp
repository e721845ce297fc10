/*
 * Checks how readManifestReply turns an HTTP status and body into one of three outcomes when the
 * running version is 0.1.9: an update, no update, or an error. The first test runs a table of
 * replies covering statuses, JSON shape, version and pub_date checks, platform entries and version
 * comparison. The second checks which platform entry is chosen and that its fields are carried
 * into the Update.
 */
#include "engine/update/manifest.h"

#include <gtest/gtest.h>

namespace tesmel::update {
namespace {

// The version passed as the running one to every call below.
constexpr const char* RUNNING = "0.1.9";

// rest is pasted after the notes field, so it must start with a comma or be empty.
std::string manifest(const std::string& version, const std::string& rest) {
  return R"({"version":")" + version + R"(","notes":"n")" + rest + "}";
}
// A platforms object with one linux-x86_64 entry carrying a url and signature.
const std::string OURS = R"(,"platforms":{"linux-x86_64":{"url":"https://u/a.tar.gz","signature":"c2ln"}})";

TEST(Manifest, ReadsTheReply) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    // An error outcome is matched as a prefix of the error text.
    const char* outcome;  // "update", "none" or the start of the error
  };
  const Case cases[] = {
      {"valid", 200, manifest("0.2.0", R"(,"pub_date":"2026-12-17T09:00:00Z")" + OURS), "update"},
      {"no content", 204, "", "none"},
      {"not found", 404, "", "更新サーバーの応答が異常です（HTTP 404）"},
      {"server error", 500, manifest("0.2.0", OURS), "更新サーバーの応答が異常です（HTTP 500）"},
      {"not JSON", 200, "<html>", "更新情報が正しくありません（JSON ではありません）"},
      {"an array", 200, "[]", "更新情報が正しくありません（オブジェクトではありません）"},
      {"no version", 200, R"({"platforms":{}})", "更新情報が正しくありません（version がありません）"},
      {"version not semantic", 200, manifest("0.2", OURS), "更新情報が正しくありません（version「0.2」が版番号ではありません）"},
      {"bad pub_date", 200, manifest("0.2.0", R"(,"pub_date":"17 Dec 2026")" + OURS),
       "更新情報が正しくありません（pub_date「17 Dec 2026」"},
      {"pub_date 30 February", 200, manifest("0.2.0", R"(,"pub_date":"2026-02-30T00:00:00Z")" + OURS),
       "更新情報が正しくありません（pub_date「2026-02-30T00:00:00Z」"},
      {"pub_date with offset and fraction", 200,
       manifest("0.2.0", R"(,"pub_date":"2026-12-17T09:00:00.5+09:00")" + OURS), "update"},
      {"only another platform", 200,
       manifest("0.2.0", R"(,"platforms":{"darwin-x86_64":{"url":"u","signature":"s"}})"),
       "この PC 向け（linux-x86_64-app）の更新がありません"},
      {"entry without a signature", 200, manifest("0.2.0", R"(,"platforms":{"linux-x86_64":{"url":"u"}})"),
       "更新情報が正しくありません（platforms.linux-x86_64 に signature がありません）"},
      {"top-level url and signature", 200, manifest("0.2.0", R"(,"url":"https://u/a","signature":"s")"), "update"},
      {"top level without url", 200, manifest("0.2.0", R"(,"signature":"s")"), "更新情報が正しくありません（manifest に url がありません）"},
      {"same version", 200, manifest("0.1.9", OURS), "none"},
      {"lower version", 200, manifest("0.1.8", OURS), "none"},
      {"pre-release of the running version", 200, manifest("0.1.9-rc.1", OURS), "none"},
      {"pre-release of the next version", 200, manifest("0.2.0-rc.1", OURS), "update"},
      {"same version for another platform only", 200,
       manifest("0.1.9", R"(,"platforms":{"darwin-x86_64":{"url":"u","signature":"s"}})"), "none"},
  };
  for (const Case& c : cases) {
    auto result = readManifestReply(c.status, c.body, RUNNING);
    std::string outcome = c.outcome;
    if (outcome == "update") {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
      // An update result is a success holding a value; no update is a success holding nothing.
      EXPECT_TRUE(result->has_value()) << c.name;
    } else if (outcome == "none") {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
      EXPECT_FALSE(result->has_value()) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      // Compares only the leading part of the error, so texts that add detail after it still
      // match.
      EXPECT_EQ(result.error().substr(0, outcome.size()), outcome) << c.name;
    }
  }
}

// With both a plain and an -app entry for this platform, the -app entry's url and signature are
// taken.
TEST(Manifest, PrefersTheAppEntryAndKeepsItsFields) {
  auto result = readManifestReply(
      200,
      manifest("0.2.0", R"(,"pub_date":"2026-12-17T09:00:00Z","platforms":{)"
                        R"("linux-x86_64":{"url":"plain","signature":"s1"},)"
                        R"("linux-x86_64-app":{"url":"app","signature":"s2"}})"),
      RUNNING);
  ASSERT_TRUE(result.ok() && result->has_value());
  // The result wraps an optional, hence the double dereference.
  const Update& update = **result;
  EXPECT_EQ(update.version, "0.2.0");
  EXPECT_EQ(update.url, "app");
  EXPECT_EQ(update.signature, "s2");
  EXPECT_EQ(update.pubDate, "2026-12-17T09:00:00Z");
  EXPECT_EQ(update.notes, "n");
}

}  // namespace
}  // namespace tesmel::update
