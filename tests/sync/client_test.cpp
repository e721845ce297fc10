#include "engine/sync/client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "tests/support/scripted_http_server.h"

namespace tesmel::sync {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedReply;

platform::HttpClient loopback() {
  return platform::HttpClient([](std::string_view url) { return url.starts_with("http://127.0.0.1:"); });
}

// A port on which nothing listens.
int closedPort() {
  // Binding to port 0 lets the kernel pick a free loopback port, getsockname reads which one, and
  // closing the socket leaves that port with no listener, so a connection to it is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(SyncClient, PostsOneJsonRequestWithItsHeaders) {
  ScriptedHttpServer server;
  server.script({{200, R"({"now":1,"changes":[],"dropped":0,"more":false,"cursor":{"since":3,"sinceWord":"a"}})"}});
  auto http = loopback();
  SyncClient client(server.url("/v1/sync"), http);
  // The request carries a 64-character key, the cursor {2, "x"} and no changes; the body checked
  // below shows these become the k, since, sinceWord and changes fields, in that order.
  auto result = client.post({std::string(64, 'a'), {2, "x"}, {}});
  ASSERT_TRUE(std::holds_alternative<SyncResponseBody>(result));
  EXPECT_EQ(std::get<SyncResponseBody>(result).cursor->since, 3);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/sync");
  EXPECT_EQ(requests[0].body, R"({"k":")" + std::string(64, 'a') + R"(","since":2,"sinceWord":"x","changes":[]})");
  auto header = [&](const char* name) {
    auto found = requests[0].headers.find(name);
    return found == requests[0].headers.end() ? std::string() : found->second;
  };
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(header("User-Agent"), "Tesmel/0.1.1 (sync; Linux)");
}

TEST(SyncClient, ClassifiesEveryAnswer) {
  struct Case {
    ScriptedReply reply;
    SyncErrorKind kind;
    std::string message;
    std::int64_t retryAfter;
  };
  // The cases fix the mapping: 429 takes its delay from Retry-After, with 600 seconds when the
  // header is absent, zero or not a number, and the message gives rounded minutes (30 s as 1, 150
  // s as 2) while retryAfter keeps the seconds; 400 and 413 are badRequest with the body's detail
  // appended, or nothing if the body is not JSON; any other non-200 status, 2xx included, is a
  // server error naming it; a 200 that is not JSON is badReply, and a body cut short is transport.
  const std::vector<Case> cases = {
      {{429, "", {}}, SyncErrorKind::rateLimited, "混み合っています（約10分後に再試行してください）", 600},
      {{429, "", {{"Retry-After", "30"}}}, SyncErrorKind::rateLimited, "混み合っています（約1分後に再試行してください）", 30},
      {{429, "", {{"Retry-After", "150"}}}, SyncErrorKind::rateLimited, "混み合っています（約2分後に再試行してください）", 150},
      {{429, "", {{"Retry-After", "0"}}}, SyncErrorKind::rateLimited, "混み合っています（約10分後に再試行してください）", 600},
      {{429, "", {{"Retry-After", "soon"}}}, SyncErrorKind::rateLimited, "混み合っています（約10分後に再試行してください）", 600},
      {{400, "not json", {}}, SyncErrorKind::badRequest, "送信データが不正です: ", 0},
      {{400, R"({"detail":"too many changes"})", {}}, SyncErrorKind::badRequest, "送信データが不正です: too many changes", 0},
      {{413, R"({"detail":"body too large"})", {}}, SyncErrorKind::badRequest, "送信データが不正です: body too large", 0},
      {{204, "", {}}, SyncErrorKind::server, "サーバエラー（204）", 0},
      {{201, "{}", {}}, SyncErrorKind::server, "サーバエラー（201）", 0},
      {{500, "oops", {}}, SyncErrorKind::server, "サーバエラー（500）", 0},
      {{200, "<html>", {}}, SyncErrorKind::badReply, "通信に失敗しました", 0},
      {{200, R"({"changes":[],"more":false})", {}, true}, SyncErrorKind::transport, "通信に失敗しました", 0},
  };
  // One server and one client serve all cases; each round scripts a single reply that the single
  // post consumes, so no reply leaks into the next case.
  ScriptedHttpServer server;
  auto http = loopback();
  SyncClient client(server.url("/v1/sync"), http);
  for (const Case& c : cases) {
    server.script({c.reply});
    auto result = client.post({std::string(64, 'a'), {}, {}});
    ASSERT_TRUE(std::holds_alternative<SyncError>(result)) << c.reply.status;
    const SyncError& error = std::get<SyncError>(result);
    EXPECT_EQ(error.kind, c.kind) << c.reply.status << " " << c.reply.body;
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.retryAfter, c.retryAfter);
  }
}

TEST(SyncClient, UnreachableRefusedAndUnconfiguredEndpointsSendNothing) {
  auto http = loopback();
  // A refused connection on the closed port is a transport failure, not an unconfigured one.
  auto transport = std::get<SyncError>(
      SyncClient("http://127.0.0.1:" + std::to_string(closedPort()) + "/v1/sync", http).post({}));
  EXPECT_EQ(transport.kind, SyncErrorKind::transport);
  EXPECT_EQ(transport.message, "通信に失敗しました");

  ScriptedHttpServer server;
  // Same server, spelled so that the allow-list refuses it: no request may arrive.
  auto refused = std::get<SyncError>(SyncClient("http://localhost:" + std::to_string(server.port()) + "/v1/sync", http).post({}));
  EXPECT_EQ(refused.kind, SyncErrorKind::transport);

  // With an empty endpoint the client is unconfigured: post answers notConfigured and
  // deleteServerData answers false, and neither reaches the server.
  SyncClient empty("", http);
  EXPECT_FALSE(empty.isConfigured());
  auto notConfigured = std::get<SyncError>(empty.post({}));
  EXPECT_EQ(notConfigured.kind, SyncErrorKind::notConfigured);
  EXPECT_EQ(notConfigured.message, "同期サーバが設定されていません");
  EXPECT_FALSE(empty.deleteServerData(std::string(64, 'a')));
  EXPECT_TRUE(server.requests().empty());
}

TEST(SyncClient, DeleteServerDataPostsTheHashBesideTheSyncPath) {
  // A URL ending in /v1/sync gets /v1/delete in its place; with a trailing slash or a longer last
  // segment the URL comes back as given.
  EXPECT_EQ(deleteUrl("https://sync.example.test/v1/sync"), "https://sync.example.test/v1/delete");
  EXPECT_EQ(deleteUrl("https://sync.example.test/v1/sync/"), "https://sync.example.test/v1/sync/");
  EXPECT_EQ(deleteUrl("https://sync.example.test/v1/syncs"), "https://sync.example.test/v1/syncs");

  ScriptedHttpServer server;
  auto http = loopback();
  SyncClient client(server.url("/v1/sync"), http);
  const std::string hash(64, 'b');
  // The four replies are used in order: 200 and 204 count as a deletion, 500 and 404 do not.
  server.script({{200, "{}"}, {204, ""}, {500, ""}, {404, ""}});
  EXPECT_TRUE(client.deleteServerData(hash));
  EXPECT_TRUE(client.deleteServerData(hash));
  EXPECT_FALSE(client.deleteServerData(hash));
  EXPECT_FALSE(client.deleteServerData(hash));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/v1/delete");
  // The delete request goes to the derived path and carries only the key hash under "k".
  EXPECT_EQ(requests[0].body, R"({"k":")" + hash + R"("})");

  EXPECT_FALSE(SyncClient("http://127.0.0.1:" + std::to_string(closedPort()) + "/v1/sync", http).deleteServerData(hash));
}

}  // namespace
}  // namespace tesmel::sync
