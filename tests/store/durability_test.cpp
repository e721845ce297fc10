// A grade that put() acknowledged survives the process being killed at any moment.
#include <csignal>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/store/progress_store.h"
#include "tests/support/paths.h"

extern char** environ;

namespace tesmel::store {
namespace {

struct Writer {
  pid_t pid = -1;
  int output = -1;
};

Writer startWriter(const std::filesystem::path& db, long first) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const std::string firstText = std::to_string(first);
  char* argv[] = {const_cast<char*>(CRASH_WRITER), const_cast<char*>(db.c_str()), const_cast<char*>(firstText.c_str()),
                  nullptr};
  Writer writer;
  EXPECT_EQ(posix_spawn(&writer.pid, CRASH_WRITER, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  writer.output = pipeFds[0];
  return writer;
}

// Reads acknowledgements until `delay` has passed since the writer's first one of this
// round (or since the start, when `waitForWriting` is false), then kills the writer with
// SIGKILL and collects whatever acknowledgements it wrote before it died.
long killAfter(Writer writer, std::chrono::microseconds delay, bool waitForWriting, long lastAck) {
  std::string pending;
  const auto readAvailable = [&](int timeoutMs) {
    pollfd fd{writer.output, POLLIN, 0};
    while (poll(&fd, 1, timeoutMs) > 0) {
      char buffer[4096];
      const ssize_t n = read(writer.output, buffer, sizeof buffer);
      if (n <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(n));
      timeoutMs = 0;
    }
  };
  // A loaded machine may take long to start the writer: wait for it (at most 30 s), so
  // that every round kills it while it is writing.
  const auto startedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitForWriting && pending.find('\n') == std::string::npos && std::chrono::steady_clock::now() < startedBy) {
    readAvailable(10);
  }
  const auto deadline = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < deadline) readAvailable(1);
  kill(writer.pid, SIGKILL);
  int status = 0;
  waitpid(writer.pid, &status, 0);
  readAvailable(0);
  close(writer.output);
  for (std::size_t start = 0, end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    lastAck = std::max(lastAck, std::stol(pending.substr(start, end - start)));
  }
  return lastAck;
}

TEST(Durability, AcknowledgedGradesSurviveKillNine) {
  test::TempDir dir;
  const auto db = dir / "progress.sqlite3";
  std::mt19937 random(20241216);
  std::uniform_int_distribution<int> delayUs(0, 20'000);
  long lastAck = -1;
  constexpr int ROUNDS = 40;
  for (int round = 0; round < ROUNDS; ++round) {
    // Round 0 is killed at once, maybe while the database is still being created.
    const bool first = round == 0;
    const auto delay = std::chrono::microseconds(first ? 500 : delayUs(random));
    lastAck = killAfter(startWriter(db, lastAck + 1), delay, !first, lastAck);

    auto store = ProgressStore::open(db);
    ASSERT_TRUE(store) << "round " << round << ": " << store.error();
    auto all = store->all();
    ASSERT_TRUE(all) << all.error();
    std::set<std::string> stored;
    for (const auto& state : *all) {
      stored.insert(state.wordID);
      const long n = std::stol(state.wordID.substr(1));
      EXPECT_EQ(state.stability, 1.5 + static_cast<double>(n));  // a row is whole or absent
      EXPECT_EQ(state.recent, (std::vector<int>{3, 1, 4}));
    }
    for (long n = 0; n <= lastAck; ++n) {
      ASSERT_TRUE(stored.count("w" + std::to_string(n))) << "acknowledged w" << n << " lost in round " << round;
    }
  }
  EXPECT_GE(lastAck, ROUNDS - 1) << "every round after the first should have acknowledged grades";
}

}  // namespace
}  // namespace tesmel::store
