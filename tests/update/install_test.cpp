/*
 * Tests switching a per-user install to a new release, using release archives built by the shared
 * fixture. Each install is a versions folder plus a relative current symlink. The tests check that
 * findInstall recognizes only such a layout, that installArchive switches current and removes the
 * old tree, and that bad archives change nothing. They also kill the installer with SIGKILL at
 * moments spread over its run and require that current still runs a complete version and that a
 * later install still succeeds.
 */
#include "engine/update/install.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/update/unpack.h"
#include "tests/update/update_fixture.h"

namespace tesmel::update {
namespace {

namespace fs = std::filesystem;
using namespace tesmel::update::test;

// A per-user install of version `version` under `root`, as the release archive makes it.
void makeInstall(const fs::path& root, const std::string& version, const fs::path& archive) {
  // Lays out root/versions/<version> and a relative current symlink pointing at it, the shape
  // installArchive is expected to work on.
  fs::create_directories(root / "versions");
  ASSERT_TRUE(unpackArchive(archive, root / "versions" / version).ok());
  fs::create_symlink(fs::path("versions") / version, root / "current");
}

// What `current` runs: the version its bin/tesmel prints, or an error text.
std::string runCurrent(const fs::path& root) {
  // Quotes the path for the shell and merges standard error into the captured output.
  std::string command = "'" + (root / "current/bin/tesmel").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run";
  char buffer[128] = {};
  std::string out;
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  int status = pclose(pipe);
  // A non-zero exit returns the status and output, so a broken tree cannot look like a version
  // string.
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

// A release with enough incompressible data that unpacking takes a while.
std::vector<Entry> bulkyRelease(const std::string& version) {
  // Adds forty 256 KiB files of pseudo-random bytes, about 10 MiB, so that an install takes long
  // enough for the kill test to land inside it; seed 7 makes the data repeat between runs.
  std::vector<Entry> entries = releaseEntries(version);
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    std::string data(256 * 1024, '\0');
    for (char& c : data) c = static_cast<char>(random());
    entries.push_back({"share/tesmel/part" + std::to_string(i), Entry::File, data, 0644});
  }
  return entries;
}

// Each test starts with 0.1.9 installed under dir/app and three archives ready: a small 0.1.9, a
// bulky 0.2.0 and a small 0.3.0.
class Installing : public ::testing::Test {
 protected:
  void SetUp() override {
    writeArchive(dir / "old.tar.gz", releaseEntries("0.1.9"));
    writeArchive(dir / "new.tar.gz", bulkyRelease("0.2.0"));
    writeArchive(dir / "next.tar.gz", releaseEntries("0.3.0"));
    makeInstall(root(), "0.1.9", dir / "old.tar.gz");
  }
  fs::path root() const { return dir / "app"; }
  tesmel::test::TempDir dir;
};

TEST_F(Installing, FindsOnlyAPerUserInstall) {
  // The executable of the version that current points at is recognized, and the install root is
  // its grandparent's parent.
  auto install = findInstall(root() / "versions/0.1.9/bin/tesmel");
  ASSERT_TRUE(install.has_value());
  EXPECT_EQ(install->root, root());
  // Refused: a system path, the path of a version that is not installed, and a build output path.
  for (fs::path other : {fs::path("/usr/bin/tesmel"), root() / "versions/0.2.0/bin/tesmel", fs::path("build/release/host/tesmel")}) {
    EXPECT_FALSE(findInstall(other).has_value()) << other;
  }
}

TEST_F(Installing, SwitchesToTheNewVersionAndRemovesTheOld) {
  ASSERT_TRUE(installArchive(Install{root()}, dir / "new.tar.gz", "0.2.0").ok());
  EXPECT_EQ(runCurrent(root()), "0.2.0\n");
  // The symlink stays relative, so the install folder can be moved as a whole.
  EXPECT_EQ(fs::read_symlink(root() / "current"), "versions/0.2.0");
  EXPECT_FALSE(fs::exists(root() / "versions/0.1.9"));
}

TEST_F(Installing, LeavesTheCurrentVersionWhenTheArchiveIsNoRelease) {
  struct Case { const char* name; std::vector<Entry> entries; const char* version; const char* error; };
  const Case cases[] = {
      {"no executable", {{"share", Entry::Folder, "", 0755}}, "0.2.0", "更新のアーカイブに bin/tesmel がありません"},
      {"unsafe", {{"../x", Entry::File, "x", 0644}}, "0.2.0", "更新のアーカイブに危険なパスがあります: ../x"},
      {"version naming a path", {{"bin/tesmel", Entry::File, "x", 0755}}, "../../0.2.0",
       "更新の版番号が正しくありません"},
  };
  for (const Case& c : cases) {
    writeArchive(dir / "bad.tar.gz", c.entries);
    Status installed = installArchive(Install{root()}, dir / "bad.tar.gz", c.version);
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_EQ(runCurrent(root()), "0.1.9\n") << c.name;
    // After each refused install, versions still holds only the old tree, so no half-unpacked
    // folder is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "versions"), fs::directory_iterator()), 1) << c.name;
  }
}

// kill -9 at moments spread over a whole installation: every time, `current` names a
// complete old or new tree that runs, and a later installation still succeeds and leaves
// nothing of the interrupted one.
TEST_F(Installing, SurvivesBeingKilledAtAnyMoment) {
  // The install runs in a forked child so it can be killed; _exit skips the child's exit handlers
  // and stdio flushing, which belong to the parent test process.
  auto installInChild = [&](const fs::path& at) {
    pid_t child = fork();
    if (child == 0) _exit(installArchive(Install{at}, dir / "new.tar.gz", "0.2.0").ok() ? 0 : 1);
    return child;
  };
  // One undisturbed run measures how long an installation takes here.
  fs::path timing = dir / "timing";
  // Timing uses its own install root, so the measured run does not touch the fixture's install.
  makeInstall(timing, "0.1.9", dir / "old.tar.gz");
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(installInChild(timing), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto duration = std::chrono::steady_clock::now() - start;

  constexpr int ROUNDS = 30;
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    fs::path at = dir / ("round" + std::to_string(round));
    makeInstall(at, "0.1.9", dir / "old.tar.gz");
    pid_t child = installInChild(at);
    // Sleeps to the midpoint of slice round out of ROUNDS equal slices of the measured duration:
    // round 0 waits 1/60 of it, round 29 waits 59/60.
    std::this_thread::sleep_for(duration * (2 * round + 1) / (2 * ROUNDS));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);

    std::string running = runCurrent(at);
    // Whatever moment the kill hit, current must run either the old or the new version, never a
    // missing or partial tree.
    ASSERT_TRUE(running == "0.1.9\n" || running == "0.2.0\n") << "round " << round << ": " << running;
    if (running == "0.2.0\n") {
      ++sawNew;
      // If the new version runs, every bulky file must be complete, so the switch can only have
      // happened after unpacking finished.
      for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(fs::file_size(at / "current/share/tesmel" / ("part" + std::to_string(i))), 256u * 1024) << round;
      }
    } else {
      ++sawOld;
    }
    // A fresh install over the interrupted state must succeed and leave just its own version
    // folder.
    Status next = installArchive(Install{at}, dir / "next.tar.gz", "0.3.0");
    ASSERT_TRUE(next.ok()) << "round " << round << ": " << next.error();
    EXPECT_EQ(runCurrent(at), "0.3.0\n") << round;
    EXPECT_EQ(std::distance(fs::directory_iterator(at / "versions"), fs::directory_iterator()), 1) << round;
    // Each round uses its own root and removes it, so no round sees the leftovers of another.
    fs::remove_all(at);
  }
  // Where the kills landed depends on the machine's load; recorded, not required.
  RecordProperty("killed_before_switch", sawOld);
  RecordProperty("killed_after_switch", sawNew);
}

}  // namespace
}  // namespace tesmel::update
