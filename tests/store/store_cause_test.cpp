// What the progress store says when it cannot open or write its file: the cause the screens
// choose their words and ways on by, and a message that names the file. Each case makes
// the fault for real: bytes in the file, a process holding it, another user, a file size
// limit standing in for a full disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/store/progress_store.h"
#include "engine/store/store_cause.h"
#include "tests/support/paths.h"

namespace tesmel::store {
namespace {

using testing::HasSubstr;

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void execSql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

core::ReviewState graded(const std::string& id) {
  core::ReviewState state = core::newReviewState(id, "2024-03-10");
  state.reps = 1;
  state.updatedAt = 1'700'000'000;
  return state;
}

// A Tesmel progress file with enough rows to fill several pages, checkpointed into the file.
void tesmelFile(const std::filesystem::path& path) {
  {
    auto store = ProgressStore::open(path);
    ASSERT_TRUE(store) << store.error();
    std::vector<core::ReviewState> many;
    for (int i = 0; i < 2000; ++i) many.push_back(graded("word" + std::to_string(i)));
    ASSERT_TRUE(store->put(many));
  }
  execSql(path, "PRAGMA wal_checkpoint(TRUNCATE);");
}

// Runs `body` in a child process and returns what it wrote to its pipe: for limits and
// identities that must not touch the test process.
std::string inChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string said = body();
    (void)!write(pipeEnds[1], said.data(), said.size());
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

std::string causeOf(const Result<ProgressStore>& opened) {
  return opened ? "opened" : std::string(storeCauseName(storeCauseOf(opened.failure())));
}

TEST(StoreCause, EachFileThatCannotBeOpenedSaysWhyAndIsLeftAsItWas) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    StoreCause cause;
    const char* message;
  } cases[] = {
      {"a text file", [](const auto& p) { writeBytes(p, "these are my notes, not a database\n"); },
       StoreCause::damaged, "not a database"},
      {"a damaged header",
       [](const auto& p) {
         tesmelFile(p);
         std::string bytes = fileBytes(p);
         bytes.replace(0, 16, 16, '\x5a');
         writeBytes(p, bytes);
       },
       StoreCause::damaged, "not a database"},
      {"a damaged page",
       [](const auto& p) {
         tesmelFile(p);
         std::string bytes = fileBytes(p);
         for (std::size_t i = 4096 + 100; i < bytes.size(); i += 4096) bytes.replace(i, 64, 64, '\x5a');
         writeBytes(p, bytes);
       },
       StoreCause::damaged, "damaged"},
      {"a truncated file",
       [](const auto& p) {
         tesmelFile(p);
         writeBytes(p, fileBytes(p).substr(0, 4096 * 3 + 1000));
       },
       StoreCause::damaged, ""},
      {"another program's database", [](const auto& p) { execSql(p, "CREATE TABLE t(x); INSERT INTO t VALUES (1);"); },
       StoreCause::foreign, "not a Tesmel progress database"},
      {"a file of a newer Tesmel",
       [](const auto& p) {
         tesmelFile(p);
         execSql(p, "PRAGMA user_version=2;");
       },
       StoreCause::newerVersion, "newer Tesmel"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const auto path = dir / "progress.sqlite3";
    c.make(path);
    const std::string before = fileBytes(path);
    auto store = ProgressStore::open(path);
    ASSERT_FALSE(store) << c.name;
    EXPECT_EQ(causeOf(store), storeCauseName(c.cause)) << c.name << ": " << store.error();
    EXPECT_EQ(store.failure().kind, ErrorKind::storage) << c.name;
    EXPECT_THAT(store.error(), HasSubstr(c.message)) << c.name;
    EXPECT_THAT(store.error(), HasSubstr(path.string())) << c.name;
    EXPECT_EQ(fileBytes(path), before) << c.name << ": the file must be left as it was";
  }
}

TEST(StoreCause, AFileThisUserMayNotWriteIsNoPermission) {
  test::TempDir dir;
  const auto path = dir / "progress.sqlite3";
  tesmelFile(path);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  const std::string said = inChild([&path] {
    // Root may write anything: the file is opened as a user who only may read it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("cannot drop root");
    auto store = ProgressStore::open(path);
    return causeOf(store) + (store ? "" : " " + store.error());
  });
  EXPECT_THAT(said, testing::StartsWith("noPermission ")) << said;
  EXPECT_THAT(said, HasSubstr(path.string()));
}

TEST(StoreCause, AFullDiskIsNoSpaceAtStartAndOnWrites) {
  test::TempDir dir;
  // A file size limit fails writes like a full disk (a short write), without filling one.
  const std::string atStart = inChild([&dir] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    return causeOf(ProgressStore::open(dir / "fresh.sqlite3"));
  });
  EXPECT_EQ(atStart, "noSpace");

  const auto path = dir / "progress.sqlite3";
  tesmelFile(path);
  const std::string onWrite = inChild([&path] {
    auto store = ProgressStore::open(path);
    if (!store) return "not opened: " + store.error();
    // The journal is empty after the checkpoint: it fills up part way through the first
    // page, as a disk does when its last blocks are taken.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit full{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &full);
    std::vector<core::ReviewState> more;
    for (int i = 0; i < 500; ++i) more.push_back(graded("more" + std::to_string(i)));
    Status put = store->put(more);
    return put ? std::string("written") : std::string(storeCauseName(storeCauseOf(put.failure()))) + " " + put.error();
  });
  EXPECT_THAT(onWrite, testing::StartsWith("noSpace ")) << onWrite;
  auto store = ProgressStore::open(path);
  ASSERT_TRUE(store) << "the failed write leaves a usable file: " << store.error();
  EXPECT_EQ(store->all()->size(), 2000u);
}

TEST(StoreCause, ASecondProcessOnTheSameFileIsInUseAndOneProcessMayOpenItTwice) {
  test::TempDir dir;
  const auto path = dir / "progress.sqlite3";
  // Another process (its own memory and descriptors) holds the store until told to let go.
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t other = fork();
  if (other == 0) {
    auto held = ProgressStore::open(path);
    const char said = held ? 'y' : 'n';
    (void)!write(ready[1], &said, 1);
    char go = 0;
    (void)!read(release[0], &go, 1);
    _exit(0);
  }
  char said = 0;
  ASSERT_EQ(read(ready[0], &said, 1), 1);
  ASSERT_EQ(said, 'y');
  auto second = ProgressStore::open(path);
  EXPECT_EQ(causeOf(second), "inUse");
  if (!second) {
    EXPECT_THAT(second.error(), HasSubstr(path.string()));
  }
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(other, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);

  auto first = ProgressStore::open(path);
  ASSERT_TRUE(first) << "the lock goes with the process: " << first.error();
  auto again = ProgressStore::open(path);
  EXPECT_TRUE(again) << "connections of one process share the lock: " << (again ? "" : again.error());
}

TEST(StoreCause, MovingAsideKeepsTheFileAndItsJournalUnderADatedNameAndFreesThePlace) {
  test::TempDir dir;
  const auto path = dir / "progress.sqlite3";
  writeBytes(path, "damaged bytes");
  writeBytes(dir / "progress.sqlite3-wal", "its journal");
  const std::time_t now = 1'765'965'489;  // 2025-12-17 10:58:09 UTC
  auto moved = moveAside(path, "damaged", now);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_THAT(moved->filename().string(), testing::MatchesRegex("progress-damaged-[0-9]{8}-[0-9]{6}\\.sqlite3"));
  EXPECT_EQ(fileBytes(*moved), "damaged bytes");
  EXPECT_EQ(fileBytes(moved->string() + "-wal"), "its journal");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(dir / "progress.sqlite3-wal"));

  writeBytes(path, "damaged again, the same second");
  auto second = moveAside(path, "damaged", now);
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(*second, *moved) << "an earlier file moved aside is never replaced";
  EXPECT_EQ(fileBytes(*moved), "damaged bytes");
  auto fresh = ProgressStore::open(path);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_TRUE(fresh->all()->empty());
}

}  // namespace
}  // namespace tesmel::store
