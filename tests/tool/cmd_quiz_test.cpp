/*
 * Runs the quiz command. It checks one seeded question with its options and correct index, a null
 * result for a word that cannot be asked or is unknown, one line per entry in file order with
 * --all, and that each bad argument fails with nothing on stdout and a message saying what is
 * wrong.
 */
#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

TEST(QuizCommand, OneQuestionOrNull) {
  TempDir dir;
  const std::string dict = dir.write("words.json", ELEVEN_ENTRIES);
  // With this seed, alpha's own gloss 机 lands last, at correctIndex 3, among three other entries'
  // glosses.
  const ToolRun asked = run({"quiz", "--dict", dict, "--word", "alpha", "--seed", "2138512970"});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(asked.out,
            R"({"options":[{"id":"lima","text":"天井"},{"id":"charlie","text":"窓"},{"id":"echo","text":"床"},)"
            R"({"id":"alpha","text":"机"}],"correctIndex":3})"
            "\n");
  // Juliet is one of the entries that cannot be asked, so it prints null like an unknown word
  // does.
  EXPECT_EQ(run({"quiz", "--dict", dict, "--word", "juliet", "--seed", "1"}).out, "null\n");
  EXPECT_EQ(run({"quiz", "--dict", dict, "--word", "nobody", "--seed", "1"}).out, "null\n");
}

// --all prints an {"id","question"} line per entry in file order, with null for entries that
// cannot be asked, here hotel and juliet.
TEST(QuizCommand, EveryEntryInFileOrder) {
  TempDir dir;
  const ToolRun all = run({"quiz", "--dict", dir.write("words.json", ELEVEN_ENTRIES), "--all", "--reps", "1"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::istringstream lines(all.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 11U);
  EXPECT_TRUE(got[0].starts_with(R"({"id":"alpha","question":{"options":[{"id":"lima")")) << got[0];
  EXPECT_EQ(got[6], R"({"id":"hotel","question":null})");
  EXPECT_EQ(got[8], R"({"id":"juliet","question":null})");
}

// A seed must fit in 0 to 4294967295, so 4294967296 is one too many. A trailing non-digit, a
// negative --reps and a truncated dictionary file are also refused.
TEST(QuizCommand, BadArgumentsSayWhat) {
  TempDir dir;
  const std::string dict = dir.write("words.json", ELEVEN_ENTRIES);
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"quiz", "--word", "alpha", "--seed", "1"}, "--dict is required"},
      {{"quiz", "--dict", dict, "--seed", "1"}, "--word is required"},
      {{"quiz", "--dict", dict, "--word", "alpha", "--seed", "4294967296"}, "--seed must be an integer from 0 to 4294967295"},
      {{"quiz", "--dict", dict, "--word", "alpha", "--seed", "12x"}, "--seed must be"},
      {{"quiz", "--dict", dict, "--all", "--reps", "-1"}, "--reps must be"},
      {{"quiz", "--dict", dir.write("broken.json", "[{\"id\":"), "--word", "a", "--seed", "1"}, "not JSON"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.args);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    // A failed run writes only to stderr, never a partial result to stdout.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace tesmel::tool::testing
