/*
 * Runs vocab-sample against the eleven-entry test dictionary with a list of studied IDs and a
 * seed. It checks the exact sample for seed 0, that studied words drop out of it, and that bad
 * input fails with a non-zero status, an error saying what is wrong and no standard output.
 */
#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

TEST(VocabSampleCommand, WorkedSampleAndStudiedWordsLeft) {
  TempDir dir;
  const std::string dict = dir.write("words.json", ELEVEN_ENTRIES);
  // With seed 0 and nothing studied, seven of the eleven entries come back, ordered by level from
  // 2 to 4.
  const ToolRun sample = run({"vocab-sample", "--dict", dict}, R"({"studied":[],"seed":0})");
  ASSERT_EQ(sample.status, 0) << sample.err;
  EXPECT_EQ(sample.out,
            R"([{"id":"lima","level":2},{"id":"delta","level":2},{"id":"charlie","level":3},{"id":"golf","level":3},)"
            R"({"id":"echo","level":3},{"id":"bravo","level":4},{"id":"india","level":4}])"
            "\n");
  // Only lima and bravo are checked as absent; delta is listed as studied but its absence is not
  // asserted.
  const ToolRun studied = run({"vocab-sample", "--dict", dict}, R"({"studied":["delta","lima","bravo"],"seed":0})");
  ASSERT_EQ(studied.status, 0) << studied.err;
  EXPECT_EQ(studied.out.find("lima"), std::string::npos);
  EXPECT_EQ(studied.out.find("bravo"), std::string::npos);
}

TEST(VocabSampleCommand, BadInputSaysWhat) {
  TempDir dir;
  const std::string dict = dir.write("words.json", ELEVEN_ENTRIES);
  const struct {
    std::vector<std::string> args;
    std::string input;
    const char* error;
  } cases[] = {
      {{"vocab-sample", "--dict", dict}, R"({"seed":0})", "\"studied\""},
      {{"vocab-sample", "--dict", dict}, R"({"studied":[1],"seed":0})", "\"studied\""},
      {{"vocab-sample", "--dict", dict}, R"({"studied":[],"seed":4294967296})", "\"seed\""},
      {{"vocab-sample", "--dict", dict}, R"({"studied":[],"seed":-1})", "\"seed\""},
      {{"vocab-sample"}, R"({"studied":[],"seed":0})", "--dict"},
      {{"vocab-sample", "--dict", dict}, R"({"studied":[)", "not JSON"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.args, c.input);
    // Only a non-zero status is required here, not a particular value.
    EXPECT_NE(result.status, 0) << c.input;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace tesmel::tool::testing
