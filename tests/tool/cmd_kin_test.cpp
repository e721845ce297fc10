/*
 * Runs kin, which takes the relations file's "k" list for a word, keeps the listed words found in
 * the dictionary, and labels each one by the review states given on stdin. It checks the summary
 * and chips for a mixed list, that missing states count as unseen, and that a list with no
 * dictionary words prints null. It also checks that a badly typed state field reports its path on
 * stderr.
 */
#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

// "ghost" is not in the dictionary, so only bravo and charlie count. Bravo, with a 21-day interval
// and 4 reps, shows as retained, and charlie, with a 1-day interval, shows as learning, giving "1
// of 2 retained".
TEST(KinCommand, TreeFromRelationsDictionaryAndStates) {
  TempDir dir;
  const std::string relations =
      dir.write("relations.json", R"({"version":1,"words":{"alpha":{"k":["bravo","ghost","charlie"]},"echo":{"k":["ghost"]}}})");
  const std::string dict = dir.write("words.json", ELEVEN_ENTRIES);
  const std::string states = R"([{"wordID":"bravo","nextReview":"2026-02-01","interval":21,"reps":4},
                                 {"wordID":"charlie","nextReview":"2026-01-02","interval":1,"reps":1}])";
  const ToolRun result = run({"kin", "--relations", relations, "--dict", dict, "--word", "alpha"}, states);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            R"({"summary":"なかま 2語のうち 1語が定着","chips":[)"
            R"({"id":"bravo","label":"bravo","stage":"retained","mark":"✓","spoken":"bravo（定着）"},)"
            R"({"id":"charlie","label":"charlie","stage":"learning","mark":"◐","spoken":"charlie（学習中）"}]})"
            "\n");
  // No states: every kin word is unseen. Only missing words: no section.
  EXPECT_NE(run({"kin", "--relations", relations, "--dict", dict, "--word", "alpha"}).out.find("なかま 2語のうち 0語が定着"),
            std::string::npos);
  // Echo's only kin word is missing from the dictionary, so no section is printed.
  EXPECT_EQ(run({"kin", "--relations", relations, "--dict", dict, "--word", "echo"}).out, "null\n");
}

// Reps given as a string fails with status 1. The message nests the location as states[0], then
// the state's word id, then the field.
TEST(KinCommand, MalformedStatesSayWhere) {
  TempDir dir;
  const std::string relations = dir.write("relations.json", R"({"version":1,"words":{}})");
  const std::string dict = dir.write("words.json", ELEVEN_ENTRIES);
  const ToolRun result = run({"kin", "--relations", relations, "--dict", dict, "--word", "alpha"},
                             R"([{"wordID":"bravo","nextReview":"2026-02-01","reps":"four"}])");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(R"(states[0]: state "bravo": field "reps")"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tesmel::tool::testing
