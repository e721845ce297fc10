// Limits of the HTTP face: rate limits per address, body size, time-outs, JSON errors.
#include "server/http_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/server/server_harness.h"
#include "tests/server/sync_test_rows.h"

namespace tesmel::server::testing {
namespace {

TEST(HttpService, SyncRequestsPerAddressAreLimitedWithRetryAfterAndADetail) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--rate-sync", "3"});
  std::string body = syncBody(hashOf('a'), 0, "", {});
  // Three requests from the test's address use up the allowance of 3, so the fourth must be
  // refused.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.request("POST", "/v1/sync", body).status, 200);
  auto refused = server.request("POST", "/v1/sync", body);
  EXPECT_EQ(refused.status, 429);
  int wait = std::atoi(refused.retryAfter.c_str());
  EXPECT_GE(wait, 15) << "one request's worth at 3 a minute is 20 s";
  EXPECT_LE(wait, 20);
  EXPECT_FALSE(std::string_view(refused.json()["detail"]).empty());
}

TEST(HttpService, AccountRequestsPerAddressAreLimited) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--rate-account", "2"});
  // These requests carry no login and get 401, yet they still count. The third gets 429 instead of
  // 401, so the limit is applied before authentication.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(server.request("GET", "/v1/account").status, 401);
  auto refused = server.request("GET", "/v1/account");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(std::string_view(refused.json()["error"]), "rate_limited");
  int wait = std::atoi(refused.retryAfter.c_str());
  EXPECT_GE(wait, 25) << "one request's worth at 2 a minute is 30 s";
  EXPECT_LE(wait, 30);
}

TEST(HttpService, ProcessesOverOnePostgresqlShareEachAddressesLimits) {
  TempDir dir;
  std::string database = freshDatabase("postgresql", dir.path());
  // Both processes share one PostgreSQL database, and the second is pointed at the first's secret
  // file.
  ServerProcess first(dir.path() / "one", database, {"--rate-sync", "4", "--rate-account", "2"});
  ServerProcess second(dir.path() / "two", database, {"--rate-sync", "4", "--rate-account", "2", "--secret-file",
                                                      (dir.path() / "one/secret").string()});
  std::string body = syncBody(hashOf('b'), 0, "", {});
  // Four syncs alternating between the processes use up one shared allowance of 4, so the next
  // sync through either one is refused.
  for (const ServerProcess* via : {&first, &second, &first, &second}) {
    EXPECT_EQ(via->request("POST", "/v1/sync", body).status, 200);
  }
  for (const ServerProcess* via : {&first, &second}) {
    auto refused = via->request("POST", "/v1/sync", body);
    EXPECT_EQ(refused.status, 429) << "the other process's requests count too";
    EXPECT_GE(std::atoi(refused.retryAfter.c_str()), 10) << "one request's worth at 4 a minute is 15 s";
  }
  // Each process takes one of the 2 shared account requests, even though the sync count is already
  // used up, so a third account request through first is refused.
  EXPECT_EQ(first.request("GET", "/v1/account").status, 401);
  EXPECT_EQ(second.request("GET", "/v1/account").status, 401);
  EXPECT_EQ(first.request("GET", "/v1/account").status, 429) << "account requests have their own count";
}

TEST(HttpService, OversizedBodiesAndUnknownPathsGetJsonErrors) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--max-body-bytes", "4096"});
  // 5000 spaces plus "{}" in a row pushes the body past the 4096-byte limit.
  auto large = server.request("POST", "/v1/sync", syncBody(hashOf('a'), 0, "", {std::string(5000, ' ') + "{}"}));
  EXPECT_EQ(large.status, 413);
  EXPECT_FALSE(std::string_view(large.json()["detail"]).empty());

  // An email of 17000 characters makes the account body larger than allowed, and it must be
  // refused by size.
  auto account = server.request("POST", "/v1/challenges", R"({"email":")" + std::string(17000, 'a') + R"("})");
  EXPECT_EQ(account.status, 413);

  auto missing = server.request("GET", "/v1/nothing");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(std::string_view(missing.json()["error"]), "not_found");
}

TEST(HttpService, AClientThatStopsSendingIsCutOffAfterTheReadTimeout) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--read-timeout", "1"});
  // A raw socket is used so the body can be left incomplete: 1 byte is sent of the 100 declared.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string partial = "POST /v1/sync HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{";
  ASSERT_GT(send(fd, partial.data(), partial.size(), 0), 0);
  // A 10 s receive timeout bounds recv, so a server that never gives up fails the under-4-s check
  // instead of hanging the test.
  timeval wait{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  auto started = std::chrono::steady_clock::now();
  // The server gives up on the body and answers (or closes) instead of waiting on.
  char buffer[512];
  auto received = recv(fd, buffer, sizeof buffer, 0);
  auto waited = std::chrono::steady_clock::now() - started;
  close(fd);
  EXPECT_LT(waited, std::chrono::seconds(4)) << "the request stayed open";
  // Passes when the reply does not start with a 200 status line. A close or timeout (received <=
  // 0) gives an empty string, where find returns npos, which also passes.
  EXPECT_NE(std::string(buffer, received > 0 ? static_cast<std::size_t>(received) : 0).find("HTTP/1.1 200"), 0u);
}

TEST(HttpService, BehindAProxyTheConfiguredHeaderNamesTheClient) {
  TempDir dir;
  // One sync request a minute per client, with the client named by X-Real-IP.
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()),
                       {"--rate-sync", "1", "--real-ip-header", "X-Real-IP"});
  auto from = [&](const std::string& address) {
    auto http = server.client();
    // Each request sets X-Real-IP to the given address. A transport failure gives a null result,
    // which maps to 0.
    auto result = http.Post("/v1/sync", {{"X-Real-IP", address}}, syncBody(hashOf('a'), 0, "", {}), "application/json");
    return result ? result->status : 0;
  };
  EXPECT_EQ(from("192.0.2.1"), 200);
  EXPECT_EQ(from("192.0.2.1"), 429);
  EXPECT_EQ(from("192.0.2.2"), 200);
}

}  // namespace
}  // namespace tesmel::server::testing
