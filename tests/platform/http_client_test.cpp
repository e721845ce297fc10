// Real requests to small servers on 127.0.0.1 (port 0, read back).
#include "engine/platform/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesmel::platform {
namespace {

// A socket listening on 127.0.0.1 at a port the kernel chose, written to `port`.
int listenOnLoopback(int& port) {
  // Binding to port 0 lets the kernel pick a free port, and getsockname then reads the chosen one
  // back into `port`; the backlog of 8 lets a few connections queue while serve handles one at a
  // time.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 8);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

// Answers every connection with one canned reply and keeps the raw requests.
class LoopbackServer {
 public:
  // The thread starts only once the listener exists, since serve polls listener_ from its first
  // pass.
  explicit LoopbackServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // Setting stopping_ before join lets serve's loop end within one 20 ms poll, and the listener
    // is closed only after the thread no longer uses it.
    stopping_ = true;
    thread_.join();
    close(listener_);
  }

  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int port() const { return port_; }
  // Returns a copy taken under the lock, because serve appends from its own thread.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Handles one connection at a time: it reads until the whole request is in, records it, then
  // sends the canned reply whatever was asked and closes.
  void serve() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // A 20 ms poll instead of a blocking accept is what lets the loop notice stopping_.
      if (poll(&waiting, 1, 20) <= 0) continue;
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::string request;
      char buffer[4096];
      std::size_t headerEnd = std::string::npos;
      std::size_t wanted = 0;
      while (true) {
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        // A closed or failed connection ends reading, and whatever arrived is still recorded.
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
        // When the blank line ending the headers first appears, the wanted size is its offset plus
        // 4 plus any Content-Length; headers ending at offset 100 with "Content-Length: 11" give
        // 115 bytes.
        if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
          auto length = request.find("Content-Length: ");
          // The header is searched case-sensitively and counts only when it lies before the blank
          // line; 16 is the length of "Content-Length: ", so stoul starts at the number.
          wanted = headerEnd + 4 + (length < headerEnd ? std::stoul(request.substr(length + 16)) : 0);
        }
        // Stops once the whole request is in instead of waiting for the client to close, since the
        // client waits for the reply first.
        if (headerEnd != std::string::npos && request.size() >= wanted) break;
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      // MSG_NOSIGNAL keeps a client that already hung up from raising SIGPIPE in the test process.
      send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it on the test thread while serve reads it.
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

HttpRequest getOf(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

// A client whose gate admits every URL, for tests about transport rather than the allow-list.
const HttpClient ALLOW_ALL([](std::string_view) { return true; });

TEST(HttpClient, SendsTheRequestAndReturnsTheResponse) {
  LoopbackServer server("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nX-Thing: a b\r\n"
                        "Content-Length: 11\r\nConnection: close\r\n\r\n{\"ok\":true}");
  HttpRequest request;
  request.method = "POST";
  request.url = server.url("/v1/sync");
  request.headers = {{"User-Agent", "Tesmel/0.1.9 (Linux)"}, {"Content-Type", "application/json"}};
  request.body = R"({"k":"鍵"})";
  auto response = ALLOW_ALL.send(request);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "{\"ok\":true}");
  // Header names come back lower-cased while values keep their inner spacing.
  EXPECT_NE(std::find(response->headers.begin(), response->headers.end(), std::pair<std::string, std::string>("x-thing", "a b")),
            response->headers.end());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("POST /v1/sync HTTP/1.1\r\n")) << seen[0];
  EXPECT_NE(seen[0].find("User-Agent: Tesmel/0.1.9 (Linux)\r\n"), std::string::npos);
  // The body follows the blank line unchanged, UTF-8 included.
  EXPECT_TRUE(seen[0].ends_with("\r\n\r\n" + request.body)) << seen[0];
}

TEST(HttpClient, AnErrorStatusIsAResponseNotAFailure) {
  LoopbackServer server("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy");
  auto response = ALLOW_ALL.send(getOf(server.url()));
  ASSERT_TRUE(response.ok()) << response.error();
  // A 503 is a successful send that carries that status; only a failure to get any reply makes
  // send fail.
  EXPECT_EQ(response->status, 503);
  EXPECT_EQ(response->body, "busy");
}

TEST(HttpClient, ARefusedUrlMakesNoConnection) {
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  const std::string allowed = server.url("/v1/");
  // The gate allows only URLs starting with this prefix, so another path on the same server and
  // the same server named as localhost are both refused.
  HttpClient client([&allowed](std::string_view url) { return url.starts_with(allowed); });
  for (const std::string& url : {server.url("/admin"), "http://localhost:" + std::to_string(server.port()) + "/v1/x"}) {
    auto response = client.send(getOf(url));
    ASSERT_FALSE(response.ok()) << url;
    EXPECT_NE(response.error().find("allow-list"), std::string::npos) << response.error();
  }
  ASSERT_TRUE(client.send(getOf(server.url("/v1/sync"))).ok());
  // Only the allowed request reached the server, so refusals happen before any connection is made.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, RedirectsAreNotFollowed) {
  LoopbackServer elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  LoopbackServer server("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.url("/stolen") +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  auto response = ALLOW_ALL.send(getOf(server.url()));
  ASSERT_TRUE(response.ok()) << response.error();
  // The 302 itself is the response, and the Location target receives nothing.
  EXPECT_EQ(response->status, 302);
  EXPECT_TRUE(elsewhere.requests().empty());
}

// A listening socket nobody accepts from: the kernel completes the handshake, so a request
// waits for a reply that never comes.
class SilentServer {
 public:
  SilentServer() {
    int port = 0;
    listener_ = listenOnLoopback(port);
    url_ = "http://127.0.0.1:" + std::to_string(port) + "/v1/sync";
  }
  ~SilentServer() { close(listener_); }
  const std::string& url() const { return url_; }

 private:
  int listener_ = -1;
  std::string url_;
};

TEST(HttpClient, StopEndsARequestTheServerNeverAnswers) {
  SilentServer silent;
  const std::string& url = silent.url();
  const HttpClient client([](std::string_view) { return true; });
  // The copy sends while the original is stopped, so stop on one client also ends requests made
  // through its copies.
  const HttpClient copy = client;
  std::promise<Result<HttpResponse>> answered;
  std::thread request([&] { answered.set_value(copy.send(getOf(url))); });
  auto answer = answered.get_future();
  // 300 ms without an answer shows the request is really waiting on the server before stop is
  // called.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  client.stop();
  // Up to 10 s is allowed for stop to end the request.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  request.join();
  Result<HttpResponse> stopped = answer.get();
  ASSERT_FALSE(stopped.ok());
  EXPECT_NE(stopped.error().find("closing"), std::string::npos) << stopped.error();
  // After stop, the client refuses new requests as well.
  EXPECT_FALSE(client.send(getOf(url)).ok());
}

// Without stop(), a server that never answers fails the request once the silence time-out
// has passed, with an error naming the request.
TEST(HttpClient, ARequestThatReceivesNothingTimesOut) {
  SilentServer silent;
  // The second argument is the silence time-out, here one second instead of the built-in one.
  const HttpClient client([](std::string_view) { return true; }, std::chrono::seconds(1));
  auto timedOut = client.send(getOf(silent.url()));
  ASSERT_FALSE(timedOut.ok());
  EXPECT_NE(timedOut.error().find(silent.url()), std::string::npos) << timedOut.error();
}

TEST(HttpClient, TransportFailuresAreErrorsNamingTheRequest) {
  int closedPort;
  {
    // Leaving the scope closes the server's listener, so connecting to that port is refused,
    // unless something else takes it in the meantime.
    LoopbackServer gone("");
    closedPort = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/v1/sync";
  auto refused = ALLOW_ALL.send(getOf(url));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find(url), std::string::npos) << refused.error();
  // Only HTTP(S), even where the gate would let anything through.
  EXPECT_FALSE(ALLOW_ALL.send(getOf("file:///etc/hostname")).ok());
}

}  // namespace
}  // namespace tesmel::platform
