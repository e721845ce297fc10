/*
 * Checks loadEngine, which builds the engine from an asset table and a data folder: it reads the
 * dictionary from the assets and opens or creates the progress store in the folder. States put
 * through engine->progress come back in states on the next load of the same folder. Each test's
 * folder is named after the process id and the test, and it is removed before and after, so runs
 * and tests never share files.
 */
#include "host/engine_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tesmel::host {
namespace {

class EngineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tesmel-engine-start-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(EngineStart, LoadsTheEmbeddedDictionaryAndCreatesTheProgressStore) {
  AssetTable assets(embeddedAssets());
  auto engine = loadEngine(assets, folder_ / "tesmel");
  ASSERT_TRUE(engine.ok()) << engine.error();
  EXPECT_FALSE(engine->words.all().empty());
  EXPECT_TRUE(engine->states.empty());
  // The progress file exists as soon as the engine loads, before anything is stored.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "tesmel" / store::PROGRESS_FILE_NAME));

  core::ReviewState state = core::newReviewState(engine->words.all().front().id, "2026-01-02");
  ASSERT_TRUE(engine->progress.put(std::span(&state, 1)).ok());
  // A second load of the same folder must see the state put through the first engine.
  auto again = loadEngine(assets, folder_ / "tesmel");
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_EQ(again->states.size(), 1u);
  EXPECT_EQ(again->states.front().wordID, state.wordID);
}

TEST_F(EngineStart, AProgressFileThatIsNotADatabaseIsAnErrorAndIsLeftAlone) {
  std::filesystem::create_directories(folder_);
  const std::string junk = "not a database, but somebody's file";
  std::ofstream(folder_ / store::PROGRESS_FILE_NAME) << junk;
  // A file that is not a database makes the load fail, and its bytes must be unchanged afterwards,
  // not replaced by a fresh store.
  auto engine = loadEngine(AssetTable(embeddedAssets()), folder_);
  ASSERT_FALSE(engine.ok());
  std::ifstream in(folder_ / store::PROGRESS_FILE_NAME);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, junk);
}

TEST_F(EngineStart, WithoutAnEmbeddedDictionaryTheLoadFailsAsAMissingFile) {
  auto engine = loadEngine(AssetTable({}), folder_);
  ASSERT_FALSE(engine.ok());
  // An empty asset table answers the dictionary lookup with 404 for ./words.json, and that text is
  // kept behind the fixed prefix.
  EXPECT_EQ(engine.error(), "辞書を読めない: 404 ./words.json");
}

}  // namespace
}  // namespace tesmel::host
