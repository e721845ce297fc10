/*
 * Tests AccountClient against a ScriptedHttpServer that answers with scripted replies in order and
 * records each request it receives. The first test makes one call of each kind and checks its
 * method, path, body and headers, with the Bearer token sent only on calls that take one. The
 * second test maps replies to an AccountErrorKind and message, then checks both kinds of transport
 * failure.
 */
#include "engine/account/client.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_http_server.h"
#include "tests/support/sync_device.h"

namespace tesmel::account {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedReply;

TEST(AccountClient, SendsEachRequestWithItsMethodPathHeadersAndBody) {
  ScriptedHttpServer server;
  platform::HttpClient http(test::loopbackOnly);
  AccountClient client(server.url(""), http);
  // Eight replies for the eight calls below, consumed in the same order.
  server.script({{200, R"({"challenge":"c1","expires_at":5})"},
                 {200, R"({"token":"t1","new_account":true})"},
                 {200, R"({"created_at":1,"last_seen":2,"apps":[]})"},
                 {200, R"({"locker":{"tesmel":"7ZQ3M8KD2VX9RT4NB6HJ5CWE1G"}})"},
                 {200, R"({"locker":{}})"},
                 {204, ""},
                 {204, ""},
                 {200, "{}"}});
  EXPECT_EQ(std::get<std::string>(client.requestCode("a@example.test")), "c1");
  EXPECT_EQ(std::get<std::string>(client.verify("c1", "123456", DEVICE_LABEL)), "t1");
  EXPECT_TRUE(std::holds_alternative<None>(client.account("t1")));
  EXPECT_EQ(std::get<std::optional<std::string>>(client.tesmelKey("t1")), "7ZQ3M8KD2VX9RT4NB6HJ5CWE1G");
  // A locker with no tesmel entry gives nullopt, not an error.
  EXPECT_EQ(std::get<std::optional<std::string>>(client.tesmelKey("t1")), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<None>(client.putTesmelKey("t1", "KEY")));
  EXPECT_TRUE(std::holds_alternative<None>(client.logout("t1")));
  EXPECT_TRUE(std::holds_alternative<None>(client.deleteAccount("t1", DeleteScope::account)));

  struct Expected {
    const char* method;
    const char* path;
    const char* body;
    bool token;
  };
  // Listed in call order; requestCode and verify carry no Authorization header, and every later
  // call carries the token.
  const Expected expected[] = {
      {"POST", "/v1/challenges", R"({"email":"a@example.test","purpose":"login"})", false},
      {"POST", "/v1/sessions", R"({"challenge":"c1","code":"123456","label":"PC の Tesmel"})", false},
      {"GET", "/v1/account", "", true},
      {"GET", "/v1/locker", "", true},
      {"GET", "/v1/locker", "", true},
      {"PUT", "/v1/locker/tesmel", R"({"secret":"KEY","replace":false})", true},
      {"DELETE", "/v1/sessions/current", "", true},
      {"DELETE", "/v1/account?scope=account", "", true},
  };
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(expected));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(requests[i].method, expected[i].method);
    EXPECT_EQ(requests[i].path, expected[i].path);
    EXPECT_EQ(requests[i].body, expected[i].body);
    EXPECT_EQ(requests[i].headers.find("User-Agent")->second, "Tesmel (account; Linux)");
    EXPECT_EQ(requests[i].headers.find("Content-Type")->second, "application/json");
    auto authorization = requests[i].headers.find("Authorization");
    if (expected[i].token) {
      ASSERT_NE(authorization, requests[i].headers.end());
      EXPECT_EQ(authorization->second, "Bearer t1");
    } else {
      EXPECT_EQ(authorization, requests[i].headers.end());
    }
  }
}

TEST(AccountClient, ClassifiesFailuresByErrorCodeThenStatus) {
  struct Case {
    ScriptedReply reply;
    AccountErrorKind kind;
    const char* message;
  };
  // The body's error code decides before the status: invalid_code under 429 is still invalidCode,
  // and an empty 429 falls back to rateLimited. On 400, an unreadable body becomes badRequest. A
  // code that is not a string (42) falls back on the 409 status.
  const std::vector<Case> cases = {
      {{400, R"({"error":"invalid_code"})"}, AccountErrorKind::invalidCode, "コードが違うか、期限が切れています"},
      {{429, R"({"error":"invalid_code"})"}, AccountErrorKind::invalidCode, "コードが違うか、期限が切れています"},
      {{400, R"({"error":"invalid_email"})"}, AccountErrorKind::badRequest, "メールアドレスの形を確認してください"},
      {{400, "not json"}, AccountErrorKind::badRequest, "メールアドレスの形を確認してください"},
      {{429, ""}, AccountErrorKind::rateLimited, "試行が多すぎます。1分ほど待ってからやり直してください"},
      {{401, R"({"error":"unauthorized"})"}, AccountErrorKind::unauthorized,
       "ログインが切れています。もう一度ログインしてください"},
      {{409, R"({"error":42})"}, AccountErrorKind::conflict, "アカウントに別の同期キーが入っています"},
      {{503, "<html>busy</html>"}, AccountErrorKind::server, "サーバエラー（503）"},
      {{302, "", {{"Location", "http://127.0.0.1:1/elsewhere"}}}, AccountErrorKind::server, "サーバエラー（302）"},
  };
  ScriptedHttpServer server;
  platform::HttpClient http(test::loopbackOnly);
  AccountClient client(server.url(""), http);
  for (const Case& c : cases) {
    // Each case scripts one reply, and verify consumes it.
    server.script({c.reply});
    auto result = client.verify("c", "000000", DEVICE_LABEL);
    ASSERT_TRUE(std::holds_alternative<AccountError>(result)) << c.reply.status;
    EXPECT_EQ(std::get<AccountError>(result).kind, c.kind) << c.reply.status << " " << c.reply.body;
    EXPECT_EQ(std::get<AccountError>(result).message, c.message);
  }

  // Refused by the allow-list (localhost is not on it) and unreachable: transport.
  AccountClient refused("http://localhost:" + std::to_string(server.port()), http);
  const auto before = server.requests().size();
  EXPECT_EQ(std::get<AccountError>(refused.account("t")).kind, AccountErrorKind::transport);
  // The request count is unchanged, so the allow-list refused localhost before anything was sent.
  EXPECT_EQ(server.requests().size(), before);
  // A reply scripted with its last flag set is reported as a transport failure, with the same
  // message as any other transport failure.
  server.script({{200, R"({"changes":[]})", {}, true}});
  auto cut = client.account("t");
  EXPECT_EQ(std::get<AccountError>(cut).kind, AccountErrorKind::transport);
  EXPECT_EQ(std::get<AccountError>(cut).message, "通信に失敗しました");
}

}  // namespace
}  // namespace tesmel::account
