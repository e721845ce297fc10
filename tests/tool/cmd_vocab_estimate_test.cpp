/*
 * Runs the vocab-estimate command on tallies, unlearned counts, measurability flags, a learned
 * figure and the dictionary size, one list entry per level across twelve levels. It checks the
 * exact worked estimate, that inputs outside the command's limits print null with status 0, and
 * that a missing or mistyped field fails with status 1 and an error naming the field.
 */
#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

// Builds the full input object; an empty argument uses the twelve worked tallies, and any other
// text is spliced in unchanged as the tallies list.
std::string workedInput(std::string_view tallies = "") {
  const std::string list = tallies.empty()
                               ? R"([{"asked":3,"correct":3,"wrong":0},{"asked":3,"correct":3,"wrong":0},)"
                                 R"({"asked":3,"correct":2,"wrong":1},{"asked":3,"correct":2,"wrong":0},)"
                                 R"({"asked":3,"correct":1,"wrong":1},{"asked":3,"correct":1,"wrong":2},)"
                                 R"({"asked":3,"correct":0,"wrong":1},{"asked":3,"correct":0,"wrong":0},)"
                                 R"({"asked":3,"correct":0,"wrong":3},{"asked":3,"correct":0,"wrong":0},)"
                                 R"({"asked":0,"correct":0,"wrong":0},{"asked":3,"correct":1,"wrong":0}])"
                               : std::string(tallies);
  return R"({"tallies":)" + list +
         R"(,"unlearned":[899,899,899,999,1001,999,1003,1002,1005,1004,1007,1007],)"
         R"("measurable":[true,true,true,true,true,true,true,true,true,true,true,true],)"
         R"("learned":2500000,"dictSize":12024})";
}

TEST(VocabEstimateCommand, WorkedEstimate) {
  const ToolRun result = run({"vocab-estimate"}, workedInput());
  ASSERT_EQ(result.status, 0) << result.err;
  // Each rounded figure is its raw value divided by 10000 and rounded to the nearest hundred:
  // 34361110 gives 3436.111, printed as 3400; 17701110 gives 1800; 61091110 gives 6100.
  EXPECT_EQ(result.out,
            R"({"estimate":3400,"low":1800,"high":6100,"estimateRaw":34361110,"lowRaw":17701110,)"
            R"("highRaw":61091110,"unmeasured":[11]})"
            "\n");
}

TEST(VocabEstimateCommand, InputsOutsideTheLimitsGiveNull) {
  const std::string zero = R"({"asked":0,"correct":0,"wrong":0})";
  std::string eleven = "[";
  for (int i = 0; i < 11; ++i) eleven += zero + (i < 10 ? "," : "]");
  // substr(1, size - 2) strips the outer brackets of the eleven zero tallies, so a twelfth tally
  // can be appended; here it has a fractional count asked.
  const std::string fraction = "[" + eleven.substr(1, eleven.size() - 2) + R"(,{"asked":2.5,"correct":0,"wrong":0}])";
  // The same eleven plus a twelfth tally with 101 asked.
  const std::string tooMany = "[" + eleven.substr(1, eleven.size() - 2) + R"(,{"asked":101,"correct":0,"wrong":0}])";
  std::string flags = workedInput();
  // Replaces only the first true, so one measurable flag becomes a number while the other eleven
  // stay booleans.
  flags.replace(flags.find("true"), 4, "1");
  // Four inputs: eleven tallies against twelve levels, a fractional count, a count of 101, and a
  // non-boolean flag; each is a successful run printing null.
  for (const std::string& input : {workedInput(eleven), workedInput(fraction), workedInput(tooMany), flags}) {
    const ToolRun result = run({"vocab-estimate"}, input);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "null\n") << input;
  }
}

TEST(VocabEstimateCommand, MissingFieldsSayWhich) {
  const ToolRun result = run({"vocab-estimate"}, R"({"tallies":[],"unlearned":[],"measurable":[],"learned":0})");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("\"dictSize\""), std::string::npos) << result.err;
  // Tallies given as an object rather than an array is refused, and the error names "tallies".
  EXPECT_NE(run({"vocab-estimate"}, R"({"tallies":{}})").err.find("\"tallies\""), std::string::npos);
}

}  // namespace
}  // namespace tesmel::tool::testing
