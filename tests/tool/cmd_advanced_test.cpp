/*
 * Runs the advanced command with a fixed seed on a small relations file holding one nuance entry
 * ("n") and one sense entry ("s"). It checks the shuffled options and correct index for each kind.
 * It also checks that a number with no question or an unknown word prints null, and that one
 * malformed entry makes the whole file read as empty, with status 0 and a reason on stderr.
 */
#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

// In "abandon", a is the index in o of the correct option, which the output shows at index 3 after
// shuffling; in "bank", each question's i picks the correct sense, here 1 for 土手.
const char* const RELATIONS = R"({"version":1,"words":{
"abandon":{"n":{"q":"**見捨てる**","o":["abandon","desert","quit","leave"],"a":0,"h":[1,2]}},
"bank":{"s":{"o":["銀行","土手","傾き"],"q":[{"i":1,"e":"We sat on the bank.","j":"土手に座った。"}]}}
}})";

TEST(AdvancedCommand, NuanceAndSenseQuestions) {
  TempDir dir;
  const std::string file = dir.write("relations.json", RELATIONS);
  const auto ask = [&](const char* word, const char* number) {
    return run({"advanced", "--relations", file, "--word", word, "--number", number, "--seed", "2664951722"});
  };
  EXPECT_EQ(ask("abandon", "0").out,
            R"({"kind":"nuance","prompt":"**見捨てる**","options":["leave","desert","quit","abandon"],)"
            R"("correctIndex":3,"translation":null})"
            "\n");
  EXPECT_EQ(ask("bank", "0").out,
            R"({"kind":"sense","prompt":"We sat on the bank.","options":["銀行","傾き","土手"],)"
            R"("correctIndex":2,"translation":"土手に座った。"})"
            "\n");
  // Each word here has a single question, so number 1 and a negative number both print null.
  EXPECT_EQ(ask("abandon", "1").out, "null\n");
  EXPECT_EQ(ask("abandon", "-1").out, "null\n");
  EXPECT_EQ(ask("nobody", "0").out, "null\n");
}

TEST(AdvancedCommand, ABrokenFileIsReadAsEmptyAndSaysWhy) {
  TempDir dir;
  std::string broken = RELATIONS;
  // The bad entry goes in before the final "}}", so it lands inside "words" next to the good ones.
  broken.insert(broken.rfind("}}"), R"(,"bad":{"k":[1]})");
  const ToolRun result = run({"advanced", "--relations", dir.write("relations.json", broken), "--word", "abandon",
                              "--number", "0", "--seed", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "null\n");
  EXPECT_NE(result.err.find(R"(entry "bad": "k" is not an array of strings)"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tesmel::tool::testing
