/*
 * Runs quiz-coverage on the eleven-entry fixture plus a level-0 entry. It checks the total word
 * count, how many words can be asked, and the reason given for each word that cannot.
 */
#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

TEST(QuizCoverageCommand, CountsAskedWordsAndGivesReasons) {
  TempDir dir;
  std::string words = ELEVEN_ENTRIES;
  // The closing ']' is removed so another entry can be appended inside the array.
  words.pop_back();  // "]"
  words += R"(,{"id":"zero","word":"zero","level":0,"gloss":"【名】零","sections":[]}])";
  const ToolRun result = run({"quiz-coverage", "--dict", dir.write("words.json", words)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            R"({"words":12,"asked":9,"unasked":[{"id":"hotel","reason":"too few distractors"},)"
            R"({"id":"juliet","reason":"hint"},{"id":"zero","reason":"level"}]})"
            "\n");
}

}  // namespace
}  // namespace tesmel::tool::testing
