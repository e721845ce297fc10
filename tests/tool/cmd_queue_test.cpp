/*
 * Runs the queue command on the fixture dictionary with JSON input of states, levels, an optional
 * TOEIC set and today's date, and checks the exact queue and due count. The failure cases cover
 * bad option values, a bad date, badly shaped states, and a missing or unreadable dictionary, each
 * exiting with status 1 and naming what was wrong.
 */
#include <gtest/gtest.h>

#include "tests/core/word_fixture.h"
#include "tests/support/paths.h"
#include "tests/tool/tool_run.h"

namespace tesmel::tool {
namespace {


// dir_ is declared before dict_, so the temporary directory exists when dict_'s initializer writes
// the dictionary into it.
class QueueCommand : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string dict_ = dir_.write("words.json", testing::fixtureDictionaryJson());
};

TEST_F(QueueCommand, FreshInstallationOpensWithTheOpeningWords) {
  // A level written as 3.0 is accepted as a whole number.
  const auto run = testing::run({"queue", "--dict", dict_}, R"({"states":[],"levels":[3.0],"today":"2024-06-30"})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"queue\":[\"decide\",\"draw\",\"abandon\",\"accept\",\"zeal\"],\"dueCount\":0}\n");
}

// The "ledger" state was due on 2024-06-29, so it leads the queue. The "gone" state is also past
// due but appears neither in the queue nor in dueCount.
TEST_F(QueueCommand, DueWordsLeadAToeicQueue) {
  const auto run = testing::run({"queue", "--dict", dict_}, R"({"states":[
      {"wordID":"ledger","stability":5,"difficulty":5,"interval":5,"reps":1,"lastReview":"2024-06-20","nextReview":"2024-06-29"},
      {"wordID":"gone","nextReview":"2024-06-01"}],
    "levels":[2],"toeic":"core","today":"2024-06-30"})");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"queue\":[\"ledger\",\"draw\",\"May\",\"accept\",\"audit\",\"dawn\"],\"dueCount\":1}\n");
}

// The cases are an unknown TOEIC set, a string level, a fractional level, a non-ISO date, states
// as an object, an out-of-range recent rating reported under states[0], and a recent value that is
// not an array.
TEST_F(QueueCommand, RejectsBadInput) {
  const struct {
    std::string input;
    const char* says;
  } cases[] = {
      {R"({"states":[],"toeic":"plus","today":"2024-06-30"})", "\"toeic\""},
      {R"({"states":[],"levels":["3"],"today":"2024-06-30"})", "\"levels\""},
      {R"({"states":[],"levels":[3.5],"today":"2024-06-30"})", "\"levels\""},
      {R"({"states":[],"today":"30.06.2024"})", "\"today\""},
      {R"({"states":{},"today":"2024-06-30"})", "\"states\""},
      {R"({"states":[{"wordID":"a","nextReview":"2024-06-30","recent":[5]}],"today":"2024-06-30"})", "states[0]"},
      {R"({"states":[{"wordID":"a","nextReview":"2024-06-30","recent":5}],"today":"2024-06-30"})", "\"recent\""},
  };
  for (const auto& c : cases) {
    const auto run = testing::run({"queue", "--dict", dict_}, c.input);
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.input << " -> " << run.err;
  }
  // Without --dict, or with a path that does not exist, the command fails, and the error names the
  // option or the path.
  const auto noDict = testing::run({"queue"}, R"({"states":[],"today":"2024-06-30"})");
  EXPECT_EQ(noDict.status, 1);
  EXPECT_NE(noDict.err.find("--dict"), std::string::npos);
  const auto missing = testing::run({"queue", "--dict", dict_ + ".missing"}, R"({"states":[],"today":"2024-06-30"})");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(".missing"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tesmel::tool
