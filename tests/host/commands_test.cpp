// The command table with the credential commands, against the unlocked gnome-keyring that
// ctest starts for this executable (tests/support/with-secret-service.sh keyring).
#include "host/commands.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace tesmel::host {
namespace {

// Fixture holding a credential store, a worker and a table that has the version and credential
// commands registered.
class Commands : public ::testing::Test {
 protected:
  Commands()
      : store_("com.quillmarsh.tesmel.test.commands." + std::to_string(getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    addVersionCommand(table_, "0.1.9");
    addCredentialCommands(table_, store_, worker_);
  }

  // Calls a command with JSON arguments and waits, on the main loop, for its answer.
  CommandResult call(std::string_view command, std::string_view argsJson = "{}") {
    simdjson::dom::parser parser;
    // Arguments must be valid JSON objects; the tests only pass literals.
    simdjson::dom::object args = parser.parse(argsJson.data(), argsJson.size()).get_object().value();
    std::optional<CommandResult> answer;
    table_.invoke(command, args, [&answer](CommandResult result) { answer.emplace(std::move(result)); });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    return std::move(*answer);
  }

  std::string ok(std::string_view command, std::string_view argsJson = "{}") {
    auto result = call(command, argsJson);
    EXPECT_TRUE(result.ok()) << command << ": " << result.error();
    // After recording a failure, returns an empty string so the caller's comparison also fails.
    return result.ok() ? *result : "";
  }

  platform::CredentialStore store_;
  platform::Worker worker_;
  CommandTable table_;
};

TEST_F(Commands, VersionQuery) { EXPECT_EQ(ok("app_version"), "\"0.1.9\""); }

TEST_F(Commands, UnknownCommandIsAnErrorNamingIt) {
  // A command that was never registered fails with this exact text.
  auto result = call("sync_key_list");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "unknown command: sync_key_list");
}

TEST_F(Commands, GetAnswersNullUntilSetAndTheExactStringAfter) {
  EXPECT_EQ(ok("sync_key_get"), "null");
  // The stored string has a quote, a backslash, a space and non-ASCII characters, and get must
  // return it JSON-escaped exactly as given.
  EXPECT_EQ(ok("sync_key_set", R"({"key":"ABC\"\\ 鍵"})"), "null");
  EXPECT_EQ(ok("sync_key_get"), R"("ABC\"\\ 鍵")");
  EXPECT_EQ(ok("account_token_get"), "null");
}

TEST_F(Commands, SetWithoutItsStringArgumentFailsAndStoresNothing) {
  ASSERT_EQ(ok("sync_key_set", R"({"key":"KEPT"})"), "null");
  // Each argument set lacks a string "key": it is missing, of the wrong type, or under another
  // name. Every call must fail with an error that mentions "key".
  for (const char* args : {R"({})", R"({"key":1})", R"({"key":null})", R"({"key":["x"]})", R"({"token":"x"})"}) {
    auto result = call("sync_key_set", args);
    ASSERT_FALSE(result.ok()) << args;
    EXPECT_NE(result.error().find("\"key\""), std::string::npos) << result.error();
  }
  EXPECT_FALSE(call("account_token_set", R"({"key":"x"})").ok());
  // The failed calls must leave the earlier value in place and must not touch the account token.
  EXPECT_EQ(ok("sync_key_get"), "\"KEPT\"");
  EXPECT_EQ(ok("account_token_get"), "null");
}

TEST_F(Commands, DeleteSucceedsWithOrWithoutAnEntry) {
  // Deleting an entry that is absent still answers null.
  EXPECT_EQ(ok("account_token_delete"), "null");
  ok("account_token_set", R"({"token":"t"})");
  EXPECT_EQ(ok("account_token_delete"), "null");
  EXPECT_EQ(ok("account_token_get"), "null");
}

TEST_F(Commands, AnswersComeInTheOrderTheCommandsWereIssued) {
  std::vector<std::string> answers;
  simdjson::dom::parser parser;
  auto record = [&answers](CommandResult result) { answers.push_back(result.ok() ? *result : "error"); };
  auto invoke = [&](std::string_view command, const char* args) {
    simdjson::dom::parser each;
    table_.invoke(command, each.parse(std::string_view(args)).get_object().value(), record);
  };
  // All six commands are issued before any answer is waited for, so only the worker's ordering
  // keeps a get behind the set before it.
  invoke("sync_key_set", R"({"key":"one"})");
  invoke("sync_key_get", "{}");
  invoke("sync_key_set", R"({"key":"two"})");
  invoke("sync_key_get", "{}");
  invoke("sync_key_delete", "{}");
  invoke("sync_key_get", "{}");
  while (answers.size() < 6) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(answers, (std::vector<std::string>{"null", "\"one\"", "null", "\"two\"", "null", "null"}));
}

}  // namespace
}  // namespace tesmel::host
