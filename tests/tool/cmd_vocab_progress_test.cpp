#include <gtest/gtest.h>

#include "tests/tool/question_fixtures.h"

namespace tesmel::tool::testing {
namespace {

TEST(VocabProgressCommand, SnapshotWithMeasurableLevels) {
  TempDir dir;
  const std::string dict = dir.write("words.json", ELEVEN_ENTRIES);
  // lima and delta studied (level 2 keeps only juliet, which cannot be asked); a row of a
  // word outside the dictionary and a row never reviewed count for nothing.
  const ToolRun result = run({"vocab-progress", "--dict", dict}, R"({"today":"2024-06-30","states":[
    {"wordID":"lima","stability":2.3065,"difficulty":5,"interval":3,"reps":2,"lastReview":"2024-06-27","nextReview":"2024-06-30"},
    {"wordID":"delta","stability":5,"difficulty":5,"interval":1,"reps":1,"lastReview":null,"nextReview":"2024-06-30"},
    {"wordID":"zulu","stability":5,"difficulty":5,"interval":1,"reps":1,"nextReview":"2024-06-30"},
    {"wordID":"echo","reps":0,"nextReview":"2024-06-30"}]})");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            R"({"day":"2024-06-30","learnedIDs":["lima","delta"],"unlearned":[0,1,6,2,0,0,0,0,0,0,0,0],)"
            R"("learned":18809,"dictSize":11,)"
            R"("measurable":[false,false,true,true,false,false,false,false,false,false,false,false]})"
            "\n");
}

TEST(VocabProgressCommand, RequiresToday) {
  TempDir dir;
  const ToolRun result = run({"vocab-progress", "--dict", dir.write("words.json", ELEVEN_ENTRIES)}, R"({"states":[]})");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("\"today\""), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tesmel::tool::testing
