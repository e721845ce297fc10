// The sync and account commands on the bridge: argument checking, and the JSON they
// answer once the sync part's result is back on the loop.
#include "engine/app/sync_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "tests/app_sync/running_app.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/sync_pages.h"

namespace tesmel::app {
namespace {

// The handlers are built once, with a getter that reads app_ at each call. Tests that create app_
// later are therefore seen by the same handlers, and an empty app_ yields null.
class SyncCommands : public ::testing::Test {
 protected:
  SyncCommands() {
    for (auto& command : syncCommands([this] { return app_ ? &app_->sync : nullptr; })) {
      handlers_.emplace(command.name, std::move(command.handler));
    }
  }

  // The command's answer, turning the loop until it is in.
  CommandResult call(const std::string& name, const std::string& argsJson = "{}") {
    // Each call parses anew into parser_, which owns the parsed object, so args is only valid
    // until the next parse.
    simdjson::dom::object args = parser_.parse(argsJson).get_object().value();
    // at() throws for a command name that was not registered.
    return await<CommandResult>([&](auto reply) { handlers_.at(name)(args, reply); });
  }

  test::TempDir dir_;
  test::ScriptedHttpServer server_;
  std::atomic<std::int64_t> clock_{1'800'000'000};
  std::unique_ptr<App> app_;
  std::map<std::string, Handler> handlers_;
  simdjson::dom::parser parser_;
};

// app_ is never set here, so every handler gets null and answers with its own name followed by the
// loading message.
TEST_F(SyncCommands, EveryCommandWaitsForTheShell) {
  for (const auto& [name, handler] : handlers_) {
    auto answer = call(name);
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error(), name + ": the dictionary and the progress are still loading");
  }
}

// Each case leaves an argument missing, mistyped or outside its allowed values. Every case must be
// rejected before any request reaches the server.
TEST_F(SyncCommands, ArgumentsAreCheckedBeforeAnythingIsSent) {
  app_ = std::make_unique<App>(dir_.path(), "d", server_.url("/v1/sync"), server_.url(""), clock_);
  const struct {
    const char* name;
    const char* args;
    const char* error;
  } cases[] = {
      {"sync_enter_key", "{}", "sync_enter_key: the argument \"key\" must be a string"},
      {"account_request_code", R"({"email":5})", "account_request_code: the argument \"email\" must be a string"},
      {"account_sign_in", R"({"challenge":"c"})", "account_sign_in: the argument \"code\" must be a string"},
      {"account_delete", R"({"scope":"all&x=1"})", "account_delete: the argument \"scope\" must be \"all\" or \"account\""},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(SyncCommands, AKeyEnteredAndAPassAnswerAsJson) {
  app_ = std::make_unique<App>(dir_.path(), "d", server_.url("/v1/sync"), server_.url(""), clock_);
  server_.script({{200, test::page({}, false, std::nullopt)}, {500, "{}"}});
  // A malformed key answers the JSON false and does not fail the command.
  EXPECT_EQ(*call("sync_enter_key", R"({"key":"not a key"})"), "false");
  // The key is accepted in lowercase with dashes, and sync_status then reports it in the uppercase
  // form without dashes.
  EXPECT_EQ(*call("sync_enter_key", R"({"key":"7zq3-m8kd-2vx9-rt4n-b6hj-5cwe-1g"})"), "true");
  ASSERT_TRUE(turnUntil([&] { return !app_->sync.status().syncing; }));
  EXPECT_EQ(*call("sync_status"),
            R"({"configured":true,"enabled":true,"key":"7ZQ3M8KD2VX9RT4NB6HJ5CWE1G","phaseText":"同期しました（受信 0 件）",)"
            R"("syncing":false,"lastSyncedAt":1800000000,"signedIn":false,"mergePending":false,"mailRecipient":"mail.example.com"})");
  // The second scripted reply is a 500, which comes back as a failed phase with its message and
  // zero counts.
  EXPECT_EQ(*call("sync_now"), R"({"phase":"failed","message":"サーバエラー（500）","received":0,"sent":0,"dropped":0})");
  // With no merge pending, cancelling a merge still succeeds and answers null.
  EXPECT_EQ(*call("account_cancel_merge"), "null");
  EXPECT_EQ(*call("sync_switch_off"), "null");
  EXPECT_EQ(*call("sync_status"),
            R"({"configured":true,"enabled":false,"key":null,"phaseText":"未設定",)"
            R"("syncing":false,"lastSyncedAt":null,"signedIn":false,"mergePending":false,"mailRecipient":"mail.example.com"})");
}

TEST_F(SyncCommands, WithoutAnEndpointEverySyncCommandSaysSoAndNothingIsStoredOrSent) {
  // An empty sync endpoint leaves sync not configured, while the account base is still given.
  app_ = std::make_unique<App>(dir_.path(), "d", "", server_.url(""), clock_);
  // These commands fail with the notConfigured kind rather than answering.
  for (const char* name : {"sync_create_key", "sync_delete_server_data"}) {
    auto answer = call(name);
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.failure().kind, ErrorKind::notConfigured) << name;
    EXPECT_EQ(answer.error(), SYNC_NOT_CONFIGURED) << name;
  }
  auto entered = call("sync_enter_key", R"({"key":"7zq3-m8kd-2vx9-rt4n-b6hj-5cwe-1g"})");
  ASSERT_FALSE(entered.ok());
  EXPECT_EQ(entered.failure().kind, ErrorKind::notConfigured);
  // sync_now answers a failed-phase JSON carrying the not-configured message instead of failing
  // the command.
  EXPECT_EQ(*call("sync_now"), R"({"phase":"failed","message":")" + std::string(SYNC_NOT_CONFIGURED) +
                                   R"(","received":0,"sent":0,"dropped":0})");
  EXPECT_EQ(*call("sync_status"),
            R"({"configured":false,"enabled":false,"key":null,"phaseText":"未設定",)"
            R"("syncing":false,"lastSyncedAt":null,"signedIn":false,"mergePending":false,"mailRecipient":"mail.example.com"})");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace tesmel::app
