// Runs a real tesmel-server on 127.0.0.1 for a test: its own temp directory, database,
// secret and mail directory, a port picked by the server (port 0) and read from its log.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pqxx/pqxx>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/paths.h"

namespace tesmel::server::testing {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened (such as the log before the child
// has written it) gives an empty string, which the polling in start relies on.
inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Twelve random lowercase letters (26^12 possible names); the generator is per thread and seeded
// once, so threads creating databases in parallel never share its state.
inline std::string randomName() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string out;
  for (int i = 0; i < 12; ++i) out.push_back("abcdefghijklmnopqrstuvwxyz"[rng() % 26]);
  return out;
}

using TempDir = test::TempDir;

// The URL of the PostgreSQL cluster the CTest fixture started.
inline std::string postgresClusterUrl() {
  // An unset TESMEL_BUILD_DIR falls back to the current directory; the fixture writes the cluster
  // URL to this file with a trailing newline, which the loop below strips.
  const char* build = std::getenv("TESMEL_BUILD_DIR");
  std::string url = readText(fs::path(build ? build : ".") / "tests/server/postgres/url");
  while (!url.empty() && (url.back() == '\n' || url.back() == ' ')) url.pop_back();
  return url;
}

// A database URL of the given kind with nothing in it yet: a new SQLite file, or a new
// schema in the fixture's PostgreSQL cluster.
inline std::string freshDatabase(const std::string& kind, const fs::path& dir) {
  // SQLite needs no setup: each test directory gets its own file, so no two tests share rows.
  if (kind == "sqlite") return "sqlite:" + (dir / "sync.db").string();
  std::string cluster = postgresClusterUrl();
  EXPECT_FALSE(cluster.empty()) << "the PostgreSQL fixture did not start";
  // The name holds only "t_" and lowercase letters, so it can be spliced into the SQL below
  // unquoted.
  std::string schema = "t_" + randomName();
  pqxx::connection db(cluster);
  pqxx::work txn(db);
  txn.exec("CREATE SCHEMA " + schema);
  txn.commit();
  // The URL-encoded libpq options parameter is "-csearch_path=<schema>", so every connection the
  // server opens from this URL works inside the new, empty schema.
  return cluster + "?options=-csearch_path%3D" + schema;
}

// The result of one HTTP exchange; status stays 0 when the request never got a reply.
struct Reply {
  int status = 0;
  std::string body;
  std::string retryAfter;
  // The parser lives in the Reply because a simdjson element points into its parser's memory;
  // calling json again reparses the body and invalidates elements returned earlier.
  simdjson::dom::element json() {
    element_ = parser_.parse(body);
    return element_;
  }

 private:
  simdjson::dom::parser parser_;
  simdjson::dom::element element_;
};

// The six-digit code of the newest mail in a mail directory.
inline std::string lastCodeIn(const fs::path& mailDir) {
  // "Newest" is the .eml file with the greatest path in path order; with no mail at all the path
  // stays empty, readText gives "", and the result is "".
  fs::path newest;
  for (const auto& entry : fs::directory_iterator(mailDir)) {
    if (entry.path().extension() == ".eml" && (newest.empty() || entry.path() > newest)) newest = entry.path();
  }
  std::istringstream text(readText(newest));
  std::string line;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The code is taken to be the first line of exactly six digits; a trailing carriage return is
    // dropped first so CRLF mail lines match.
    if (line.size() == 6 && line.find_first_not_of("0123456789") == std::string::npos) return line;
  }
  return "";
}

// A child tesmel-server process bound to its test directory; it can be stopped and started again
// over the same directory and database.
class ServerProcess {
 public:
  ServerProcess(const fs::path& dir, std::string database, std::vector<std::string> extra = {})
      : dir_(dir), database_(std::move(database)), extra_(std::move(extra)) {
    start();
  }
  ~ServerProcess() { stop(SIGTERM); }

  void start() {
    // Each start writes to a new numbered log, so a restart keeps the earlier log, which log()
    // joins back together.
    log_ = dir_ / ("server-" + std::to_string(++starts_) + ".log");
    fs::create_directories(dir_ / "mail");
    const char* build = std::getenv("TESMEL_BUILD_DIR");
    std::string binary = (fs::path(build ? build : ".") / "server/tesmel-server").string();
    // Port 0 lets the server choose a free port, which start reads back from the log; the extra
    // flags go after these defaults.
    std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0", "--database", database_,
                                     "--secret-file", (dir_ / "secret").string(),
                                     "--mail-dir", (dir_ / "mail").string(), "--threads", "16",
                                     "--database-pool", "8"};
    args.insert(args.end(), extra_.begin(), extra_.end());
    pid_ = fork();
    if (pid_ == 0) {
      // In the child, stderr is redirected to the log before exec, so the "listening on" line and
      // any startup error land there; exit code 127 marks an exec that failed.
      FILE* log = std::freopen(log_.c_str(), "w", stderr);
      (void)log;
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Polls every 20 ms for up to 30 seconds, and stops early when the child has already exited
    // (its pid is cleared so stop will not signal a reaped process).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string text = readText(log_);
      auto at = text.find("listening on 127.0.0.1:");
      if (at != std::string::npos) {
        port_ = std::atoi(text.c_str() + at + std::string("listening on 127.0.0.1:").size());
        return;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // FAIL only returns from start, so the test goes on with port_ unchanged (0 on a first start)
    // and its requests fail.
    FAIL() << "tesmel-server did not start: " << readText(log_);
  }

  // Waits for the child to exit so its port and database are released before any restart; clearing
  // pid_ makes a second stop, and the destructor, do nothing.
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  const fs::path& dir() const { return dir_; }
  std::string log() const {
    std::string all;
    for (int i = 1; i <= starts_; ++i) all += readText(dir_ / ("server-" + std::to_string(i) + ".log"));
    return all;
  }

  // A read timeout of 60 seconds covers slow syncs of large batches under load.
  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    client.set_keep_alive(true);
    return client;
  }

  Reply request(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "") const {
    auto http = client();
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // Any method other than POST, PUT or GET is sent as DELETE.
    auto result = method == "POST" ? http.Post(path.c_str(), headers, body, "application/json")
                  : method == "PUT" ? http.Put(path.c_str(), headers, body, "application/json")
                  : method == "GET" ? http.Get(path.c_str(), headers)
                                    : http.Delete(path.c_str(), headers);
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.retryAfter = result->get_header_value("Retry-After");
    return reply;
  }

  // The six-digit code of the newest mail, read from the mail directory.
  std::string lastCode() const { return lastCodeIn(dir_ / "mail"); }

 private:
  fs::path dir_;
  std::string database_;
  std::vector<std::string> extra_;
  fs::path log_;
  int starts_ = 0;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A 64-character key; tests pass a different fill character for each key they need apart.
inline std::string hashOf(char fill) { return std::string(64, fill); }

}  // namespace tesmel::server::testing
