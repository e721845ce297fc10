// Settings from flags and a configuration file, and what the binary says about bad ones.
#include "server/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "tests/server/server_harness.h"

namespace tesmel::server::testing {
namespace {

// Runs tesmel-server with `args` and returns its exit code and everything it printed.
std::pair<int, std::string> runServer(const std::string& args) {
  // The 2>&1 merges stderr into the pipe, so out holds the one-line diagnostics the tests count;
  // WEXITSTATUS turns pclose's wait status into the exit code.
  std::string binary = (fs::path(std::getenv("TESMEL_BUILD_DIR")) / "server/tesmel-server").string();
  FILE* pipe = popen((binary + " " + args + " 2>&1").c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  int status = pclose(pipe);
  return {WEXITSTATUS(status), out};
}

// The file sets rate-sync to 10 and the flag, in its "--name=value" form, sets 20; the other
// values come only from the file, and a '#' line is skipped as a comment.
TEST(Settings, FlagsWinOverTheConfigurationFile) {
  TempDir dir;
  std::ofstream(dir.path() / "server.conf") << "# deployment\nlisten = 0.0.0.0:9000\nrate-sync = 10\n"
                                               "database = postgresql://u@db/tesmel\nsecret-file = /etc/s\n";
  std::string help;
  auto parsed = parseSettings({"--config", (dir.path() / "server.conf").string(), "--rate-sync=20"}, help);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_TRUE(parsed->has_value());
  const Settings& s = **parsed;
  // The file's single listen value is split into host and port.
  EXPECT_EQ(s.host, "0.0.0.0");
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.rateSync, 20);
  EXPECT_EQ(s.database, "postgresql://u@db/tesmel");
}

// Only checks that each flag name appears somewhere in the help text, not what it says.
TEST(Settings, HelpDocumentsEverySetting) {
  auto [code, out] = runServer("--help");
  EXPECT_EQ(code, 0);
  for (const char* name : {"--listen", "--database", "--secret-file", "--mail-dir", "--mail-from", "--smtp-url",
                           "--smtp-user", "--smtp-password-file", "--smtp-ca-file", "--smtp-starttls", "--threads", "--database-pool",
                           "--max-body-bytes", "--read-timeout", "--write-timeout", "--idle-timeout", "--max-connections",
                           "--max-connections-per-address", "--max-rows-per-key", "--expire-keys-after-days",
                           "--rate-sync", "--rate-account",
                           "--rate-mail", "--real-ip-header", "--config", "--sqlite-synchronous", "--body-memory"}) {
    EXPECT_NE(out.find(name), std::string::npos) << name;
  }
}

// Every bad setting must end the process with exit code 2 and exactly one line that starts with
// "tesmel-server: " followed by the flag at fault.
TEST(Settings, ABadSettingStopsTheServerWithOneLineNamingIt) {
  TempDir dir;
  std::string db = "--database sqlite:" + (dir.path() / "x.db").string() + " ";
  // Some cases need other settings to be valid first: a PostgreSQL URL without a secret file is
  // blamed on --secret-file, and the cases with the SQLite prefix get a usable database so the
  // check reaches the mail or secret directory.
  const std::pair<std::string, std::string> cases[] = {
      {"--listen nowhere", "--listen"},
      {"--listen 127.0.0.1:70000", "--listen"},
      {"--database mysql://x", "--database"},
      {"--database postgresql://u@127.0.0.1:1/db", "--secret-file"},
      {"--rate-sync many", "--rate-sync"},
      {"--threads 0", "--threads"},
      {"--smtp-starttls maybe", "--smtp-starttls"},
      {"--smtp-url http://relay", "--smtp-url"},
      {"--sqlite-synchronous off", "--sqlite-synchronous"},
      {"--max-body-bytes 1048576 --body-memory 65536", "--body-memory"},
      {"--colour blue", "--colour"},
      {"--listen", "--listen"},
      {"--config /nonexistent/file", "--config"},
      {db + "--mail-dir /nonexistent/dir", "--mail-dir"},
      {db + "--secret-file /nonexistent/dir/secret", "--secret-file"},
      {"--database sqlite:/nonexistent/dir/db --secret-file " + (dir.path() / "s").string(), "--database"},
  };
  for (const auto& [args, name] : cases) {
    auto [code, out] = runServer(args + " --listen 127.0.0.1:0");
    // A bare "--listen" must be the last argument to test a flag with no value, so that case is
    // rerun without the appended listen.
    if (args == "--listen") std::tie(code, out) = runServer(args);
    EXPECT_EQ(code, 2) << args;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << args << ": " << out;
    EXPECT_EQ(out.rfind("tesmel-server: " + name, 0), 0u) << args << ": " << out;
  }
}

// Two servers on one port would split the devices between two databases.
TEST(Settings, ASecondServerOnAPortInUseStopsWithOneLine) {
  // The first server holds a port the system chose; the second is pointed at that same port with
  // its own database and must refuse to start, saying the address is in use.
  TempDir dir;
  ServerProcess first(dir.path() / "first", "sqlite:" + (dir.path() / "first.db").string());
  auto [code, out] = runServer("--listen 127.0.0.1:" + std::to_string(first.port()) + " --database sqlite:" +
                               (dir.path() / "second.db").string());
  EXPECT_EQ(code, 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_EQ(out.rfind("tesmel-server: --listen: cannot listen on 127.0.0.1:" + std::to_string(first.port()), 0), 0u) << out;
  EXPECT_NE(out.find("in use"), std::string::npos) << out;
}

}  // namespace
}  // namespace tesmel::server::testing
