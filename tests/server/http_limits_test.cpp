// The HTTP face against hostile and careless clients: slow and silent connections, framing
// that bypasses limits, conflicting lengths, log injection, file modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/server/raw_connection.h"
#include "tests/server/server_harness.h"
#include "tests/server/sync_test_rows.h"

namespace tesmel::server::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Any extra headers go before the computed Content-Length, so a case can put a second, conflicting
// Content-Length or many more fields ahead of it.
std::string post(const std::string& path, const std::string& body, const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends the whole body as one chunk sized in hex, for example 4096 bytes as "1000". With finish
// false the zero chunk is left off, so the body never ends and any refusal must come from its size
// alone.
std::string chunked(const std::string& path, const std::string& body, bool finish = true) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body +
         "\r\n" + (finish ? "0\r\n\r\n" : "");
}

// A sync body for key hashOf('a') from 0 with no rows. Cases use it as the smallest valid request,
// or pad it with spaces to an exact size.
const std::string EMPTY_SYNC = syncBody(hashOf('a'), 0, "", {});

// Sends one whole request on a new connection and returns the raw reply.
std::string exchange(int port, const std::string& request, const char* from = "127.0.0.1") {
  RawConnection connection(port, from);
  EXPECT_TRUE(connection.connected());
  connection.send(request);
  return connection.receive(seconds(10));
}

// Slow, trickling and silent clients, 64 of them from one address (the per-address cap):
// none holds a handler, a 65th from that address is refused at once, another address is
// served at once, and each is cut off at its deadline although it keeps sending.
TEST(HttpLimits, SlowAndSilentClientsHoldNoHandlerAndAreCutOffAtTheirDeadline) {
  struct Case {
    const char* what;
    std::string opening;
    const char* drip;  // one more byte every 200 ms; empty: silent
  };
  // The header case never ends its header, and the body case declares 100000 bytes but only ever
  // sends spaces. The silent case sends nothing, and its empty drip makes the dripper below stop
  // at once.
  const Case cases[] = {
      {"header trickled a byte at a time", "POST /v1/sync HTTP/1.1\r\nHost: x\r\nX-Slow: ", "a"},
      {"body trickled a byte at a time", "POST /v1/sync HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", " "},
      {"silent after connecting", "", ""},
  };
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()),
                       {"--read-timeout", "2", "--idle-timeout", "2", "--threads", "2", "--rate-sync", "0"});
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 64; ++i) {
      slow.push_back(std::make_unique<RawConnection>(server.port()));
      ASSERT_TRUE(slow.back()->connected()) << c.what;
      slow.back()->send(c.opening);
    }
    auto started = std::chrono::steady_clock::now();
    // Atomic because the test thread clears it while the dripper thread reads it.
    std::atomic<bool> dripping = true;
    // Each slow connection gets a byte every 200 ms, so it is never idle for long. Closing it must
    // therefore come from the overall 2 s deadline, not from a gap between bytes.
    std::thread dripper([&] {
      while (dripping && *c.drip) {
        for (auto& connection : slow) connection->send(c.drip);
        std::this_thread::sleep_for(milliseconds(200));
      }
    });

    EXPECT_EQ(statusOf(exchange(server.port(), post("/v1/sync", EMPTY_SYNC))), 503)
        << c.what << ": the 65th connection from one address is refused";
    auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(statusOf(exchange(server.port(), post("/v1/sync", EMPTY_SYNC), "127.0.0.2")), 200) << c.what;
    // 1500 ms stays well under the 2 s timeout, so a request that had to wait for a slow client's
    // handler to free up would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, milliseconds(1500)) << c.what << ": another client waited";

    int open = 0;
    // All 64 connections share one absolute deadline: 2 s timeout plus slack, measured from when
    // the first bytes were sent. Each wait gets only the time left, so the whole loop ends within
    // 4.5 s instead of allowing 4.5 s per connection.
    auto cutOffBy = started + milliseconds(4500);
    for (auto& connection : slow) {
      auto left = std::chrono::duration_cast<milliseconds>(cutOffBy - std::chrono::steady_clock::now());
      open += connection->closedWithin(left) ? 0 : 1;
    }
    EXPECT_EQ(open, 0) << c.what << ": still open past the 2 s deadline";
    // The dripper must stop and be joined before this iteration ends, because its lambda refers to
    // slow and c, and slow is destroyed when the iteration ends.
    dripping = false;
    dripper.join();
  }
}

TEST(HttpLimits, StoppingDoesNotWaitForSlowClients) {
  TempDir dir;
  // A 60 s read timeout means the slow clients would stay open far past the 2 s stop bound, so
  // stopping must not wait for them.
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--read-timeout", "60"});
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    // Each sends 1 byte of the 100 it declares, which leaves its body forever incomplete.
    slow.back()->send("POST /v1/sync HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
  }
  // The server must still answer a whole request while the 20 incomplete ones are pending.
  EXPECT_EQ(statusOf(exchange(server.port(), post("/v1/sync", EMPTY_SYNC))), 200);
  auto started = std::chrono::steady_clock::now();
  server.stop(SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(2));
}

// Limits hold for every framing, and framing a proxy could read differently is refused.
TEST(HttpLimits, EveryFramingIsBoundedAndAmbiguousFramingIsRefused) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()),
                       {"--max-body-bytes", "4096", "--rate-sync", "0", "--rate-account", "0"});
  // JSON allows trailing whitespace, so padding with spaces keeps the body valid while making it
  // exactly 4096 bytes.
  std::string atLimit = EMPTY_SYNC + std::string(4096 - EMPTY_SYNC.size(), ' ');
  std::string manyFields;
  // 101 extra fields, on top of the Host, Content-Type and Content-Length lines that post adds
  // itself.
  for (int i = 0; i < 101; ++i) manyFields += "X-Field-" + std::to_string(i) + ": 1\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    std::string inBody;
    std::pair<std::string, std::string> header;
  };
  // Each case gives the expected status, a phrase the body must contain (an empty phrase matches
  // any body) and optionally a reply header. The two since cases fall on either side of a range:
  // 18446744073709551616 is 2^64, too large for any 64-bit integer, while 9223372036854775809 is
  // 2^63 + 1, which fits unsigned 64 bits but not signed.
  const Case cases[] = {
      {"chunked body at the limit", chunked("/v1/sync", atLimit), 200, "", {}},
      {"chunked body one byte past the limit", chunked("/v1/sync", atLimit + " "), 413, "larger", {}},
      {"chunked account body past 16 KiB, never finished", chunked("/v1/challenges", std::string(16 * 1024 + 1, ' '), false),
       413, "payload_too_large", {}},
      {"declared body past the limit", post("/v1/sync", atLimit + " "), 413, "", {}},
      {"101 header fields", post("/v1/sync", EMPTY_SYNC, manyFields), 431, "header fields", {}},
      {"17 KiB of header", post("/v1/sync", EMPTY_SYNC, "X-Big: " + std::string(17 * 1024, 'a') + "\r\n"), 431, "", {}},
      {"two different Content-Length", post("/v1/sync", EMPTY_SYNC, "Content-Length: 3\r\n"), 400, "Content-Length", {}},
      {"Content-Length with chunked",
       "POST /v1/sync HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, "", {}},
      {"chunked with Content-Length",
       "POST /v1/sync HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400, "", {}},
      {"a transfer coding other than chunked",
       "POST /v1/sync HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", 400, "chunked", {}},
      {"a header line without a colon", post("/v1/sync", EMPTY_SYNC, "NoColonHere\r\n"), 400, "", {}},
      {"GET on a POST endpoint", "GET /v1/sync HTTP/1.1\r\nHost: x\r\n\r\n", 405, "method_not_allowed", {"Allow", "POST"}},
      {"PUT on the account", "PUT /v1/account HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "",
       {"Allow", "GET, DELETE"}},
      {"since of 2^64", post("/v1/sync", R"({"k":")" + hashOf('a') + R"(","since":18446744073709551616})"), 400,
       "since holds a number", {}},
      {"since of 2^63 + 1", post("/v1/sync", R"({"k":")" + hashOf('a') + R"(","since":9223372036854775809})"), 400,
       "since must be a whole number from 0", {}},
      {"NaN in a row", post("/v1/sync", syncBody(hashOf('a'), 0, "", {R"({"w":"x","e":NaN})"})), 400, "e holds a number", {}},
  };
  for (const auto& c : cases) {
    auto reply = exchange(server.port(), c.request);
    EXPECT_EQ(statusOf(reply), c.status) << c.what << "\n" << reply.substr(0, 300);
    // Cuts the reply after the blank line that ends the header. If there is no blank line, npos +
    // 4 wraps around to 3, and min keeps substr in range for an empty or short reply.
    auto body = reply.substr(std::min(reply.size(), reply.find("\r\n\r\n") + 4));
    EXPECT_NE(body.find(c.inBody), std::string::npos) << c.what << ": " << body;
    if (c.status != 200) {
      // Every refusal must carry a JSON detail field, not just a status.
      EXPECT_NE(body.find("\"detail\""), std::string::npos) << c.what << ": " << body;
    }
    if (!c.header.first.empty()) {
      EXPECT_EQ(headerOf(reply, c.header.first), c.header.second) << c.what;
    }
  }
}

// Bodies held at once stay within --body-memory: room is reserved when a header is read
// (for a chunked body, the whole limit), a request that would pass it is answered 503
// with Retry-After, and the room comes back when a held request is answered. A request
// sent with "Expect: 100-continue" is held: its 100 comes after the room was reserved.
TEST(HttpLimits, BodiesHeldAtOnceStayWithinTheMemoryBudget) {
  TempDir dir;
  // Budget arithmetic: the held request reserves 60000 of 100000 bytes, leaving 40000. A second
  // 60000-byte body does not fit, and a chunked body reserving the full 65536 does not fit either,
  // but EMPTY_SYNC does.
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()),
                       {"--max-body-bytes", "65536", "--body-memory", "100000", "--rate-sync", "0"});
  // Exactly 60000 bytes, to match the Content-Length the held request declared.
  const std::string large = EMPTY_SYNC + std::string(60000 - EMPTY_SYNC.size(), ' ');
  RawConnection held(server.port());
  held.send("POST /v1/sync HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 60000\r\n\r\n");
  // Only the interim 100 is read here. No body is sent yet, so the connection keeps its 60000
  // bytes reserved through the cases below.
  ASSERT_EQ(statusOf(held.receive(seconds(10))), 100);

  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case whileHeld[] = {
      {"a second body of 60,000 bytes", post("/v1/sync", large), 503},
      {"a chunked body, which may take the whole 65,536-byte limit", chunked("/v1/sync", EMPTY_SYNC), 503},
      {"a small body that fits beside the held one", post("/v1/sync", EMPTY_SYNC), 200},
  };
  for (const auto& c : whileHeld) {
    auto reply = exchange(server.port(), c.request);
    EXPECT_EQ(statusOf(reply), c.status) << c.what << "\n" << reply.substr(0, 300);
    if (c.status == 503) {
      EXPECT_EQ(headerOf(reply, "Retry-After"), "2") << c.what;
      EXPECT_NE(reply.find("\"detail\""), std::string::npos) << c.what;
    }
  }

  // Sending the announced body completes the held request, and its final status follows the
  // earlier 100.
  held.send(large);
  EXPECT_EQ(statusOf(held.receive(seconds(10))), 200) << "the held request, finished";
  EXPECT_EQ(statusOf(exchange(server.port(), post("/v1/sync", large))), 200) << "its room came back";
  EXPECT_EQ(statusOf(exchange(server.port(), chunked("/v1/sync", EMPTY_SYNC))), 200) << "its room came back";
}

// Each reply leaves in one piece with TCP_NODELAY: a kept-alive connection does not wait
// for the client's delayed acknowledgement (40 ms) before the rest of a reply.
TEST(HttpLimits, KeptAliveRepliesAreNotHeldBack) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--rate-sync", "0"});
  RawConnection connection(server.port());
  std::vector<milliseconds> took;
  for (int i = 0; i < 21; ++i) {
    auto started = std::chrono::steady_clock::now();
    connection.send(post("/v1/sync", EMPTY_SYNC));
    ASSERT_EQ(statusOf(connection.receive(seconds(10))), 200) << "request " << i;
    took.push_back(std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started));
  }
  // nth_element moves the median of the 21 timings (the 11th) to index 10. Using the median
  // tolerates a few slow outliers, and 30 ms stays below the 40 ms delayed acknowledgement.
  std::nth_element(took.begin(), took.begin() + 10, took.end());
  EXPECT_LT(took[10], milliseconds(30)) << "median of 21 kept-alive requests";
}

TEST(HttpLimits, LogLinesHoldNoControlCharacters) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--rate-sync", "0"});
  // Covers a percent-encoded newline followed by a forged log line, an escape sequence both
  // percent-encoded and raw, a NUL and a tab.
  const std::string targets[] = {"/v1/a%0a2026-01-01T00:00:00Z%20GET%20/forged%20200", "/v1/%1b[31mred%1b[0m",
                                 "/v1/nul%00here", "/v1/raw\x1b[2Jbyte", "/v1/tab\there"};
  for (const auto& target : targets) exchange(server.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
  server.stop(SIGTERM);
  std::string log = server.log();
  // Allows only newline and bytes from 0x20 up, excluding DEL. Tab and any other control byte
  // fails.
  for (char c : log) {
    auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7f)) << "byte " << int(byte) << " in\n" << log;
  }
  std::istringstream lines(log);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // The forged line also begins with "20", so the check that "forged 200" never appears is what
    // catches a decoded newline splitting a log line.
    EXPECT_EQ(line.rfind("20", 0), 0u) << "a line that does not start with a time: " << line;
    EXPECT_EQ(line.find("forged 200"), std::string::npos) << line;
  }
  EXPECT_EQ(count, 7) << "start, five requests, stop:\n" << log;
}

TEST(HttpLimits, TheDatabaseItsJournalAndMailsAreReadableByTheServiceAlone) {
  TempDir dir;
  ServerProcess server(dir.path(), freshDatabase("sqlite", dir.path()), {"--rate-sync", "0"});
  ASSERT_EQ(server.request("POST", "/v1/sync", syncBody(hashOf('a'), 0, "", rowsJson({{.w = "run"}}))).status, 200);
  ASSERT_EQ(server.request("POST", "/v1/challenges", R"({"email":"a@example.com","purpose":"login"})").status, 200);
  // SQLite's -wal and -shm files hold database content too, so their modes are checked alongside
  // sync.db and the secret.
  std::vector<fs::path> files = {dir.path() / "sync.db", dir.path() / "sync.db-wal", dir.path() / "sync.db-shm",
                                 dir.path() / "secret"};
  for (const auto& entry : fs::directory_iterator(dir.path() / "mail")) files.push_back(entry.path());
  // Four fixed files plus exactly one mail, written for the single login challenge above.
  EXPECT_EQ(files.size(), 5u);
  for (const auto& file : files) {
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
    // Only the owner may read or write each file, with no group or other bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

}  // namespace
}  // namespace tesmel::server::testing
